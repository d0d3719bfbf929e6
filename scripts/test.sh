#!/bin/sh
# Builds and runs every test: the plain build (unit and end-to-end), the
# sanitizer build, and short fuzzing runs.
set -eu
cd "$(dirname "$0")/.."
JOBS=$(nproc 2>/dev/null || echo 2)

echo "== plain build: unit and end-to-end tests"
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTRATA_TESTS=ON >/dev/null
cmake --build build/test -j "$JOBS"
ctest --test-dir build/test --output-on-failure -j "$JOBS"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DSTRATA_TESTS=ON -DSTRATA_SANITIZE=ON >/dev/null
cmake --build build/asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/asan --output-on-failure -j "$JOBS"

if [ -x scripts/fuzz.sh ]; then
    echo "== short fuzzing runs"
    ./scripts/fuzz.sh
fi
