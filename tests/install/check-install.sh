#!/bin/sh
# Installs a build into a scratch DESTDIR with the prefix /usr and fails unless
# exactly the game and its manual page (and on Linux the ssh host kit) land
# where a Unix system looks for them, the installed game runs, and the kit
# names it as the game it hosts.
# Usage: check-install.sh CMAKE BUILD_DIR
set -eu

fail() {
    echo "check-install: $*" >&2
    exit 1
}

[ $# -eq 2 ] || fail "usage: check-install.sh CMAKE BUILD_DIR"
cmake=$1
build=$2

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

if ! output=$(DESTDIR="$stage" "$cmake" --install "$build" --prefix /usr 2>&1); then
    printf '%s\n' "$output" >&2
    fail "cmake --install failed (its output is above)"
fi

game="$stage/usr/bin/strata"
page="$stage/usr/share/man/man6/strata.6"
if [ ! -f "$game" ] || [ ! -x "$game" ]; then
    fail "no executable at usr/bin/strata"
fi
[ -s "$page" ] || fail "no manual page at usr/share/man/man6/strata.6"

# Nothing else: no test helpers, no libraries, nothing outside the prefix.
found=$(cd "$stage" && find . \( -type f -o -type l \) | LC_ALL=C sort)
expected="./usr/bin/strata
./usr/sbin/strata-ssh-host
./usr/share/man/man6/strata.6
./usr/share/man/man8/strata-ssh-host.8
./usr/share/strata/ssh/limits.conf.in
./usr/share/strata/ssh/nftables.nft.in
./usr/share/strata/ssh/pam.in
./usr/share/strata/ssh/sshd_config.in
./usr/share/strata/ssh/strata-ssh-connection
./usr/share/strata/ssh/strata-ssh-play
./usr/share/strata/ssh/strata-ssh.slice
./usr/share/strata/ssh/strata-ssh@.service.in"
if [ "$(uname -s)" != Linux ]; then
    expected="./usr/bin/strata
./usr/share/man/man6/strata.6"
fi
if [ "$found" != "$expected" ]; then
    printf 'installed:\n%s\n' "$found" >&2
    fail "the install should hold exactly the game, its manual page and, on Linux, the ssh host kit:$(printf '\n%s' "$expected")"
fi
# The kit hosts the game it was installed with, wherever the prefix puts it.
if [ "$(uname -s)" = Linux ]; then
    status=0
    said=$(sh "$stage/usr/sbin/strata-ssh-host" 2>&1) || status=$?
    case "$status $said" in
        "2 "*"The game, unless --game says otherwise: $game
The kit's files: $stage/usr/share/strata/ssh") ;;
        *) fail "the installed ssh host kit does not name the installed game and its files: $said" ;;
    esac
fi

# The installed copy starts on its own: without a terminal it says so and
# exits with status 2, which proves it loaded and ran its own checks.
status=0
message=$("$game" </dev/null 2>&1 >/dev/null) || status=$?
[ "$status" -eq 2 ] || fail "the installed game exited with $status without a terminal, not 2"
case $message in
    strata:*terminal*) ;;
    *) fail "the installed game said '$message' without a terminal" ;;
esac
