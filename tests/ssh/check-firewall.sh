#!/bin/sh
# The firewall rules setup writes for the account (nftables.nft), checked by
# nft as written, then loaded in a network namespace of their own against
# floods from one address (tests/ssh/check_firewall.py). Skipped, saying why,
# where nft or a network namespace is not to be had.
# Usage (inside scripts/ssh-host.sh): check-firewall.sh.
set -eu
rules=$STRATA_SSH_CONF/nftables.nft
[ -f "$rules" ] || { echo "check-firewall: setup wrote no $rules" >&2; exit 1; }
if ! command -v nft >/dev/null 2>&1; then
    echo "skipped: the firewall rules (no nft here; Debian: apt install nftables)"
    exit 0
fi
if ! unshare --net true 2>/dev/null; then
    echo "skipped: the firewall rules (no network namespace can be made here)"
    exit 0
fi
# Checked in a namespace too: nft -c asks the kernel, and the machine's own
# rules are no business of this test.
unshare --net nft -c -f "$rules" || { echo "check-firewall: nft refuses $rules" >&2; exit 1; }
echo "ok       nft -c accepts $rules"
# By the working folder's own link: python makes a script's path absolute by
# the folder's name, which the host's covered /tmp may hide.
unshare --net /usr/bin/python3 /proc/self/cwd/tests/ssh/check_firewall.py "$rules" "$STRATA_SSH_PORT"
