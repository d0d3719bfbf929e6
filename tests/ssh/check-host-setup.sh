#!/bin/sh
# The host's kit as an operator uses it, beside the running host of
# scripts/ssh-host.sh (whose /etc is a private copy): the account admitted by
# the players' PAM service alone, setup run twice, a home that already
# exists, a second account, remove of an account that is not the kit's, the
# old drop-in moved away (the old home's keys coming along), a configuration
# sshd refuses, and switching the account to keys only and back.
# Usage (inside scripts/ssh-host.sh): check-host-setup.sh. The kit is the
# host's own copy of it, which no covered /tmp can hide.
set -eu

fail() {
    echo "check-host-setup: $*" >&2
    exit 1
}
[ $# -eq 0 ] || fail "usage: check-host-setup.sh"
kit=$STRATA_SSH_KIT
user=$STRATA_SSH_USER
home=$STRATA_SSH_HOME
port=$STRATA_SSH_PORT
game=$(sed -n 's/^game=//p' "$STRATA_SSH_CONF/account.conf")
pidfile=/run/strata-ssh/$user/sshd.pid
# A port of the range the tests use for a second account, not the host's.
second_port=$((port == 2399 ? 2398 : 2399))
setup_open="setup --open --user $user --game $game --home $home --port $port --listen 127.0.0.1 --players ${STRATA_SSH_PLAYERS:-400}"

# Everything of the machine the kit may touch, as one fingerprint.
state() {
    {
        getent passwd; getent group; getent shadow
        find /etc "$STRATA_SSH_WORK" -xdev \( -path /etc/mtab -o -path "$STRATA_SSH_WORK/state*" \) -prune -o \
            -printf '%p %m %u %g %s %T@\n' 2>/dev/null | sort
        find /etc/strata-ssh /etc/pam.d /etc/ssh "$home" -type f -exec md5sum {} + 2>/dev/null | sort
    } >"$STRATA_SSH_WORK/state"
    md5sum <"$STRATA_SSH_WORK/state"
}

# sshd reads its configuration again on SIGHUP (it starts itself anew), and
# writes its PID file once it listens again.
reload() {
    rm -f "$pidfile"
    kill -HUP "$STRATA_SSH_SSHD_PID"
    tries=0
    until [ -s "$pidfile" ]; do
        tries=$((tries + 1))
        [ $tries -le 200 ] || fail "sshd did not come back after SIGHUP"
        sleep 0.05
    done
}

# ssh without a terminal, the key given or none: prints the status and what came back.
login() {
    ssh -F "$STRATA_SSH_CONFIG" -T -o "IdentityFile=$1" strata </dev/null 2>&1 || echo "status $?"
}

refusal="strata: standard input and output must be a terminal
status 2"

# The empty password of open play works through the players' sshd's PAM
# service and no other.
for service in login other sshd; do
    if echo | pamtester "$service" "$user" authenticate >/dev/null 2>&1; then
        fail "PAM's $service admits $user with an empty password"
    fi
done
echo | pamtester "strata-sshd-$user" "$user" authenticate >/dev/null 2>&1 ||
    fail "the players' PAM service refuses $user"
if echo | pamtester "strata-sshd-$user" root authenticate >/dev/null 2>&1; then
    fail "the players' PAM service admits root"
fi

# Setup again with the same options: not a word, not a change.
before=$(state)
# shellcheck disable=SC2086
said=$("$kit" $setup_open 2>&1) || fail "setup run again failed: $said"
[ -z "$said" ] || fail "setup run again was not quiet: $said"
[ "$(state)" = "$before" ] || fail "setup run again changed the machine: $(diff "$STRATA_SSH_WORK/state" /dev/null | head -3)"

# A home that exists and that the kit did not make is refused, and left as it was.
mkdir -m 1777 "$STRATA_SSH_WORK/shared"
echo keep >"$STRATA_SSH_WORK/shared/file"
if said=$("$kit" setup --open --user strata-ssh-t2 --game "$game" --home "$STRATA_SSH_WORK/shared" --port "$second_port" 2>&1); then
    fail "setup took over an existing folder: $said"
fi
if [ "$(stat -c '%a %U' "$STRATA_SSH_WORK/shared")" != "1777 root" ] || [ ! -f "$STRATA_SSH_WORK/shared/file" ]; then
    fail "the refused setup changed the existing folder"
fi
getent passwd strata-ssh-t2 >/dev/null && fail "the refused setup left an account"

# A second account changes nothing of the first, and its remove takes only its own.
sum_first() {
    find "$STRATA_SSH_CONF" "/etc/pam.d/strata-sshd-$user" "$home" -type f -exec md5sum {} + | sort | md5sum
}
first=$(sum_first)
"$kit" setup --user strata-ssh-t2 --game "$game" --home "$STRATA_SSH_WORK/home2" --port "$second_port" >/dev/null
if "$kit" setup --user strata-ssh-t3 --game "$game" --home "$STRATA_SSH_WORK/home3" --port "$second_port" >/dev/null 2>&1; then
    fail "a third account was given the second's port"
fi
[ "$(sum_first)" = "$first" ] || fail "setting up a second account changed the first's files"
"$kit" remove --user strata-ssh-t2 >/dev/null
[ "$(sum_first)" = "$first" ] || fail "removing the second account changed the first's files"
for path in /etc/strata-ssh/strata-ssh-t2 /etc/pam.d/strata-sshd-strata-ssh-t2 "$STRATA_SSH_WORK/home2"; do
    [ -e "$path" ] && fail "remove left $path"
done
getent passwd strata-ssh-t2 >/dev/null && fail "remove left the second account"
sshd -T -f "$STRATA_SSH_CONF/sshd_config" -C "user=$user,host=localhost,addr=127.0.0.1" >"$STRATA_SSH_WORK/effective"
for setting in "forcecommand $STRATA_SSH_WORK/share/strata/ssh/strata-ssh-play" "disableforwarding yes" \
    "allowusers $user"; do
    grep -qx "$setting" "$STRATA_SSH_WORK/effective" || fail "the first account's sshd lost: $setting"
done

# Remove of an account that does not exist, or that the kit did not make:
# an error, and nothing changes.
useradd --system --no-create-home --shell /bin/sh strata-ssh-tforeign
before=$(state)
for name in strata-ssh-tplya strata-ssh-tforeign; do
    if said=$("$kit" remove --user "$name" 2>&1); then
        fail "remove --user $name succeeded: $said"
    fi
    [ "$(state)" = "$before" ] || fail "remove --user $name changed the machine"
done
if "$kit" setup --user strata-ssh-tforeign --game "$game" --port "$second_port" >/dev/null 2>&1; then
    fail "setup succeeded on someone else's account"
fi
[ "$(state)" = "$before" ] || fail "setup on someone else's account changed the machine"
userdel strata-ssh-tforeign

# The kit's first form: a drop-in and limits for the host's own sshd. Setup
# takes them away and says so; the host's sshd configuration is whole again.
mkdir -p /etc/ssh/sshd_config.d /etc/security/limits.d
printf '# Installed, with the account, by strata-ssh-host\nMatch User %s\n    ForceCommand %s\n' "$user" "$game" \
    >/etc/ssh/sshd_config.d/strata.conf
printf '# Installed by strata-ssh-host.\n%s hard nproc 400\n' "$user" >/etc/security/limits.d/strata.conf
echo "Match User someone-else" >/etc/ssh/sshd_config.d/operator.conf
# Its home was elsewhere, with the players' keys in it.
mkdir -p "$STRATA_SSH_WORK/old-home/.ssh"
echo "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOldPlayersKey old-player" >"$STRATA_SSH_WORK/old-home/.ssh/authorized_keys"
usermod --home "$STRATA_SSH_WORK/old-home" "$user"
# shellcheck disable=SC2086
said=$("$kit" $setup_open)
case $said in
    *"Moved"*"Copied the players' keys"*) ;;
    *) fail "setup did not say it moved the old drop-in away and took the keys along: $said" ;;
