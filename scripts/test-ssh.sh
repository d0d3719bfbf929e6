#!/bin/sh
# Players, hostile clients and faults against a throwaway Strata ssh host on
# 127.0.0.1 (scripts/ssh-host.sh), then the host's set-up script itself.
# Needs root, as the host does; without it, says so and stops.
set -eu
cd "$(dirname "$0")/.."
JOBS=$(nproc 2>/dev/null || echo 2)

./scripts/install-test-deps.sh
./scripts/install-test-deps.sh --ssh

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTRATA_TESTS=ON >/dev/null
cmake --build build/test -j "$JOBS" --target strata strata_ssh_test

echo "== players and hostile clients over ssh"
# sshd probes a silent client every 2 s here, not every 15 s: the stalled
# client's test then takes seconds; the rest of the configuration is as installed.
STRATA_SSH_SHOW_LOG=1 ./scripts/ssh-host.sh build/test/strata -o ClientAliveInterval=2 -- \
    build/test/strata_ssh_test --gtest_brief=1 --gtest_filter=-SshKit*

echo "== the host's kit: setup, its firewall rules, a full host, a client that never reads, stop and remove"
# A connection without a session is closed after 3 s here, not 30 s.
# shellcheck disable=SC2016  # expanded by the inner shell
STRATA_SSH_SHOW_LOG=1 ./scripts/ssh-host.sh build/test/strata -o UnusedConnectionTimeout=3 -- sh -c \
    'sh tests/ssh/check-firewall.sh && sh tests/ssh/check-host-setup.sh &&
     build/test/strata_ssh_test --gtest_brief=1 --gtest_filter=SshKit*' 
