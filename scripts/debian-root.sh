#!/bin/sh
# A minimal Debian 12 root in a folder, made with debootstrap, to try things
# the way a new machine has them; and commands run in it with /proc, /dev and
# /dev/pts mounted, unmounted again on every way out.
#
#   debian-root.sh create DIR        a new root at DIR (an old one is removed)
#   debian-root.sh run DIR CMD...    CMD in the root, as root, with a clean environment
#   debian-root.sh remove DIR
#
# It deletes only what it made: a root it creates carries a marker, and any
# other folder that is not empty is refused, never emptied (the script runs
# as root, and a mistyped or shared folder such as /tmp must survive it).
#
# The packages come from the Debian mirror this machine's own apt sources
# name. The root installs from the release alone (bookworm/main, as an image
# made from it has), until `debian-root.sh updates DIR` adds the machine's
# update and security suites, as a machine in use has them.
set -eu

SUITE=bookworm

fail() {
    echo "debian-root: $*" >&2
    exit 1
}

# "URI SUITE" for each Debian suite of this release that apt here reads,
# from apt's own view of its sources (one-line and deb822 files alike).
debian_sources() {
    apt-cache policy | awk -v suite="$SUITE" '
        $1 ~ /^[0-9]+$/ && $2 ~ /^[a-z]+:\/\// { uri = $2; split($3, where, "/"); next }
        /release/ && /o=Debian/ && /c=main/ && where[1] ~ "^" suite {
            if (!seen[uri " " where[1]]++) print uri, where[1]
        }'
}

mirror() {
    debian_sources | awk -v suite="$SUITE" '$2 == suite { print $1; exit }'
}

mounted_below() {  # DIR: the mount points at or under it, deepest first
    awk -v root="$1" '$2 == root || index($2, root "/") == 1 { print $2 }' /proc/self/mounts | sort -r
}

unmount_all() {  # DIR
    for point in $(mounted_below "$1"); do
        umount "$point" 2>/dev/null || umount -l "$point"
    done
}

# Made by this script's create, and only then removable with its contents.
MARKER=.made-by-debian-root

# Fails unless DIR is missing, an empty folder, or a root this script made.
ours_or_empty() {  # DIR
    [ -e "$1" ] || return 0
    [ -d "$1" ] || fail "$1 is not a folder; not touching it"
    [ -f "$1/$MARKER" ] && return 0
    [ -z "$(ls -A "$1")" ] && return 0
    fail "refusing to delete $1: it is not empty and this script did not make it (no $MARKER in it); give a new or empty folder"
}

remove_root() {  # DIR
    [ -e "$1" ] || return 0
    ours_or_empty "$1"
    unmount_all "$1"
    # Never delete through a mount: that would empty the machine's own /dev.
    [ -z "$(mounted_below "$1")" ] || fail "$1 still has mounts; not removing it"
    rm -rf --one-file-system "$1"
}

create_root() {  # DIR
    ours_or_empty "$1"
    [ "$(id -u)" -eq 0 ] || fail "making a root needs root"
    command -v debootstrap >/dev/null 2>&1 || fail "debootstrap is missing (apt-get install debootstrap)"
    uri=$(mirror)
    [ -n "$uri" ] || fail "this machine's apt sources name no Debian $SUITE mirror (run apt-get update?)"
    remove_root "$1"
    mkdir -p "$1"
    echo "a Debian $SUITE root made by scripts/debian-root.sh; its remove deletes this folder" >"$1/$MARKER"
    echo "debian-root: Debian $SUITE from $uri into $1"
    if ! debootstrap --variant=minbase "$SUITE" "$1" "$uri" >"$1.log" 2>&1; then
        tail -20 "$1.log" >&2
        fail "debootstrap failed (its log: $1.log)"
    fi
    echo "deb $uri $SUITE main" >"$1/etc/apt/sources.list"
    cp /etc/resolv.conf "$1/etc/resolv.conf"
}

add_updates() {  # DIR
    debian_sources | awk '{ print "deb " $1 " " $2 " main" }' >"$1/etc/apt/sources.list"
}

run_in_root() {  # DIR CMD...
    root=$1
    shift
    [ -x "$root/bin/sh" ] || fail "$root is no root made by this script"
    trap 'unmount_all "$root"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap 'exit 129' HUP
    mount -t proc proc "$root/proc"
    mount --bind /dev "$root/dev"
    mount --bind /dev/pts "$root/dev/pts"
    status=0
    chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@" || status=$?
    unmount_all "$root"
    trap - EXIT INT TERM HUP
    return "$status"
}

[ $# -ge 2 ] || fail "usage: debian-root.sh create|updates|run|remove DIR [CMD...]"
action=$1
dir=$(realpath -m "$2")
shift 2
case "$action" in
    create) create_root "$dir" ;;
    updates) add_updates "$dir" ;;
    run) run_in_root "$dir" "$@" ;;
    remove) remove_root "$dir" ;;
    *) fail "unknown action $action" ;;
esac
