#!/bin/sh
# The test set-up run by a user who is not root and has no sudo, as on a
# fresh Debian: it must name the missing packages and the commands that
# install them, try no install itself, and fail.
# Usage: check-deps-without-root.sh SCRIPT
set -eu

fail() {
    echo "check-deps-without-root: $*" >&2
    exit 1
}

[ $# -eq 1 ] || fail "usage: check-deps-without-root.sh SCRIPT"
script=$1

# A PATH of stand-ins: an ordinary user, no package installed, no i386
# architecture yet, and apt-get and dpkg that note any attempt to change
# the system. No sudo anywhere on it.
shims=$(mktemp -d)
trap 'rm -rf "$shims"' EXIT
attempts="$shims/attempts"
cat >"$shims/id" <<'SHIM'
#!/bin/sh
echo 1000
SHIM
cat >"$shims/dpkg-query" <<'SHIM'
#!/bin/sh
exit 1
SHIM
cat >"$shims/dpkg" <<SHIM
#!/bin/sh
[ "\$1" = --print-foreign-architectures ] && exit 0
echo "dpkg \$*" >>"$attempts"
SHIM
cat >"$shims/apt-get" <<SHIM
#!/bin/sh
echo "apt-get \$*" >>"$attempts"
SHIM
chmod +x "$shims"/*
for tool in sh grep sed printf; do
    ln -s "$(command -v "$tool")" "$shims/$tool" 2>/dev/null || true
done

for mode in "" --windows; do
    status=0
    # shellcheck disable=SC2086
    output=$(PATH="$shims" "$script" $mode 2>&1) || status=$?
    [ "$status" -ne 0 ] || fail "${mode:-default}: succeeded without installing anything"
    [ ! -e "$attempts" ] || fail "${mode:-default}: tried to change the system: $(cat "$attempts")"
    case "$output" in
        *"apt-get install -y --no-install-recommends"*) ;;
        *) fail "${mode:-default}: does not say how to install; it said: $output" ;;
    esac
    case "$output" in
        *sudo:*|*"not found"*) fail "${mode:-default}: failed on a missing command: $output" ;;
    esac
done
case "$(PATH="$shims" "$script" --windows 2>&1 || true)" in
    *"dpkg --add-architecture i386"*"wine32:i386"*) ;;
    *) fail "--windows: does not say to add the i386 architecture before wine32" ;;
esac
echo "check-deps-without-root: the missing packages and how to install them are named"
