#!/bin/sh
# The Debian-root script runs as root and deletes what it is given: it must
# delete only roots it made (or empty folders), and refuse, untouched, any
# other folder, as the install test would be given a shared one. Needs no
# debootstrap: every refusal comes before one would start.
# Usage: check-debian-root.sh SCRIPTS_DIR
set -eu

fail() {
    echo "check-debian-root: $*" >&2
    exit 1
}
[ $# -eq 1 ] || fail "usage: check-debian-root.sh SCRIPTS_DIR"
scripts=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A folder of someone's notes, and ways to name it.
notes=$scratch/notes
mkdir -p "$notes/sub"
echo keep >"$notes/a.txt"
echo keep >"$notes/sub/b.txt"
ln -s "$notes" "$scratch/link-to-notes"
echo keep >"$scratch/a-file"
listing() { (cd "$scratch" && find . | LC_ALL=C sort); }
before=$(listing)

refused() {  # what, then the command
    what=$1
    shift
    status=0
    message=$("$@" 2>&1) || status=$?
    [ "$status" -ne 0 ] || fail "$what: it succeeded"
    case $message in
        *"refusing to delete"*|*"is not a folder"*) ;;
        *) fail "$what: exit $status without saying why it refused: $message" ;;
    esac
    [ "$(listing)" = "$before" ] || fail "$what: the folder changed"
}
refused "remove of a folder of notes" sh "$scripts/debian-root.sh" remove "$notes"
refused "create over a folder of notes" sh "$scripts/debian-root.sh" create "$notes"
refused "remove through a link to it" sh "$scripts/debian-root.sh" remove "$scratch/link-to-notes"
refused "remove of a file" sh "$scripts/debian-root.sh" remove "$scratch/a-file"
if [ "$(id -u)" -eq 0 ]; then
    refused "the install test given the notes as its root" sh "$scripts/test-deb-install.sh" /dev/null "$notes"
fi

# What it may delete: nothing there, an empty folder, a root it made.
sh "$scripts/debian-root.sh" remove "$scratch/never-made" || fail "remove of a missing folder failed"
mkdir "$scratch/empty"
sh "$scripts/debian-root.sh" remove "$scratch/empty" && [ ! -e "$scratch/empty" ] ||
    fail "an empty folder was not removed"
mkdir -p "$scratch/made/etc"
echo root >"$scratch/made/etc/hostname"
touch "$scratch/made/.made-by-debian-root"
sh "$scripts/debian-root.sh" remove "$scratch/made" && [ ! -e "$scratch/made" ] ||
    fail "a root with the marker was not removed"
[ "$(listing)" = "$before" ] || fail "removing the script's own root touched something else"
echo "check-debian-root: every foreign folder refused, its own root removed"
