#!/bin/sh
# Renews docs/screenshot.svg, the README's picture: the real game in a
# pseudo-terminal under a fixed clock (so always the same world), played a
# little, drawn from the terminal emulator's screen. Needs the test
# dependencies (make deps), faketime among them.
set -eu
cd "$(dirname "$0")/.."
JOBS=$(nproc 2>/dev/null || echo 2)
PICTURE="$PWD/docs/screenshot.svg"

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTRATA_TESTS=ON >/dev/null
cmake --build build/test -j "$JOBS" --target strata_e2e
mkdir -p docs
rm -f "$PICTURE"  # a skipped run must not pass for a written one
STRATA_SCREENSHOT="$PICTURE" ./build/test/strata_e2e --gtest_filter='Screenshot.*'
if [ ! -s "$PICTURE" ]; then
    echo "no picture was written" >&2
    exit 1
fi
echo "wrote docs/screenshot.svg"
