#!/bin/sh
# The host's set-up script as an operator uses it, beside the running host of
# scripts/ssh-host.sh (whose /etc is a private copy): switching the account
# to keys only, leaving alone an account it did not make, undoing all when
# sshd would not apply its drop-in, and `remove` taking everything away.
# Usage (inside scripts/ssh-host.sh): check-host-setup.sh. The set-up script
# is the host's own copy of it, which no covered /tmp can hide.
set -eu

fail() {
    echo "check-host-setup: $*" >&2
    exit 1
}
[ $# -eq 0 ] || fail "usage: check-host-setup.sh"
script=$STRATA_SSH_WORK/packaging/strata-ssh-host
user=$STRATA_SSH_USER
home=$STRATA_SSH_HOME
game=$(getent passwd "$user" | cut -d: -f7)
dropin=/etc/ssh/sshd_config.d/strata.conf
limits=/etc/security/limits.d/strata.conf

# sshd reads its configuration again on SIGHUP (it starts itself anew).
reload() {
    listening=$(grep -c "Server listening" "$STRATA_SSH_LOG")
    kill -HUP "$STRATA_SSH_SSHD_PID"
    tries=0
    while [ "$(grep -c "Server listening" "$STRATA_SSH_LOG")" -le "$listening" ]; do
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

# Keys only: set-up again without --open on the same account.
ssh-keygen -q -t ed25519 -N '' -C strata-player -f "$STRATA_SSH_WORK/player_key"
"$script" setup --user "$user" --game "$game" --home "$home" >/dev/null
reload
case $(login none) in
    *"Permission denied"*"status 255") ;;
    *) fail "keys only: a login without a key was not refused: $(login none)" ;;
esac
cat "$STRATA_SSH_WORK/player_key.pub" >>"$home/.ssh/authorized_keys"
[ "$(login "$STRATA_SSH_WORK/player_key")" = "$refusal" ] ||
    fail "keys only: a listed key did not reach the game: $(login "$STRATA_SSH_WORK/player_key")"
[ "$(getent shadow "$user" | cut -d: -f2)" = "*" ] || fail "keys only: the account has a password"

# An account this script did not make is never changed or deleted.
useradd --system --no-create-home --shell /bin/sh strata-foreign
before=$(getent passwd strata-foreign)
for command in "setup --user strata-foreign --game $game --home $home" "remove --user strata-foreign"; do
    # shellcheck disable=SC2086
    if "$script" $command >/dev/null 2>&1; then
        fail "$command succeeded on someone else's account"
    fi
    [ "$(getent passwd strata-foreign)" = "$before" ] || fail "$command changed someone else's account"
done
grep -q strata-foreign "$dropin" && fail "the drop-in names someone else's account"
userdel strata-foreign

# An sshd_config that reads no drop-ins: the set-up says so and undoes itself.
cp /etc/ssh/sshd_config "$STRATA_SSH_WORK/sshd_config.saved"
sed -i '/^Include/d' /etc/ssh/sshd_config
if message=$("$script" setup --user strata-ignored --game "$game" --home "$home-ignored" 2>&1); then
    fail "set-up succeeded where sshd reads no drop-ins"
fi
case $message in
    *"does not apply"*) ;;
    *) fail "set-up failed without saying why: $message" ;;
esac
getent passwd strata-ignored >/dev/null && fail "the failed set-up left its account"
[ -e "$dropin" ] && fail "the failed set-up left its drop-in"
cp "$STRATA_SSH_WORK/sshd_config.saved" /etc/ssh/sshd_config

# Remove: the account, its home, the drop-in and the limits go; sshd still starts.
"$script" remove --user "$user" >/dev/null
getent passwd "$user" >/dev/null && fail "remove left the account"
getent group "$user" >/dev/null && fail "remove left the account's group"
for path in "$home" "$dropin" "$limits"; do
    [ -e "$path" ] && fail "remove left $path"
done
/usr/sbin/sshd -t || fail "sshd's configuration is broken after remove"
reload
case $(login "$STRATA_SSH_WORK/player_key") in
    *"Permission denied"*"status 255") ;;
    *) fail "the removed account still logs in: $(login "$STRATA_SSH_WORK/player_key")" ;;
esac
echo "check-host-setup: keys only, someone else's account, a drop-in not applied, remove: all as they should be"
