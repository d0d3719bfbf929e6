#!/bin/sh
# Installs a Debian package in a throwaway Debian 12 root, runs its game once,
# purges it again and fails unless the root then holds exactly what it held
# before. Usage: test-deb-install.sh PACKAGE.deb ROOT_FOLDER (made afresh).
set -eu
cd "$(dirname "$0")/.."
[ $# -eq 2 ] || { echo "usage: test-deb-install.sh PACKAGE.deb ROOT_FOLDER" >&2; exit 2; }
deb=$(realpath "$1")
target=$2

fail() {
    echo "test-deb-install: $*" >&2
    exit 1
}

# A minimal Debian 12 from the machine's own mirror.
make_root() {  # folder
    if [ -x scripts/debian-root.sh ]; then
        ./scripts/debian-root.sh "$1"
        return
    fi
    mirror=$(sed -n 's/^URIs: *\([^ ]*debian\)$/\1/p; s/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\) bookworm .*/\2/p' \
        /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null | head -n 1)
    debootstrap --variant=minbase bookworm "$1" "${mirror:-http://deb.debian.org/debian}" >"$1.log" 2>&1 ||
        { tail -n 20 "$1.log" >&2; fail "debootstrap could not make a Debian root (its log: $1.log)"; }
}

[ "$(id -u)" -eq 0 ] || fail "making a Debian root and working in it (debootstrap, chroot) needs root"
rm -rf "$target"
make_root "$target"

# Every path in the root with its type, mode and owner; dpkg's own records
# and logs change with any install and are left out.
snapshot() {
    (cd "$target" && find . -xdev \
        \( -path ./var/log -o -path ./var/cache -o -path ./var/lib/dpkg -o -path ./tmp -o -path ./proc \
           -o -path ./sys -o -path ./dev -o -path ./run \) -prune -o -printf '%y %m %u:%g %p\n') | LC_ALL=C sort
}
before=$(snapshot)

cp "$deb" "$target/tmp/package.deb"
chroot "$target" dpkg -i /tmp/package.deb >"$target.install.log" 2>&1 ||
    { cat "$target.install.log" >&2; fail "dpkg could not install the package (above)"; }
status=0
message=$(chroot "$target" /usr/games/strata </dev/null 2>&1 >/dev/null) || status=$?
[ "$status" -eq 2 ] || fail "the installed game exited with $status without a terminal, not 2 ($message)"
case $message in
    strata:*terminal*) ;;
    *) fail "the installed game said '$message' without a terminal" ;;
esac
[ -s "$target/usr/share/man/man6/strata.6.gz" ] || fail "no manual page after the install"

chroot "$target" dpkg --purge strata >"$target.purge.log" 2>&1 ||
    { cat "$target.purge.log" >&2; fail "dpkg could not purge the package (above)"; }
rm -f "$target/tmp/package.deb"
after=$(snapshot)
if [ "$before" != "$after" ]; then
    printf '%s\n' "$before" >"$target.before"
    printf '%s\n' "$after" >"$target.after"
    diff "$target.before" "$target.after" >&2 || true
    fail "the purge left the root changed (above: < before the install, > after the purge)"
fi
chroot "$target" dpkg-query -W strata >/dev/null 2>&1 && fail "dpkg still knows the package after the purge"
echo "   the package installed, its game ran, and the purge left the root as it was"
