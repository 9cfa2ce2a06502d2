# A minimal Debian (debootstrap --variant=minbase) to install packages into, made once and kept as a pristine
# tarball; each run unpacks a fresh copy. Sourced by the package test. Functions fail with SKIP_REASON set
# when this machine cannot make or enter one.
CHROOT_SUITE=bookworm
CHROOT_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/mapeditor-test-chroot
CHROOT_TARBALL=$CHROOT_CACHE/$CHROOT_SUITE-minbase.tar
SKIP_REASON=""

# Prints "URI SUITE" for each enabled Debian source of the suite and its -updates/-security suites on this
# machine, in both of apt's formats (one-line .list and deb822 .sources).
debian_sources() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        awk -v suite="$CHROOT_SUITE" '
            $1 == "deb" { i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                          if ($(i + 1) ~ ("^" suite "(-[a-z]+)?$")) print $i, $(i + 1) }' "$file"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk -v suite="$CHROOT_SUITE" '
            function flush(   u, s, nu, ns, i, j) {
                if (types ~ /(^| )deb( |$)/ && enabled != "no") {
                    nu = split(uris, u, " "); ns = split(suites, s, " ")
                    for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++)
                        if (s[j] ~ ("^" suite "(-[a-z]+)?$")) print u[i], s[j]
                }
                types = uris = suites = enabled = ""
            }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { flush(); next }
            { key = tolower($1); sub(/:$/, "", key); $1 = "" ; sub(/^ /, "") }
            key == "types" { types = $0 } key == "uris" { uris = $0 }
            key == "suites" { suites = $0 } key == "enabled" { enabled = tolower($0) }
            END { flush() }' "$file"
    done
}

# Makes the pristine tarball unless it is there; the lock keeps two runs from making it at once.
ensure_chroot_tarball() {
    mkdir -p "$CHROOT_CACHE" || { SKIP_REASON="cannot create $CHROOT_CACHE"; return 1; }
    exec 9>"$CHROOT_CACHE/lock"
    flock 9
    [ -s "$CHROOT_TARBALL" ] && return 0
    local sources mirror tree log
    sources=$(debian_sources | awk '!seen[$0]++')
    mirror=$(awk -v suite="$CHROOT_SUITE" '$2 == suite { print $1; exit }' <<<"$sources")
    [ -n "$mirror" ] || { SKIP_REASON="no Debian $CHROOT_SUITE source in /etc/apt/sources.list*"; return 1; }
    tree=$CHROOT_CACHE/making
    log=$CHROOT_CACHE/debootstrap.log
    rm -rf --one-file-system "$tree"
    echo "Making the $CHROOT_SUITE minbase chroot from $mirror once (log: $log)"
    if ! debootstrap --variant=minbase --include=man-db "$CHROOT_SUITE" "$tree" "$mirror" >"$log" 2>&1; then
        tail -n 5 "$log"
        umount_below "$tree"
        rm -rf --one-file-system "$tree"
        SKIP_REASON="debootstrap of $CHROOT_SUITE from $mirror failed (no network to the mirror?), see $log"
        return 1
    fi
    umount_below "$tree"
    awk '{ print "deb " $1 " " $2 " main" }' <<<"$sources" >"$tree/etc/apt/sources.list"
    rm -f "$tree"/var/cache/apt/archives/*.deb
    tar -C "$tree" --numeric-owner -cf "$CHROOT_TARBALL.part" . &&
        mv "$CHROOT_TARBALL.part" "$CHROOT_TARBALL"
    rm -rf --one-file-system "$tree"
    [ -s "$CHROOT_TARBALL" ] || { SKIP_REASON="could not write $CHROOT_TARBALL"; return 1; }
}

# Unmounts everything mounted at or below a folder, deepest first.
umount_below() {
    local root mount
    root=$(realpath -m "$1")
    findmnt -rn -o TARGET | awk -v root="$root" '$0 == root || index($0, root "/") == 1' | sort -r |
        while read -r mount; do umount -l "$mount"; done
}

# Unpacks a fresh copy into $1 with /proc and /dev mounted and the host's name resolution.
enter_fresh_chroot() {
    local root=$1
    tar -C "$root" --numeric-owner -xf "$CHROOT_TARBALL" || { SKIP_REASON="cannot unpack $CHROOT_TARBALL"; return 1; }
    mount -t proc proc "$root/proc" && mount --bind /dev "$root/dev" ||
        { SKIP_REASON="cannot mount /proc and /dev in the chroot"; return 1; }
    cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null
    chroot "$root" /bin/true || { SKIP_REASON="chroot is not permitted here"; return 1; }
    # The downloaded dependencies are kept between runs, beside the tarball.
    mkdir -p "$CHROOT_CACHE/archives/partial" &&
        mount --bind "$CHROOT_CACHE/archives" "$root/var/cache/apt/archives"
}
