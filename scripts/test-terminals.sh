#!/bin/sh
# The game's frames in real terminal emulators (scripts/test-terminals.mjs):
# installs what that needs when missing, builds the game and the program the
# terminals run, and compares. With --all, every terminal, not only CI's.
set -eu
cd "$(dirname "$0")/.."
JOBS=$(nproc 2>/dev/null || echo 2)

./scripts/install-test-deps.sh
./scripts/install-test-deps.sh --terminals
# The plain build `make test` makes, so that CI builds it once.
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTRATA_TESTS=ON >/dev/null
cmake --build build/test -j "$JOBS" --target strata strata_terminal_frames
exec node scripts/test-terminals.mjs --frames build/test/strata_terminal_frames --game build/test/strata "$@"
