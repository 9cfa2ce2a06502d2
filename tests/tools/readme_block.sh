# What the README example tests share, sourced by them: run_readme_block README MARKER TOOL... runs the sh block
# that follows <!-- MARKER --> in README as a reader would paste it, in a fresh folder, after checking that each TOOL
# is installed (exit 77, skipped, when one is not); its output is in $out, printed too. expect TEXT notes a failure
# when the output lacks TEXT; $failed is then 1.
run_readme_block() {
    local readme=$1 marker=$2 tool example
    shift 2
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
    done
    example=$(awk -v marker="<!-- $marker -->" '$0 == marker { found = 1; next } found && /^```sh/ { inside = 1; next }
                   inside && /^```/ { exit } inside { print }' "$readme")
    [ -n "$example" ] || { echo "no $marker block in $readme"; exit 1; }
    out=$(cd "$(mktemp -d)" && bash -c "$example" 2>&1)
    echo "$out"
}

failed=0
expect() {
    grep -qF -- "$1" <<<"$out" || { echo "MISSING: $1"; failed=1; }
}
