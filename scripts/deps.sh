# Installs the Debian packages that are missing: with apt-get as root, with sudo otherwise,
# or stops with a message that names them. Sourced by the set-up commands: ensure_packages pkg...
missing_packages() {
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || printf '%s\n' "$pkg"
    done
}

ensure_packages() {
    local missing
    missing=$(missing_packages "$@" | tr '\n' ' ')
    [ -n "${missing// /}" ] || return 0
    echo "Installing missing packages: $missing"
    local apt=(apt-get)
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            apt=(sudo apt-get)
        else
            echo "Please install these Debian packages first (as root): apt-get install $missing" >&2
            exit 1
        fi
    fi
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y --no-install-recommends $missing ||
        { DEBIAN_FRONTEND=noninteractive "${apt[@]}" update && DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y --no-install-recommends $missing; } ||
        { echo "Could not install: $missing" >&2; exit 1; }
}

# What making the Debian package needs on top of the build: dpkg-shlibdeps finds its dependencies.
PACKAGE_PACKAGES=(dpkg-dev file)
# What building and running the editor needs (x11-utils brings xmessage, which shows Allegro's message boxes;
# libx11-dev for the handler of a lost display, which the library has no call for).
BUILD_PACKAGES=(g++ make cmake pkg-config liballegro4-dev libx11-dev x11-utils)
# What the tests need on top: GoogleTest, an X server and input driver for end-to-end tests, screenshots; the
# manual pages' and bash completion's checkers; the package test's tools: dpkg-shlibdeps, and debootstrap
# for the minimal Debian it installs the package into; git for maptool's version-control tests, strace to see
# what a save asks of the system, acl and attr to give map files the ACLs and extended attributes a save keeps,
# pngcheck to check maptool's PNGs apart from libpng.
TEST_PACKAGES=(googletest libgtest-dev xvfb xauth xdotool imagemagick x11-xserver-utils python3
               groff man-db bash-completion "${PACKAGE_PACKAGES[@]}" debootstrap git strace acl attr pngcheck)
# The fuzzers (libFuzzer comes with clang's runtime) and ThreadSanitizer build.
FUZZ_PACKAGES=(clang libclang-rt-dev)
# maptool: PNG through libpng, its render's deflate through ISA-L's igzip, TMX through a kept XML library and zlib;
# its tests compare with Allegro's PNG add-on, and Tiled's own rasterizer checks it.
TOOL_BUILD_PACKAGES=(libpng-dev libisal-dev libtinyxml2-dev zlib1g-dev)
TOOL_PACKAGES=("${TOOL_BUILD_PACKAGES[@]}" libloadpng4-dev tiled)
