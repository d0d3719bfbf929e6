#!/usr/bin/python3
# The kit's nftables rule set against floods from one address, in a network
# namespace of its own (scripts/test-ssh.sh runs it under `unshare --net`):
# only its loopback, with a plain listener on the players' port standing in
# for sshd, and clients from several addresses of 127.0.0.0/8 and of one IPv6
# prefix. Nothing of the machine's own network or firewall is touched.
#
#   check_firewall.py RULESET PORT
#
# Prints one line a check, "ok" or "FAILED"; exits 1 if any failed.
import errno
import socket
import subprocess
import sys
import threading
import time

IPV6_FREEBIND = 78  # <linux/in6.h>
ruleset, port = sys.argv[1], int(sys.argv[2])
failures = 0


def check(passed, what):
    global failures
    print(("ok       " if passed else "FAILED   ") + what, flush=True)
    failures += 0 if passed else 1


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def listen(family, address):
    server = socket.socket(family, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if family == socket.AF_INET6:
        server.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
    server.bind((address, port))
    server.listen(512)
    held = []

    def accept():
        while True:
            connection, _ = server.accept()
            held.append(connection)  # held open, as sshd holds a player's

    threading.Thread(target=accept, daemon=True).start()


def connect(source, destination):
    """An open connection from `source`, or None when refused."""
    family = socket.AF_INET6 if ":" in destination else socket.AF_INET
    connection = socket.socket(family, socket.SOCK_STREAM)
    if family == socket.AF_INET6:
        connection.setsockopt(socket.IPPROTO_IPV6, IPV6_FREEBIND, 1)  # an address of the route above
    connection.bind((source, 0))
    connection.settimeout(5)
    try:
        connection.connect((destination, port))
        return connection
    except ConnectionRefusedError:
        connection.close()
        return None


def burst(source, destination, count):
    """Connections opened at once from `source` and closed at once: how many got in."""
    admitted = 0
    for _ in range(count):
        connection = connect(source, destination)
        if connection is not None:
            admitted += 1
            connection.close()
    return admitted


def hold(source, destination, deadline_seconds):
    """Connections from `source` held open, one tried every 50 ms (within the
    pace, after its burst) until none gets in for 3 s: those held."""
    held = []
    last_admitted = time.monotonic()
    end = time.monotonic() + deadline_seconds
    while time.monotonic() < end and time.monotonic() - last_admitted < 3:
        connection = connect(source, destination)
        if connection is not None:
            held.append(connection)
            last_admitted = time.monotonic()
        time.sleep(0.05)
    return held


run("ip", "link", "set", "lo", "up")
# Every address of fd00:5::/32 on the loopback too, as 127.0.0.0/8 is.
run("ip", "-6", "route", "add", "local", "fd00:5::/32", "dev", "lo")
# The host's own rules, which the kit's must leave as they are.
run("nft", "add table inet operator")
run("nft", "add chain inet operator input { type filter hook input priority 0; policy accept; }")
run("nft", "add rule inet operator input tcp dport 9 drop")
operator = run("nft", "list", "table", "inet", "operator")
listen(socket.AF_INET, "127.0.0.1")
listen(socket.AF_INET6, "::")

run("nft", "-f", ruleset)
run("nft", "-f", ruleset)  # loaded again: replaced, not doubled
tables = run("nft", "list", "tables").split("\n")
ours = [line for line in tables if line.startswith("table inet strata-ssh-")]
check(len(ours) == 1, "the rule set is one table of its own (%s), however often loaded" % ", ".join(ours))
listed = run("nft", "list", "table", "inet", ours[0].split()[-1]) if ours else ""
check(listed.count("reject with tcp reset") == 4, "loaded twice, its rules are there once")
check(run("nft", "list", "table", "inet", "operator") == operator, "the host's own table is untouched")

# New connections: a burst, then a pace, per address.
admitted = burst("127.0.0.2", "127.0.0.1", 50)
check(30 <= admitted <= 32, "50 connections at once from 127.0.0.2: %d let in (a burst of 30)" % admitted)
check(burst("127.0.0.3", "127.0.0.1", 5) == 5, "meanwhile 127.0.0.3 gets in")

# Connections held open: at most 32 per address.
held = hold("127.0.0.4", "127.0.0.1", 30)
check(len(held) == 32, "127.0.0.4 holding connections open: %d let in, then none" % len(held))
check(burst("127.0.0.5", "127.0.0.1", 5) == 5, "meanwhile 127.0.0.5 gets in")
for connection in held:
    connection.close()

# IPv6 by /64: two addresses of one /64 share its bound, another /64 does not.
first = burst("fd00:5:5:5::2", "fd00:5:5:5::1", 20)
second = burst("fd00:5:5:5::3", "fd00:5:5:5::1", 20)
check(first + second <= 32, "40 connections from two addresses of one /64: %d let in (a burst of 30)" % (first + second))
check(burst("fd00:5:5:6::2", "fd00:5:5:5::1", 5) == 5, "meanwhile another /64 gets in")

run("nft", "delete", "table", "inet", ours[0].split()[-1])
check(burst("127.0.0.2", "127.0.0.1", 5) == 5, "with the table deleted, 127.0.0.2 gets in again")
check(run("nft", "list", "ruleset") == operator, "and the host's own rules are all that is left")
sys.exit(1 if failures else 0)