esac
cmp -s "$STRATA_SSH_WORK/old-home/.ssh/authorized_keys" "$home/.ssh/authorized_keys" ||
    fail "the players' keys did not come along from the old home"
[ "$(getent passwd "$user" | cut -d: -f6)" = "$home" ] || fail "the account's home was not set back"
[ -e /etc/ssh/sshd_config.d/strata.conf ] && fail "setup left the old drop-in"
[ -e /etc/security/limits.d/strata.conf ] && fail "setup left the old limits"
[ -e /etc/ssh/sshd_config.d/operator.conf ] || fail "setup removed the operator's own drop-in"
rm /etc/ssh/sshd_config.d/operator.conf

# A configuration sshd refuses never replaces the one it takes.
cp "$STRATA_SSH_CONF/sshd_config" "$STRATA_SSH_WORK/sshd_config.saved"
if "$kit" setup --open --user "$user" --game "$game" --home "$home" --port "$port" --listen 127.0.0.1 \
    --listen 10.0.0.300 >/dev/null 2>&1; then
    fail "setup took a listen address sshd refuses"
fi
cmp -s "$STRATA_SSH_CONF/sshd_config" "$STRATA_SSH_WORK/sshd_config.saved" ||
    fail "a refused configuration replaced the working one"

# Keys only: setup again without --open on the same account.
ssh-keygen -q -t ed25519 -N '' -C strata-player -f "$STRATA_SSH_WORK/player_key"
"$kit" setup --user "$user" --game "$game" --home "$home" --port "$port" --listen 127.0.0.1 \
    --players "${STRATA_SSH_PLAYERS:-400}" >/dev/null
reload
case $(login none) in
    *"Permission denied"*"status 255") ;;
    *) fail "keys only: a login without a key was not refused: $(login none)" ;;
esac
cat "$STRATA_SSH_WORK/player_key.pub" >>"$home/.ssh/authorized_keys"
[ "$(login "$STRATA_SSH_WORK/player_key")" = "$refusal" ] ||
    fail "keys only: a listed key did not reach the game: $(login "$STRATA_SSH_WORK/player_key")"
[ "$(getent shadow "$user" | cut -d: -f2)" = "*" ] || fail "keys only: the account has a password"

# Open again, for what runs after this.
# shellcheck disable=SC2086
"$kit" $setup_open >/dev/null
reload
[ "$(login none)" = "$refusal" ] || fail "open again: no game without a key: $(login none)"
echo "check-host-setup: PAM, setup twice, an existing home, a second account, remove of others," \
    "the old drop-in, a refused configuration, keys only: all as they should be"
