#!/usr/bin/env bash
# Makes the Debian package from a build tree and uses it in a fresh minimal Debian: apt resolves its
# dependencies, both programs run on the installed demo, the manual pages are found, and a purge leaves
# none of its files. Exits 77 (a skip) with the reason when no chroot can be made here.
# package_install_test.sh BUILD_DIR VERSION
set -uo pipefail
build_dir=$1
version=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/debian_chroot.sh"

skip() { echo "SKIP: $*"; exit 77; }
failures=0
# check NAME COMMAND...: runs the command, and counts and names it when it fails.
check() {
    local name=$1
    shift
    if "$@"; then echo "ok: $name"; else echo "FAILED: $name"; failures=$((failures + 1)); fi
}

[ "$(id -u)" -eq 0 ] || skip "needs root for debootstrap, chroot and mounts"
for tool in debootstrap chroot dpkg-shlibdeps flock; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/test installs it)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/mapeditor-package-test.XXXXXX")
root=$work/root
cleanup() {
    umount_below "$root"
    if findmnt -rn -o TARGET | grep -q "^$root"; then
        echo "left $work in place: something is still mounted below it" >&2
    else
        rm -rf --one-file-system "$work"
    fi
}
trap cleanup EXIT

started=$SECONDS
echo "== making the package"
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; echo "FAILED: cpack"; exit 1; }
deb=$(ls "$work"/deb/mapeditor_"$version"_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { ls "$work/deb"; echo "FAILED: no mapeditor_${version}_*.deb"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
# maptool's render deflates through ISA-L: without its runtime library the installed maptool cannot start
case "$depends" in *libisal2*) ;; *) echo "FAILED: the package does not depend on libisal2"; exit 1 ;; esac

ensure_chroot_tarball || skip "$SKIP_REASON"
mkdir "$root"
enter_fresh_chroot "$root" || skip "$SKIP_REASON"
echo "== fresh chroot ready after $((SECONDS - started)) s"

# in_chroot COMMAND: a shell line run in the chroot with no display, from /tmp.
in_chroot() {
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive sh -c "cd /tmp && $1"
}

cp "$deb" "$root/tmp/"
updated=yes
in_chroot "apt-get update -qq" >"$work/update.log" 2>&1 || updated=no
if ! in_chroot "apt-get install -y -q ./$(basename "$deb")" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    [ "$updated" = yes ] || skip "the Debian mirror cannot be reached: $(tail -n 1 "$work/update.log")"
    echo "FAILED: apt-get install ./$(basename "$deb")"
    exit 1
fi
echo "ok: apt-get install ./$(basename "$deb") resolved its dependencies"

version_line() { [ "$(in_chroot "maptool --version")" = "maptool $version" ]; }
check "maptool --version prints maptool $version" version_line
editor_version_line() { [ "$(in_chroot "mapeditor --version")" = "mapeditor $version" ]; }
check "mapeditor --version prints mapeditor $version without a display" editor_version_line

check "the installed demo copies to a folder" in_chroot "cp -r /usr/share/mapeditor/demo demo"
check "maptool check on the installed demo" in_chroot "cd demo && maptool check Data/Maps/Map1"
rendered_png() {
    in_chroot "cd demo && maptool render Data/Maps/Map1 map.png" &&
        [ "$(head -c 8 "$root/tmp/demo/map.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]
}
check "maptool render on the installed demo writes a PNG" rendered_png

editor_output=$(in_chroot "cd demo && mapeditor" 2>&1)
editor_status=$?
echo "mapeditor without a display: status $editor_status, said: $editor_output"
said_no_display() { [[ $editor_output == *"Couldn't set 800x600 graphics mode"* ]]; }
check "mapeditor without a display says it cannot open its window" said_no_display
# Depends on the editor's change to end with a failure status when it cannot open its window (it used to end 0).
check "mapeditor without a display ends with a non-zero status (the failure-status change)" test "$editor_status" -ne 0
given_output=$(in_chroot "mapeditor demo/Data/Maps/Map1" 2>&1)
said_no_display_for_folder() { [[ $given_output == *"Couldn't set 800x600 graphics mode"* ]]; }
check "mapeditor given the demo's map folder gets as far as its window" said_no_display_for_folder

manual_pages() {
    local pages
    if in_chroot "command -v man" >/dev/null; then
        pages=$(in_chroot "man -w mapeditor maptool") || return 1
    else
        pages=$(ls "$root"/usr/share/man/man1/mapeditor.1* "$root"/usr/share/man/man1/maptool.1*) || return 1
    fi
    echo "$pages"
    [ "$(grep -c '^/usr/share/man/man1/\(mapeditor\|maptool\)\.1' <<<"$pages")" -eq 2 ]
}
check "man -w finds both manual pages" manual_pages
check "the bash completion is installed" test -s "$root/usr/share/bash-completion/completions/maptool"
check "the copyright file holds the licence" grep -q "MIT License" "$root/usr/share/doc/mapeditor/copyright"

in_chroot "dpkg-query -L mapeditor" >"$work/files" || echo "FAILED: dpkg-query -L mapeditor"
purged() {
    in_chroot "apt-get remove --purge -y -q mapeditor" >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; return 1; }
    ! in_chroot "dpkg-query -W -f='\${Status}' mapeditor 2>/dev/null | grep -q installed"
}
check "apt-get remove --purge mapeditor" purged
files_gone() {
    local path left=0
    while read -r path; do
        [ -n "$path" ] || continue
        if [ -e "$root$path" ] && [ ! -d "$root$path" ]; then echo "left behind: $path"; left=1; fi
    done <"$work/files"
    for path in /usr/share/mapeditor /usr/share/doc/mapeditor; do
        if [ -e "$root$path" ]; then echo "left behind: $path"; left=1; fi
    done
    [ "$(wc -l <"$work/files")" -gt 5 ] && [ "$left" -eq 0 ]
}
check "the purge leaves none of the package's files" files_gone

echo "== $failures failed, $((SECONDS - started)) s"
[ "$failures" -eq 0 ]
