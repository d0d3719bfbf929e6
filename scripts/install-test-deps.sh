#!/bin/sh
# Installs the Debian packages the tests and benchmarks need, when missing.
# With --windows: what cross-building and testing the Windows program needs
# instead (MinGW-w64, wine, GoogleTest's sources); with --web, what the page
# and its tests need (Emscripten, Chromium, Node).
set -eu

if [ "${1:-}" = "--web" ]; then
    # The page and its tests (scripts/install-web-deps.sh adds the npm packages);
    # g++ builds the native helpers they compare with. A Node from elsewhere is kept.
    PACKAGES="cmake make g++ emscripten chromium googletest"
    command -v npm >/dev/null 2>&1 || PACKAGES="$PACKAGES nodejs npm"
elif [ "${1:-}" = "--windows" ]; then
    # wine32 runs 32-bit programs; it comes from the i386 architecture.
    PACKAGES="cmake make g++-mingw-w64-i686 g++-mingw-w64-x86-64 googletest wine wine64 wine32:i386"
else
    PACKAGES="cmake g++ clang make pkg-config libgtest-dev libbenchmark-dev libvterm-dev \
libclang-rt-14-dev faketime libncurses-dev time groff-base"
fi

missing=""
for package in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
case "$missing" in
    *:i386*)
        if ! dpkg --print-foreign-architectures | grep -qx i386; then
            $SUDO dpkg --add-architecture i386
        fi
        ;;
esac
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
