#!/bin/sh
# The full soak: a million frames of random play (or STRATA_SOAK_FRAMES),
# on the plain build and then under the sanitizers.
set -eu
cd "$(dirname "$0")/.."
JOBS=$(nproc 2>/dev/null || echo 2)
FRAMES=${STRATA_SOAK_FRAMES:-1000000}

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTRATA_TESTS=ON >/dev/null
cmake --build build/test -j "$JOBS" --target strata_soak
STRATA_SOAK_FRAMES=$FRAMES ./build/test/strata_soak

cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DSTRATA_TESTS=ON -DSTRATA_SANITIZE=ON >/dev/null
cmake --build build/asan -j "$JOBS" --target strata_soak
STRATA_SOAK_FRAMES=$FRAMES ASAN_OPTIONS=detect_leaks=1 ./build/asan/strata_soak
