#!/bin/sh
# The browser port's tests: the game's unit and soak tests as WebAssembly
# under Node, then the page itself in headless Chromium. Installs what it
# needs when missing; one WebAssembly build folder serves the tests and the page.
set -eu
cd "$(dirname "$0")/.."
JOBS=$(nproc 2>/dev/null || echo 2)
started=$(date +%s)

./scripts/install-web-deps.sh
. ./scripts/web-env.sh

echo "== the unit and soak tests as WebAssembly under Node"
emcmake cmake -S . -B build/web-build -DCMAKE_CROSSCOMPILING_EMULATOR="$NODE" -DCMAKE_BUILD_TYPE=Release -DSTRATA_TESTS=ON \
    -DSTRATA_GTEST_SOURCE=/usr/src/googletest >/dev/null
cmake --build build/web-build -j "$JOBS" --target strata strata_tests strata_soak
ctest --test-dir build/web-build --output-on-failure --timeout 600

echo "== the page in headless Chromium"
./scripts/build-web.sh --no-deps
# The reference for the worlds the page makes: a native program with musl's rand.
cmake -S . -B build/web-native -DCMAKE_BUILD_TYPE=Release -DSTRATA_WEB_TOOLS=ON >/dev/null
cmake --build build/web-native -j "$JOBS" --target strata_web_reference
# Every file in the folder: the desktop page, then the page on emulated phones and a tablet.
node --test tests/e2e_web/

echo "== make test-web took $(($(date +%s) - started)) s"
