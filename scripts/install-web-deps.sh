#!/bin/sh
# Installs what building and testing the page needs, when missing: the Debian
# packages, then the page's npm packages exactly as web/package-lock.json pins them.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-test-deps.sh --web
stamp=web/node_modules/.strata-package-lock
if ! cmp -s web/package-lock.json "$stamp" 2>/dev/null; then
    echo "Installing the page's npm packages (npm ci)"
    # No package's install script runs, and no browser is downloaded: the tests use Debian's chromium.
    (cd web && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
    cp web/package-lock.json "$stamp"
fi
