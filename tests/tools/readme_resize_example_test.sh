#!/usr/bin/env bash
# Runs the README's example of a level grown on one branch and painted on another, as a reader would paste it, and
# checks that the first merge stops on the blank level's unknown anchor and the one after the advice keeps both:
# the new size and the painted cell at its place.
set -uo pipefail
export MAPTOOL=$2 DEMO=$3
source "$(dirname "${BASH_SOURCE[0]}")/readme_block.sh"
run_readme_block "$1" maptool_readme_resize_example git python3
expect "conflict: the whole file: the cells do not tell where theirs' resize from 64 x 32 to 128 x 32 put base's cells"
expect "Merge made by"
expect "Width = 128"
expect "cell (10, 5): 0x0000 -> 0x0003"
exit $failed
