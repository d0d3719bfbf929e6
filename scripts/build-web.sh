#!/bin/sh
# Builds the page: build/web/strata.html, the game and its terminal in one file,
# and build/web/app/, the same page with what installs it as an app.
# With --no-deps, installs nothing (the caller already did).
set -eu
cd "$(dirname "$0")/.."
JOBS=$(nproc 2>/dev/null || echo 2)

[ "${1:-}" = "--no-deps" ] || ./scripts/install-web-deps.sh
. ./scripts/web-env.sh

emcmake cmake -S . -B build/web-build -DCMAKE_CROSSCOMPILING_EMULATOR="$NODE" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/web-build --target strata -j "$JOBS"
mkdir -p build/web
node web/build.mjs build/web-build/strata.js build/web/strata.html
echo "build/web/strata.html: $(wc -c <build/web/strata.html) bytes"
