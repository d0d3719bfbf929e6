#!/bin/sh
# Installs the Debian packages the tests and benchmarks need, when missing.
# With --windows: what cross-building and testing the Windows program needs
# instead (MinGW-w64, wine, GoogleTest's sources); with --fresh: what making
# a fresh Debian root for `make test-fresh` needs; with --dist: what building
# and checking the release packages needs; with --web: what the page and its
# tests need (Emscripten, Chromium, Node); with --ssh: what a throwaway ssh
# host and its players need (OpenSSH's server and client, unshare); with
# --terminals: the real terminal emulators the frames are shown in, and the
# virtual displays, screenshots and key presses that test them.
set -eu

case "${1:-}" in
    --windows)
        # wine32 runs 32-bit programs; it comes from the i386 architecture.
        PACKAGES="cmake make g++-mingw-w64-i686 g++-mingw-w64-x86-64 googletest wine wine64 wine32:i386"
        ;;
    --web)
        # The page and its tests (scripts/install-web-deps.sh adds the npm packages);
        # g++ builds the native helpers they compare with. A Node from elsewhere is kept.
        PACKAGES="cmake make g++ emscripten chromium googletest"
        command -v npm >/dev/null 2>&1 || PACKAGES="$PACKAGES nodejs npm"
        ;;
    --ssh)
        # passwd: useradd and userdel; procps: pgrep and pkill for the kit;
        # pamtester: which PAM services admit the players' account; paramiko:
        # a client that never reads; nftables and iproute2: the kit's firewall
        # rules in a network namespace of their own.
        PACKAGES="openssh-server openssh-client util-linux passwd procps pamtester python3-paramiko nftables iproute2"
        ;;
    --terminals)
        # Xvfb's displays, xdpyinfo to know one is up, xwd to take pictures,
        # xdotool to press keys; weston runs foot (Wayland alone) in a window of
        # its own; mesa draws for the OpenGL terminals; faketime fixes the live
        # game's world; script (bsdutils) keeps a copy of what the game sent.
        PACKAGES="cmake make g++ pkg-config libgtest-dev libvterm-dev faketime bsdutils xvfb xauth x11-utils \
x11-apps xdotool fonts-dejavu-core libgl1-mesa-dri xterm rxvt-unicode stterm mlterm zutty kitty alacritty \
konsole xfce4-terminal terminology foot weston screen tmux"
        command -v node >/dev/null 2>&1 || PACKAGES="$PACKAGES nodejs"
        ;;
    --fresh)
        PACKAGES="debootstrap git"
        ;;
    --dist)
        # The Debian tools, the Windows cross-compiler and its resource
        # compiler, zip, and a throwaway Debian root for the package's
        # install test.
        PACKAGES="cmake make g++ git dpkg-dev lintian zip unzip file g++-mingw-w64-i686 \
binutils-mingw-w64-i686 debootstrap"
        ;;
    *)
        PACKAGES="cmake g++ clang make pkg-config libgtest-dev libbenchmark-dev libvterm-dev \
libclang-rt-14-dev faketime libncurses-dev ncurses-term tmux time groff-base mandoc"
        ;;
esac

missing=""
for package in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0

# The commands that install them, as root would type them.
needs_i386=false
case "$missing" in
    *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || needs_i386=true ;;
esac
commands=""
$needs_i386 && commands="dpkg --add-architecture i386
"
commands="${commands}apt-get update
apt-get install -y --no-install-recommends$missing"

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    # A fresh Debian has no sudo: say what to run rather than fail on it.
    echo "These packages are needed and missing:$missing" >&2
    echo "Installing them needs root; as root (su -), run:" >&2
    printf '%s\n' "$commands" | sed 's/^/    /' >&2
    echo "then run this command again." >&2
    exit 1
fi

echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
# Another apt run (an unattended upgrade, a second build) may hold dpkg's
# lock for a while: wait for it rather than fail.
APT="apt-get -o DPkg::Lock::Timeout=900"
if $needs_i386; then
    $SUDO dpkg --add-architecture i386
fi
$SUDO $APT update -qq
# shellcheck disable=SC2086
$SUDO $APT install -y -qq --no-install-recommends $missing
