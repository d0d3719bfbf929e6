#!/bin/sh
# Builds every libFuzzer target (fuzz/*_fuzz.cpp) with clang and the
# sanitizers, then fuzzes each for FUZZ_SECONDS (default 30) seconds. A crash,
# a failed check or a sanitizer report fails the run; the input that caused it
# is left in build/fuzz/artifacts/<target>/.
set -eu
cd "$(dirname "$0")/.."
SECONDS_EACH=${FUZZ_SECONDS:-30}
JOBS=$(nproc 2>/dev/null || echo 2)
BUILD=build/fuzz

cmake -S . -B "$BUILD" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSTRATA_FUZZ=ON -DSTRATA_SANITIZE=ON >/dev/null

status=0
for source in fuzz/*_fuzz.cpp; do
    [ -e "$source" ] || continue
    name=$(basename "$source" .cpp)
    cmake --build "$BUILD" --target "$name" -j "$JOBS"
    corpus="$BUILD/corpus/$name"
    artifacts="$BUILD/artifacts/$name/"
    mkdir -p "$corpus" "$artifacts"
    # New inputs go to the build's corpus; the committed seeds are only read.
    seeds=""
    if [ -d "fuzz/corpus/$name" ]; then
        seeds="fuzz/corpus/$name"
    fi
    echo "== fuzzing $name for ${SECONDS_EACH}s"
    # shellcheck disable=SC2086
    if ! "$BUILD/$name" -max_total_time="$SECONDS_EACH" -timeout=10 -print_final_stats=1 \
            -artifact_prefix="$artifacts" "$corpus" $seeds; then
        echo "$name FAILED: the input is in $artifacts"
        status=1
    fi
done
exit $status
