# Configures and builds build folders for the set-up commands, which source this file.

# build_tree DIR [cmake args...]: configures DIR with these options and builds everything in it.
build_tree() {
    local dir=$1
    shift
    cmake -S "$ROOT" -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)" -- --no-print-directory
}

# editor_tree DIR: builds the editor in DIR. A folder that is not configured yet gets the editor alone (no
# tests, benchmarks or tools, so only the editor's packages are needed); one that is keeps its options and has
# everything in it rebuilt, so that the run command never switches off what the test command switched on and
# never leaves a test binary in DIR older than the sources that ctest would run it for.
editor_tree() {
    local dir=$1
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$ROOT" -B "$dir" -DMAPEDITOR_TESTS=OFF -DMAPEDITOR_BENCH=OFF -DMAPEDITOR_TOOLS=OFF >/dev/null
    elif [ ! -f "$dir/Makefile" ]; then
        # a configuration that stopped half-way: finish it with the options it was given
        cmake -S "$ROOT" -B "$dir" >/dev/null
    fi
    cmake --build "$dir" -j "$(nproc)" -- --no-print-directory
}
