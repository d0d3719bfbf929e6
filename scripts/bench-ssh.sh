#!/bin/sh
# Many players at once on a throwaway Strata ssh host on 127.0.0.1
# (scripts/ssh-host.sh): 2 players for a baseline, then 50, 100, 200 and on
# by 100 until the walking players' frames slip (their median below 90 % of
# the baseline's) or a player is turned away, at most 600. One line of
# figures per count (bench/ssh/players.cpp says what each is). The clients
# run on the same machine and their processor time is printed apart. Needs
# root, as the host does.
set -eu
cd "$(dirname "$0")/.."
JOBS=$(nproc 2>/dev/null || echo 2)
SECONDS_MEASURED=${SECONDS_MEASURED:-10}

./scripts/install-test-deps.sh
./scripts/install-test-deps.sh --ssh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$JOBS" --target strata
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTRATA_TESTS=ON >/dev/null
cmake --build build/test -j "$JOBS" --target strata_ssh_players

echo "== $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) before"
# The limits let 1,000 players in: the bench, not the cap, decides where it
# stops. No players' cgroup: its lower processor weight would measure the
# other work on the machine, not what the players cost.
# shellcheck disable=SC2016  # expanded by the inner shell
STRATA_SSH_PLAYERS=1000 STRATA_SSH_NO_CGROUP=1 ./scripts/ssh-host.sh build/release/strata -- sh -c '
    line=$(build/test/strata_ssh_players 2 "$0") || { echo "$line"; exit 1; }
    echo "$line"
    baseline=$(echo "$line" | sed "s/.*walking-fps median \([0-9.]*\).*/\1/")
    for players in 50 100 200 300 400 500 600; do
        status=0
        line=$(build/test/strata_ssh_players "$players" "$0") || status=$?
        echo "$line   (load $(cut -d" " -f1 /proc/loadavg))"
        [ $status -eq 0 ] || { echo "== players turned away at $players"; break; }
        fps=$(echo "$line" | sed "s/.*walking-fps median \([0-9.]*\).*/\1/")
        if awk -v fps="$fps" -v base="$baseline" "BEGIN { exit !(fps < 0.9 * base) }"; then
            echo "== frames slip at $players players"
            break
        fi
    done' "$SECONDS_MEASURED"
