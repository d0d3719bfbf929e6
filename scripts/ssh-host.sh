#!/bin/sh
# Runs a command beside a throwaway Strata ssh host on 127.0.0.1.
#
#   scripts/ssh-host.sh GAME [-o sshd_option]... -- COMMAND...
#
# The host is made as an operator makes one where there is no systemd
# (strata-ssh-host setup --open, then its start, in a cgroup
# with the bounds of the kit's slice, on a port of 2300-2399), but in private
# mount and process namespaces: /etc is a copy, /run, /var/log, /tmp,
# /var/tmp and /dev/shm are empty and in memory, so the machine's accounts,
# sshd, login records and temporary files are never touched, and when the
# command ends the kernel ends every process the host started and drops
# every file it made. GAME and COMMAND's paths are taken from the source
# tree's top (relative ones work even when the tree is under /tmp). The
# command finds the host through STRATA_SSH_CONFIG (an ssh_config whose host
# "strata" is the game's account), STRATA_SSH_USER, STRATA_SSH_HOME,
# STRATA_SSH_PORT, STRATA_SSH_SSHD_PID, STRATA_SSH_KIT (the kit's script),
# STRATA_SSH_CONF (the account's folder of it) and STRATA_SSH_CGROUP (the
# cgroup.procs files of the players' cgroup; empty where none could be made)
# and STRATA_SSH_PLAYERS_CAP (the players it takes).
# Needs root, util-linux's unshare, openssh-server and openssh-client.
set -eu
REPO=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != --inside ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "$0: the ssh host needs root: it makes an account and runs sshd (both only in" >&2
        echo "namespaces of its own, which vanish with it). Run it as root, e.g. sudo make test-ssh." >&2
        exit 1
    fi
    # The players' cgroup, with the bounds of the kit's slice: cgroup v2
    # where it is the only hierarchy, else v1's memory, pids and cpu.
    slice=$REPO/packaging/ssh/strata-ssh.slice
    memory=$(sed -n 's/^MemoryMax=\([0-9]*\)M$/\1/p' "$slice")
    tasks=$(sed -n 's/^TasksMax=//p' "$slice")
    weight=$(sed -n 's/^CPUWeight=//p' "$slice")
    memory=$((memory * 1024 * 1024))
    name=strata-ssh-t$$
    groups=""
    made=""  # every folder made, bounded or not, for the removal below
    if [ -n "${STRATA_SSH_NO_CGROUP:-}" ]; then
        :  # asked for none: the bench measures the players, not the bounds
    elif [ -f /sys/fs/cgroup/cgroup.controllers ]; then
        # The players' sshd in a cgroup of its own inside: in v2 only a cgroup
        # without processes can hold cgroups bounding memory, as each
        # connection's is (beside this one).
        group=/sys/fs/cgroup/$name
        for controller in memory pids cpu; do
            echo "+$controller" >/sys/fs/cgroup/cgroup.subtree_control 2>/dev/null || true
        done
        if mkdir "$group" 2>/dev/null; then
            made=$group
            if echo "$memory" >"$group/memory.max" && echo "$tasks" >"$group/pids.max" &&
                echo "$weight" >"$group/cpu.weight" && mkdir "$group/listener" &&
                echo "+memory +pids +cpu" >"$group/cgroup.subtree_control"; then
                groups=$group/listener
            fi
        fi 2>/dev/null
    elif [ -d /sys/fs/cgroup/memory ] && [ -d /sys/fs/cgroup/pids ] && [ -d /sys/fs/cgroup/cpu ]; then
        bounded=true
        for controller in memory pids cpu; do
            if mkdir "/sys/fs/cgroup/$controller/$name" 2>/dev/null; then
                made="$made /sys/fs/cgroup/$controller/$name"
            else
                bounded=false
            fi
        done
        # cpu.shares: 1024 is a weight of 100.
        if $bounded && echo "$memory" >"/sys/fs/cgroup/memory/$name/memory.limit_in_bytes" &&
            echo "$tasks" >"/sys/fs/cgroup/pids/$name/pids.max" &&
            echo $((weight * 1024 / 100)) >"/sys/fs/cgroup/cpu/$name/cpu.shares"; then
            groups="/sys/fs/cgroup/memory/$name /sys/fs/cgroup/pids/$name /sys/fs/cgroup/cpu/$name"
        fi 2>/dev/null
    fi
    if [ -z "$groups" ] && [ -z "${STRATA_SSH_NO_CGROUP:-}" ]; then
        echo "$0: no cgroup could be made here: the players run without its bounds" >&2
    fi
    procs=""
    for group in $groups; do
        procs="$procs $group/cgroup.procs"
    done
    # PID 1 of the new process namespace is this script again: when it ends,
    # so does every process left in there, whatever happened; then the
    # cgroup, empty, goes too.
    status=0
    STRATA_SSH_CGROUP=${procs# } unshare --mount --pid --fork --mount-proc --propagation private "$0" --inside "$@" ||
        status=$?
    for group in $made; do
        tries=0
        # Each connection's cgroup, and the listener's, go first.
        until { for inner in "$group"/connection-* "$group"/listener; do
            [ ! -d "$inner" ] || rmdir "$inner"
        done && rmdir "$group"; } 2>/dev/null || [ $tries -ge 100 ]; do
            sleep 0.05
            tries=$((tries + 1))
        done
    done
    exit $status
fi
shift
[ $# -ge 1 ] || { echo "usage: $0 GAME [-o option]... -- COMMAND..." >&2; exit 2; }
# Held open: the game is copied after /tmp, where it may be, is covered.
cd "$REPO"
exec 3<"$1"
shift
sshd_options=""
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    if [ "$1" != -o ] || [ $# -lt 2 ]; then
        echo "$0: expected -o option or --" >&2
        exit 2
    fi
    sshd_options="$sshd_options -o $2"
    shift 2
done
[ "${1:-}" = -- ] && shift

# Everything the host writes lands in memory of this namespace alone. The
# working directory, taken above, still reaches the tree under any of them.
for directory in /tmp /var/tmp /dev/shm; do
    mount -t tmpfs -o mode=1777 strata-tmp "$directory"
done
mount -t tmpfs -o mode=755 strata-run /run
mount -t tmpfs -o mode=755 strata-log /var/log
work=$(mktemp -d /tmp/strata-ssh.XXXXXX)
chmod 755 "$work"
# The machine's /etc, copied, with this host's account, drop-in and limits
# going into the copy only.
cp -a /etc "$work/etc"
mount --bind "$work/etc" /etc
mkdir -m 755 /run/sshd
# Login records go to these, so sshd has no complaint of them missing.
: >/var/log/lastlog
: >/var/log/wtmp
: >/run/utmp

# The game where its account can reach it, whatever the permissions of the
# build folder's parents.
mkdir -m 755 "$work/bin"
cat <&3 >"$work/bin/strata"
exec 3<&-
chmod 755 "$work/bin/strata"

# The kit from a copy laid out as the tarball lays it out, beside the game,
# which it then hosts unasked: it finds its files by its own folder, and a
# shell's cd goes by the logical path, which the covered /tmp may hide.
mkdir -p "$work/share/strata/ssh"
chmod -R 755 "$work/share"
cp packaging/ssh/strata-ssh-host "$work/bin/"
cp packaging/ssh/sshd_config.in packaging/ssh/limits.conf.in packaging/ssh/pam.in packaging/ssh/nftables.nft.in \
    packaging/ssh/strata-ssh@.service.in packaging/ssh/strata-ssh.slice packaging/ssh/strata-ssh-play \
    packaging/ssh/strata-ssh-connection "$work/share/strata/ssh/"
user=strata-ssh-t
home=$work/home
kit=$work/bin/strata-ssh-host

# The players' sshd as `strata-ssh-host start` runs it, on a free port of
# 2300-2399: it writes its PID file once it listens, or ends when the port is
# taken; then the next of a few random ones.
attempt=0
sshd_pid=""
while [ -z "$sshd_pid" ]; do
    attempt=$((attempt + 1))
    [ $attempt -le 20 ] || { echo "$0: no free port for sshd" >&2; cat "$work/sshd.log" >&2; exit 1; }
    port=$(( $(od -An -N2 -tu2 /dev/urandom) % 100 + 2300 ))
    "$kit" setup --open --user "$user" --home "$home" --port "$port" \
        --listen 127.0.0.1 --players "${STRATA_SSH_PLAYERS:-400}" >/dev/null
    : >"$work/sshd.log"
    rm -f "/run/strata-ssh/$user/sshd.pid"
    # shellcheck disable=SC2086
    (
        # The players' sshd, and so every player's processes, in the cgroup.
        if [ -n "${STRATA_SSH_CGROUP:-}" ]; then
            for procs in $STRATA_SSH_CGROUP; do
                echo 0 >"$procs"  # this subshell, and so the sshd it becomes
            done
        fi
        exec "$kit" start --user "$user" $sshd_options
    ) 2>>"$work/sshd.log" &
    candidate=$!
    waited=0
    while [ $waited -lt 200 ]; do
        if [ -s "/run/strata-ssh/$user/sshd.pid" ]; then
            sshd_pid=$candidate
            break
        fi
        kill -0 "$candidate" 2>/dev/null || break
        sleep 0.05
        waited=$((waited + 1))
    done
    if [ -z "$sshd_pid" ]; then
        kill "$candidate" 2>/dev/null || true
        wait "$candidate" 2>/dev/null || true
    fi
done
host_key=/etc/strata-ssh/$user/ssh_host_ed25519_key

printf '127.0.0.1 %s\n' "$(cut -d' ' -f1,2 "$host_key.pub")" | sed "s/^127.0.0.1/[127.0.0.1]:$port/" \
    >"$work/known_hosts"
cat >"$work/ssh_config" <<EOF
Host strata
    HostName 127.0.0.1
    Port $port
    User $user
    UserKnownHostsFile $work/known_hosts
    StrictHostKeyChecking yes
    BatchMode yes
    IdentitiesOnly yes
    IdentityFile none
    LogLevel ERROR
    SendEnv LANG LC_ALL LC_CTYPE COLORTERM
EOF

export STRATA_SSH_CONFIG="$work/ssh_config" STRATA_SSH_USER="$user" STRATA_SSH_HOME="$home" \
    STRATA_SSH_PORT="$port" STRATA_SSH_SSHD_PID="$sshd_pid" STRATA_SSH_WORK="$work" \
    STRATA_SSH_LOG="$work/sshd.log" STRATA_SSH_KIT="$kit" STRATA_SSH_CONF="/etc/strata-ssh/$user" \
    STRATA_SSH_CGROUP="${STRATA_SSH_CGROUP:-}" STRATA_SSH_PLAYERS_CAP="${STRATA_SSH_PLAYERS:-400}"
set +e
"$@"
status=$?
set -e
if [ $status -ne 0 ] && [ -n "${STRATA_SSH_SHOW_LOG:-}" ]; then
    echo "== sshd's log" >&2
    tail -n 40 "$work/sshd.log" >&2
fi
exit $status
