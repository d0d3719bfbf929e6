#!/bin/sh
# Builds the page: strata.html, the game and its terminal in one file, and
# app/, the same page with what installs it as an app, in build/web/ or in
# the folder given (the release builds its own), with Emscripten's build of
# the game beside it in that folder's name plus -build.
# With --no-deps, installs nothing (the caller already did).
#   build-web.sh [--no-deps] [FOLDER]
set -eu
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

deps=yes
if [ "${1:-}" = "--no-deps" ]; then
    deps=no
    shift
fi
out=${1:-build/web}
out=${out%/}

[ "$deps" = no ] || ./scripts/install-web-deps.sh
. ./scripts/web-env.sh

emcmake cmake -S . -B "$out-build" -DCMAKE_CROSSCOMPILING_EMULATOR="$NODE" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out-build" --target strata -j "$JOBS"
mkdir -p "$out"
node web/build.mjs "$out-build/strata.js" "$out/strata.html"
echo "$out/strata.html: $(wc -c <"$out/strata.html") bytes"
