#!/bin/sh
# The page's figures for the README: strata.html's size, start-up times in
# headless Chromium, one frame's work in WebAssembly against the native build
# in the same run, bytes per frame, and an idle game's processor time.
set -eu
cd "$(dirname "$0")/.."
JOBS=$(nproc 2>/dev/null || echo 2)

./scripts/install-web-deps.sh
. ./scripts/web-env.sh
./scripts/build-web.sh --no-deps >/dev/null
emcmake cmake -S . -B build/web-build -DCMAKE_CROSSCOMPILING_EMULATOR="$NODE" -DCMAKE_BUILD_TYPE=Release -DSTRATA_WEB_TOOLS=ON >/dev/null
cmake --build build/web-build -j "$JOBS" --target strata_frame_work
cmake -S . -B build/web-native -DCMAKE_BUILD_TYPE=Release -DSTRATA_WEB_TOOLS=ON >/dev/null
cmake --build build/web-native -j "$JOBS" --target strata_frame_work

raw=$(wc -c <build/web/strata.html)
gzipped=$(gzip -9c build/web/strata.html | wc -c)
echo "== build/web/strata.html: $raw bytes ($((raw / 1024)) KiB), gzip -9: $gzipped bytes ($((gzipped / 1024)) KiB)"

echo "== one frame's work (median of 7 runs of 2000 frames), the same world in both"
echo "native:      $(./build/web-native/strata_frame_work | tr '\n' ';')"
echo "WebAssembly: $(node build/web-build/strata_frame_work.js | tr '\n' ';')"

echo "== the page in headless Chromium"
node scripts/bench-web.mjs 7
