#!/bin/sh
# Installs a Debian package in a throwaway Debian 12 root, runs its game once,
# purges it again and fails unless the root then holds exactly what it held
# before. Usage: test-deb-install.sh PACKAGE.deb ROOT_FOLDER (made afresh,
# and removed again once the package passed).
set -eu
cd "$(dirname "$0")/.."
[ $# -eq 2 ] || { echo "usage: test-deb-install.sh PACKAGE.deb ROOT_FOLDER" >&2; exit 2; }
deb=$(realpath "$1")
target=$(realpath -m "$2")

fail() {
    echo "test-deb-install: $*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] || fail "making a Debian root and working in it (debootstrap, chroot) needs root"
./scripts/debian-root.sh create "$target" >/dev/null
in_root() {
    ./scripts/debian-root.sh run "$target" "$@"
}

# Every path in the root with its type, mode and owner; dpkg's own records
# and logs change with any install and are left out.
snapshot() {
    (cd "$target" && find . -xdev \
        \( -path ./var/log -o -path ./var/cache -o -path ./var/lib/dpkg -o -path ./tmp -o -path ./proc \
           -o -path ./sys -o -path ./dev -o -path ./run \) -prune -o -printf '%y %m %u:%g %p\n') | LC_ALL=C sort
}
before=$(snapshot)

cp "$deb" "$target/tmp/package.deb"
in_root dpkg -i /tmp/package.deb >"$target.install.log" 2>&1 ||
    { cat "$target.install.log" >&2; fail "dpkg could not install the package (above)"; }
status=0
message=$(in_root /usr/games/strata </dev/null 2>&1 >/dev/null) || status=$?
[ "$status" -eq 2 ] || fail "the installed game exited with $status without a terminal, not 2 ($message)"
case $message in
    strata:*terminal*) ;;
    *) fail "the installed game said '$message' without a terminal" ;;
esac
[ -s "$target/usr/share/man/man6/strata.6.gz" ] || fail "no manual page after the install"

in_root dpkg --purge strata >"$target.purge.log" 2>&1 ||
    { cat "$target.purge.log" >&2; fail "dpkg could not purge the package (above)"; }
rm -f "$target/tmp/package.deb"
after=$(snapshot)
if [ "$before" != "$after" ]; then
    printf '%s\n' "$before" >"$target.before"
    printf '%s\n' "$after" >"$target.after"
    diff "$target.before" "$target.after" >&2 || true
    fail "the purge left the root changed (above: < before the install, > after the purge; the root: $target)"
fi
in_root dpkg-query -W strata >/dev/null 2>&1 && fail "dpkg still knows the package after the purge"
./scripts/debian-root.sh remove "$target"
echo "   the package installed, its game ran, and the purge left the root as it was"
