#!/bin/sh
# Every benchmark in a release build, then the running game's processor time
# and memory. Figures go to standard output.
set -eu
cd "$(dirname "$0")/.."
JOBS=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DSTRATA_BENCH=ON >/dev/null
cmake --build build/bench -j "$JOBS"
for bench in build/bench/*_bench; do
    echo "== $(basename "$bench")"
    "$bench" --benchmark_counters_tabular=true
done
for script in scripts/measure-*.sh; do
    [ -x "$script" ] && "$script"
done
