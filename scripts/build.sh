# Configures and builds one build folder: build_tree DIR [cmake args...]. Sourced by the set-up commands.
build_tree() {
    local dir=$1
    shift
    cmake -S "$ROOT" -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)" -- --no-print-directory
}
