#!/bin/sh
# The running game, idle in a pseudo-terminal: its processor time (goal: under
# 1 % of one core) and its peak resident memory beside a minimal C++ program
# that only holds a 512 KiB grid, both measured the same way: GNU time's
# "Maximum resident set size" of the process itself (goal: within 1 MiB).
#
# Usage: scripts/measure-game.sh [path/to/strata]
#   Without a path it builds a Release game in build/release first.
#   RUN_SECONDS (default 10): how long the game idles after Enter before it is ended.
#   CXX (default c++): the compiler for the minimal program.
#
# The game needs a terminal: it runs under script(1) in a pseudo-terminal of
# 80 x 25, gets Enter once its world is generated, plays for RUN_SECONDS and
# is then ended with SIGTERM, which GNU time still reports.
#
# Needs: /usr/bin/time (Debian package "time"), script (util-linux), cmake and a
# C++ compiler. Exit status: 0 within both goals, 1 over one, 2 if it could not measure.
set -eu
cd "$(dirname "$0")/.."

GOAL_KIB=1024
RUN_SECONDS=${RUN_SECONDS:-10}
CPU_GOAL_PERCENT=1
TIME=/usr/bin/time

fail() {
    echo "measure-game: $*" >&2
    exit 2
}

[ -x "$TIME" ] || fail "needs GNU time at $TIME (apt-get install time)"
command -v script >/dev/null 2>&1 || fail "needs script (util-linux)"

if [ $# -ge 1 ]; then
    STRATA=$1
else
    cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/release -j2 --target strata >/dev/null
    STRATA=build/release/strata
fi
[ -x "$STRATA" ] || fail "no game binary at $STRATA"
STRATA=$(cd "$(dirname "$STRATA")" && pwd)/$(basename "$STRATA")

WORK=$(mktemp -d)
FEED_PID=
SCRIPT_PID=
# shellcheck disable=SC2317  # run through the trap
cleanup() {
    # Only the processes this script started, by their ids.
    if [ -n "$FEED_PID" ]; then kill "$FEED_PID" 2>/dev/null || true; fi
    if [ -n "$SCRIPT_PID" ]; then kill "$SCRIPT_PID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 2' INT TERM HUP

max_rss_kib() {
    sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$1"
}

# --- The minimal program: a 512 KiB grid, every byte touched, nothing else.
cat >"$WORK/grid.cpp" <<'EOF'
#include <array>
#include <cstdio>
#include <memory>

int main() {
    // 2048 columns of 256 one-byte cells, on the heap like the game's World.
    auto grid = std::make_unique<std::array<unsigned char, 2048 * 256>>();
    grid->fill(1);
    unsigned sum = 0;
    for (const unsigned char cell : *grid) {
        sum += cell;
    }
    std::printf("%u\n", sum);
    return 0;
}
EOF
"${CXX:-c++}" -std=c++17 -O2 -o "$WORK/grid" "$WORK/grid.cpp"
"$TIME" -v -o "$WORK/grid.time" "$WORK/grid" >/dev/null
GRID_KIB=$(max_rss_kib "$WORK/grid.time")
[ -n "$GRID_KIB" ] || fail "no figure for the minimal program"

# --- The game in a pseudo-terminal.
mkfifo "$WORK/keys"
# script reads the keys from the fifo; this holder keeps it open until the end,
# so script never sees the end of its input while the game runs.
sleep 3600 >"$WORK/keys" &
FEED_PID=$!
script -qfec "stty cols 80 rows 25; echo \$\$ >'$WORK/time.pid'; exec '$TIME' -v -o '$WORK/game.time' '$STRATA'" \
    /dev/null <"$WORK/keys" >"$WORK/screen" 2>&1 &
SCRIPT_PID=$!

# Waits (up to 10 s) until the output shows $1.
wait_for_text() {
    tries=0
    until grep -q "$1" "$WORK/screen" 2>/dev/null; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then
            cat "$WORK/screen" >&2
            fail "the game never printed \"$1\" (its output is above)"
        fi
        sleep 0.1
    done
}
wait_for_text "Generating the underground"
TIME_PID=$(cat "$WORK/time.pid")
GAME_PID=$(ps -o pid= --ppid "$TIME_PID" | tr -d ' ')
[ -n "$GAME_PID" ] || fail "could not find the game's process"

# Processor time (user + system) of the game so far, in clock ticks.
cpu_ticks() {
    awk '{ print $14 + $15 }' "/proc/$GAME_PID/stat"
}

printf '\r' >"$WORK/keys"
sleep 1  # past the first frames, which draw the whole screen
TICKS_START=$(cpu_ticks)
sleep "$RUN_SECONDS"  # the game idles meanwhile: frames run, nothing changes
TICKS_END=$(cpu_ticks)
kill -TERM "$GAME_PID" 2>/dev/null || fail "the game ended before it was measured"
wait "$SCRIPT_PID" || true
SCRIPT_PID=
GAME_KIB=$(max_rss_kib "$WORK/game.time")
[ -n "$GAME_KIB" ] || fail "no figure for the game"

HZ=$(getconf CLK_TCK)
CPU_PERCENT=$(awk -v t="$((TICKS_END - TICKS_START))" -v hz="$HZ" -v s="$RUN_SECONDS" \
    'BEGIN { printf "%.2f", 100 * t / hz / s }')
echo "processor time while idle for $RUN_SECONDS s: $CPU_PERCENT % of one core (goal: under $CPU_GOAL_PERCENT %)"
CPU_OK=$(awk -v p="$CPU_PERCENT" -v g="$CPU_GOAL_PERCENT" 'BEGIN { print (p < g) ? 1 : 0 }')

DIFF_KIB=$((GAME_KIB - GRID_KIB))
echo "peak resident memory (GNU time, maximum resident set size):"
echo "  minimal program with a 512 KiB grid: $GRID_KIB KiB"
echo "  strata ($STRATA, ${RUN_SECONDS} s idle): $GAME_KIB KiB"
echo "  difference: $DIFF_KIB KiB (goal: at most $GOAL_KIB KiB)"
if [ "$DIFF_KIB" -le "$GOAL_KIB" ] && [ "$CPU_OK" -eq 1 ]; then
    echo "both within their goals"
    exit 0
fi
echo "OVER a goal"
exit 1
