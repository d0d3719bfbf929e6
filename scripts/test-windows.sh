#!/bin/sh
# Cross-builds the Windows program and its tests with MinGW-w64 and runs the
# tests under wine: as a 32-bit program where this machine can start one,
# otherwise as a 64-bit one.
set -eu
cd "$(dirname "$0")/.."
JOBS=$(nproc 2>/dev/null || echo 2)

./scripts/install-test-deps.sh --windows

# A prefix of our own, kept between runs (the first start fills it, ~10 s);
# no Mono or Gecko, which console programs never use; no window.
WINEPREFIX="$(pwd)/build/wine-prefix"
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
unset DISPLAY WAYLAND_DISPLAY
# Debian's `wine` starts 32-bit programs (and prefers its 32-bit loader
# whenever installed); 64-bit ones need the 64-bit loader by name.
WINE64=/usr/lib/wine/wine64
command -v wine64 >/dev/null 2>&1 && WINE64=$(command -v wine64)
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

configure() {  # build folder, toolchain file
    cmake -S . -B "$1" --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE="cmake/$2" -DCMAKE_BUILD_TYPE=Release \
        -DSTRATA_TESTS=ON -DSTRATA_GTEST_SOURCE=/usr/src/googletest >/dev/null
}

echo "== 32-bit Windows build: strata.exe and the tests"
configure build/windows-test mingw-w64-i686.cmake
cmake --build build/windows-test -j "$JOBS"

# The unit and soak tests under wine, all of a binary in one process.
run_tests() {  # build folder
    ctest --test-dir "$1" --output-on-failure --timeout 600 -j "$JOBS"
}

# Whether this machine can start a 32-bit Windows program at all: a 64-bit
# kernel without 32-bit support cannot start wine's 32-bit loader.
if probe=$(timeout 120 wine build/windows-test/strata_tests.exe --gtest_list_tests 2>&1); then
    echo "== the tests as a 32-bit program under wine"
    tested=build/windows-test
    loader=wine
    ran="the 32-bit program under wine"
else
    reason=$(printf '%s\n' "$probe" | grep -m 1 . || echo "no output")
    echo "== this machine cannot run 32-bit Windows programs ($reason): the same tests as a 64-bit program under wine64"
    tested=build/windows64-test
    loader=$WINE64
    ran="a 64-bit build under wine64 (this machine cannot start 32-bit programs)"
    configure "$tested" mingw-w64-x86_64.cmake
    cmake --build "$tested" -j "$JOBS"
    timeout 120 "$loader" "$tested/strata_tests.exe" --gtest_list_tests >/dev/null  # fills the prefix once
fi
run_tests "$tested"

# The real game under wine, in a pseudo-terminal read through libvterm, and
# the ways out through strata_ways_out.exe beside it: the harness is a Linux
# program, built with the Linux tests' packages.
echo "== the real $tested/strata.exe and its ways out under wine, in a pseudo-terminal"
./scripts/install-test-deps.sh
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTRATA_TESTS=ON >/dev/null
cmake --build build/test -j "$JOBS" --target strata_e2e_windows
wineserver -k >/dev/null 2>&1 || true  # the harness starts a server of its own
if [ "$loader" = wine ]; then
    loader=/usr/lib/wine/wine  # the loader itself: the harness finds its server beside it
fi
STRATA_WINDOWS_EXE="$(pwd)/$tested/strata.exe" STRATA_WINE="$loader" \
    ctest --test-dir build/test -L '^windows-e2e$' --output-on-failure
echo "== the Windows tests passed: $ran"
