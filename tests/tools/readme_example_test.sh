#!/usr/bin/env bash
# Runs the worked example of tools/maptool/README.md exactly as written there, as a reader would paste it, and
# checks what it shows: the text diffs, a clean merge of both branches, the conflicted cell listed twice, and the
# commit the pre-commit hook refuses.
set -uo pipefail
export MAPTOOL=$2 DEMO=$3
source "$(dirname "${BASH_SOURCE[0]}")/readme_block.sh"
run_readme_block "$1" maptool_readme_example git python3 tar
expect "git-setup: "
expect "+shape 14: Pl (160, 96)-(240, 96)"
expect "diff --maptool a/Data/Maps/Map1/TileMap.mpt b/Data/Maps/Map1/TileMap.mpt"
expect "  cell (40, 50): 0x0000 -> 0x0203"
expect "theirs' shape 14 is shape 15 here"
expect "Merge made by"
expect "  shape 1 removed: Cl (288, 464)-(288, 544)"
expect "  shape 15 added: Cl (16, 400)-(64, 400)"
expect "F1: 2 cells changed in 1 region"
expect "UU Data/Maps/Map1/TileMap.mpt"
expect "conflict: F1 cell (10, 2): base 0x0000, ours 0x0105, theirs 0x0101; kept ours"
# the merge's own list, then maptool conflicts' from git's stages
[ "$(grep -cF "Data/Maps/Map1/TileMap.mpt: conflict: F1 cell (10, 2)" <<<"$out")" -ge 2 ] || { echo "MISSING: the conflict listed again"; failed=1; }
expect "Map.cfg: Width:"
expect "maptool git-pre-commit: Data/Maps/Map1: 1 error in the staged map"
expect "conflict: F1 cell (10, 2): base 0x0000, ours 0x0105, theirs 0x0101; took theirs"
expect "Merge branch 'sky' into rival"
grep -q "Binary files" <<<"$out" && { echo "git still showed binary files"; failed=1; }
exit $failed
