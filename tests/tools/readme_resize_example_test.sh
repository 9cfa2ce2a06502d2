#!/usr/bin/env bash
# Runs the README's example of a level grown on one branch and painted on another, as a reader would paste it, and
# checks that the merge keeps both: the new size and the painted cell at its place.
set -uo pipefail
export MAPTOOL=$2 DEMO=$3
source "$(dirname "${BASH_SOURCE[0]}")/readme_block.sh"
run_readme_block "$1" maptool_readme_resize_example git python3
expect "Merge made by"
expect "Width = 128"
expect "merged at 128 x 32, the size of the side that resized it"
expect "cell (10, 5): 0x0000 -> 0x0003"
exit $failed
