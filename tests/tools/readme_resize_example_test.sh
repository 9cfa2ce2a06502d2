#!/usr/bin/env bash
# Runs the README's example of a level grown on one branch and painted on another, as a reader would paste it, and
# checks that the merge keeps both: the new size and the painted cell at its place.
set -uo pipefail
readme=$1
export MAPTOOL=$2 DEMO=$3
for tool in git python3; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
example=$(awk '/<!-- maptool_readme_resize_example -->/ { found = 1; next } found && /^```sh/ { inside = 1; next }
               inside && /^```/ { exit } inside { print }' "$readme")
[ -n "$example" ] || { echo "no example block in $readme"; exit 1; }
out=$(cd "$(mktemp -d)" && bash -c "$example" 2>&1)
echo "$out"
failed=0
expect() {
    grep -qF -- "$1" <<<"$out" || { echo "MISSING: $1"; failed=1; }
}
expect "Merge made by"
expect "Width = 128"
expect "merged at 128 x 32, the size of the side that resized it"
expect "cell (10, 5): 0x0000 -> 0x0003"
exit $failed
