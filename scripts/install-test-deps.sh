#!/bin/sh
# Installs the Debian packages the tests and benchmarks need, when missing.
set -eu

PACKAGES="cmake g++ clang make pkg-config libgtest-dev libbenchmark-dev libvterm-dev \
libclang-rt-14-dev faketime libncurses-dev time groff-base"

missing=""
for package in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
