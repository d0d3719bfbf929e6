#!/bin/sh
# The README's `make test` on a machine as new as a player's: a minimal
# Debian 12 root with only what the README says a user brings (a C++
# compiler, make and CMake), and a clean clone of this repository's last
# commit (or of FRESH_REVISION). Our own machines keep whatever earlier work installed, so a green
# run here can hide a missing install step; this cannot.
set -eu
cd "$(dirname "$0")/.."

[ "$(id -u)" -eq 0 ] || { echo "test-fresh: needs root (debootstrap and chroot)" >&2; exit 1; }
case "${FRESH_SUITES:-release}" in
    release|all) ;;
    *) echo "test-fresh: FRESH_SUITES is release or all, not ${FRESH_SUITES}" >&2; exit 2 ;;
esac
./scripts/install-test-deps.sh --fresh

started=$(date +%s)
root="$(pwd)/build/fresh-root"
./scripts/debian-root.sh create "$root"
echo "== the root is made ($(($(date +%s) - started)) s); the compiler, make and CMake as an image has them"
./scripts/debian-root.sh run "$root" sh -c \
    'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends g++ make cmake >/dev/null'
# By default every package comes from the release alone: the oldest versions
# a Debian 12 user can have, and where a point release's headers went wrong
# before (glibc's first <sys/pidfd.h>). FRESH_SUITES=all reads the update and
# security suites too, as a machine that follows them does.
case "${FRESH_SUITES:-release}" in
    release) echo "== packages from Debian 12's release alone" ;;
    all)
        echo "== packages from Debian 12's release, updates and security suites"
        ./scripts/debian-root.sh updates "$root"
        ;;
esac

# FRESH_REVISION tries another commit: an older one shows what a fresh
# machine made of it.
revision=$(git rev-parse --short "${FRESH_REVISION:-HEAD}^{commit}")
echo "== a clean clone of $revision (uncommitted changes are not in it)"
git clone -q --no-local "$(pwd)" "$root/root/strata"
git -C "$root/root/strata" checkout -q "$revision"
echo "== make test, with no terminal and no standard input"
status=0
./scripts/debian-root.sh run "$root" sh -c 'cd /root/strata && make test' </dev/null || status=$?
elapsed=$(($(date +%s) - started))
if [ "$status" -eq 0 ]; then
    echo "test-fresh: make test passed on a fresh Debian 12 in $elapsed s"
else
    echo "test-fresh: make test FAILED (status $status) on a fresh Debian 12 after $elapsed s" >&2
fi
exit "$status"
