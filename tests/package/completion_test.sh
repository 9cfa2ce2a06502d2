#!/usr/bin/env bash
# maptool's bash completion: what it offers for a table of command lines, and, for every subcommand, the
# same options as the subcommand's own --help names. completion_test.sh MAPTOOL COMPLETION_FILE
set -uo pipefail
maptool=$1
completion=$2
library=/usr/share/bash-completion/bash_completion
[ -f "$library" ] || { echo "SKIP: bash-completion is not installed (scripts/test installs it)"; exit 77; }
source "$library"
source "$completion"

# What the completion offers for a line typed up to its end, sorted, on one line.
offered() {
    local COMP_LINE=$1 COMP_POINT=${#1} COMP_WORDS COMP_CWORD COMPREPLY=()
    read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _maptool maptool "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

failures=0
expect() {
    local line=$1 wanted=$2 got
    got=$(offered "$line")
    if [ "$got" = "$wanted" ]; then echo "ok: [$line]"; else echo "FAILED: [$line] offers [$got], not [$wanted]"; failures=$((failures + 1)); fi
}

# line typed | what it offers
cases=(
    "maptool |--help --version check conflicts diff export-tmx git-diff git-merge git-post-check git-pre-commit git-setup help import-tmx merge new recover render resize"
    "maptool rec|recover"
    "maptool ex|export-tmx"
    "maptool check --s|--sheet --strict"
    "maptool export-tmx map --data |base64 csv"
    "maptool export-tmx map out.tmx --data b|base64"
    "maptool render map out.png --background |0000ff none"
    "maptool render map --layers B1,F|B1,F1 B1,F2"
    "maptool render map --threads |"
    "maptool import-tmx --|--help --version"
    "maptool diff a b --l|--limit"
    "maptool git-setup --|--help --hooks --version"
    "maptool git-setup --h|--help --hooks"
    "maptool conflicts --l|--limit"
    "maptool resize map 256x128 --anchor b|bottom bottom-left bottom-right"
    "maptool resize map --anchor top-left --d|--drop-outside"
    "maptool new map --size |"
    "maptool merge b o t out --prefer |ours theirs"
    "maptool git-merge --prefer t|theirs"
)
for entry in "${cases[@]}"; do expect "${entry%%|*}" "${entry#*|}"; done

# Each subcommand's options as its --help names them, and --help itself.
for command in check render export-tmx import-tmx diff merge git-merge git-diff git-setup git-pre-commit git-post-check conflicts new resize recover; do
    named=$( { "$maptool" "$command" --help | grep -o -- '--[a-z][a-z-]*'; echo --help; } | sort -u | tr '\n' ' ' | sed 's/ $//')
    expect "maptool $command --" "$named"
done

echo "== $failures failed"
[ "$failures" -eq 0 ]
