#!/bin/sh
# Builds the release packages twice, from two clean clones of this commit at
# different paths and times, fails on any byte that differs, then checks every
# package: its layout, the licence and notice in it, and its program run as a
# player would run it. Every failed check is reported; the status says whether
# any failed.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
JOBS=$(nproc 2>/dev/null || echo 2)
started=$(date +%s)

./scripts/install-test-deps.sh --dist
./scripts/install-test-deps.sh  # the pseudo-terminal harness and groff

failures=0
fail() {
    echo "test-dist: FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() {
    echo "   ok: $*"
}

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "test-dist: note: uncommitted changes are not tested; the clones hold the last commit"
fi

work=$root/build/test-dist
# A run killed while its Debian root had /dev mounted must not empty the
# machine's own /dev here: never delete across a mount.
rm -rf --one-file-system "$work"
mkdir -p "$work"

# Two clones whose paths differ in length and name, built one after the other
# (each takes minutes, so the second starts well over a second later).
make_dist() {  # folder, then the environment to build in (NAME=value...)
    folder=$1
    shift
    echo "== make dist in $folder, started $(date -u '+%H:%M:%S')"
    (cd "$folder" && env "$@" JOBS=$JOBS ./scripts/dist.sh >"$folder.log" 2>&1) || {
        tail -n 40 "$folder.log" >&2
        echo "test-dist: make dist failed in $folder (its log: $folder.log)" >&2
        exit 1
    }
}
first=$work/one/strata
second=$work/the-second-clone/src/strata-release
git clone -q --no-hardlinks "$root" "$first"
make_dist "$first"

# The second build runs where everything its tools read says otherwise:
# compilers and flags, the options zip, tar and gzip take from the
# environment, Debian's flag overrides (in the environment and in the HOME
# it inherits), Emscripten's extra flags, another locale, time zone and
# umask; and its checkout has already built the page with other flags, as a
# developer's has. It must still give the same bytes.
hostile_home=$work/hostile-home
mkdir -p "$hostile_home/.config/dpkg"
printf 'APPEND CXXFLAGS -O0 -fno-inline\nAPPEND LDFLAGS -Wl,-O0\nSET CPPFLAGS -DHOSTILE\n' \
    >"$hostile_home/.config/dpkg/buildflags.conf"
set -- HOME="$hostile_home" ZIPOPT=-D TAR_OPTIONS=--mode=go+w GZIP=-1 \
    DEB_CXXFLAGS_APPEND=-O0 DEB_LDFLAGS_APPEND=-Wl,-O0 DEB_BUILD_PATH=/elsewhere DEB_BUILD_OPTIONS=noopt \
    EMCC_CFLAGS=-O0 CC=cc CXX=c++ CFLAGS=-O0 CXXFLAGS=-O0 LDFLAGS=-Wl,-O0 \
    LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=Pacific/Chatham
git clone -q --no-hardlinks "$root" "$second"
echo "== the page built in $second first, with other flags"
(cd "$second" && env "$@" CXXFLAGS="-O0 -DHOSTILE" CFLAGS=-O0 ./scripts/build-web.sh >"$second.page.log" 2>&1) || {
    tail -n 40 "$second.page.log" >&2
    echo "test-dist: building the page in $second failed (its log: $second.page.log)" >&2
    exit 1
}
(umask 000 && make_dist "$second" "$@")

echo "== the two builds, byte for byte"
names_first=$(cd "$first/dist" && LC_ALL=C ls)
names_second=$(cd "$second/dist" && LC_ALL=C ls)
if [ "$names_first" != "$names_second" ]; then
    fail "the builds made different files: $(echo $names_first) against $(echo $names_second)"
fi
for name in $names_first; do
    if [ ! -f "$second/dist/$name" ]; then
        continue
    fi
    if cmp -s "$first/dist/$name" "$second/dist/$name"; then
        pass "$name is the same in both"
    else
        fail "$name differs between $first/dist and $second/dist"
    fi
done

dist=$first/dist
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$first/build/dist/linux-static/CMakeCache.txt")
epoch=$(git -C "$first" log -1 --format=%ct)
name=strata-$version
echo "== version $version; the packages: $(echo $names_first)"
for expected in "$name-linux-x86_64.tar.gz" "strata_${version}-1_amd64.deb" "$name-windows-x86.zip" \
    "$name-web-app.zip" SHA256SUMS; do
    [ -f "$dist/$expected" ] || fail "no $expected in dist/"
done
if (cd "$dist" && sha256sum --quiet -c SHA256SUMS); then
    listed=$(awk '{ print $2 }' "$dist/SHA256SUMS" | LC_ALL=C sort | tr '\n' ' ')
    present=$(cd "$dist" && LC_ALL=C ls | grep -v '^SHA256SUMS$' | tr '\n' ' ')
    [ "$listed" = "$present" ] && pass "SHA256SUMS covers every package" ||
        fail "SHA256SUMS lists $listed but dist/ holds $present"
else
    fail "SHA256SUMS does not match the packages"
fi

echo "== the notice against the parts the release links in"
sh tests/install/check-notices.sh "$first/packaging/THIRD-PARTY-NOTICES.txt" "$first/web/node_modules/@xterm/xterm" &&
    pass "each section of the notice holds the licence of the part as built" ||
    fail "the notice does not describe what the packages hold (above)"

# The same text, whatever the line ends.
same_text() {  # expected file, found file
    tr -d '\r' <"$2" | cmp -s "$1" -
}
licence_and_notice() {  # package, licence file, notice file
    same_text LICENSE "$2" && pass "$1 carries the licence" || fail "$1: $2 is not the licence"
    same_text packaging/THIRD-PARTY-NOTICES.txt "$3" && pass "$1 carries the notice" ||
        fail "$1: $3 is not the third-party notice"
}

# The packaged program in the pseudo-terminal harness: no terminal, then the
# progress lines, Enter, and the world they name.
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTRATA_TESTS=ON >/dev/null
cmake --build build/test -j "$JOBS" --target strata_e2e >/dev/null
try_in_terminal() {  # package, program
    if STRATA_PACKAGED_BINARY=$2 build/test/strata_e2e --gtest_filter='PackagedGame.*' --gtest_brief=1 \
        >"$work/e2e.log" 2>&1; then
        pass "$1: the program refuses a missing terminal, then plays in a pseudo-terminal"
    else
        cat "$work/e2e.log" >&2
        fail "$1: the program in the pseudo-terminal harness (above)"
    fi
}

# The ssh host kit, unpacked as shipped, names the game it ships with as the
# one it hosts (its usage says which).
kit_takes_the_game_beside_it() {  # whose, kit, game
    status=0
    said=$(sh "$2" 2>&1) || status=$?
    case "$status $said" in
        "2 "*"The game, unless --game says otherwise: $3
The kit's files: $(dirname "$(dirname "$2")")/share/strata/ssh")
            pass "$1 ssh host kit hosts the game beside it, and finds its files" ;;
        *) fail "$1 ssh host kit: $said" ;;
    esac
}

echo "== the Linux tarball"
tarball=$dist/$name-linux-x86_64.tar.gz
found=$(tar -tzf "$tarball" | LC_ALL=C sort | tr '\n' ' ')
expected="$name/ $name/LICENSE $name/README.md $name/THIRD-PARTY-NOTICES.txt $name/bin/ $name/bin/strata \
$name/bin/strata-ssh-host \
$name/docs/ $name/docs/phone-320x480.png $name/docs/phone-360x640.png $name/docs/phone-568x320.png \
$name/docs/phone-667x375.png $name/docs/phone-high-contrast.png $name/docs/phone-landscape.png \
$name/docs/phone-portrait.png $name/docs/phone-zoom-200.png $name/docs/screenshot.svg $name/docs/web.png \
$name/share/ $name/share/man/ $name/share/man/man6/ $name/share/man/man6/strata.6 \
$name/share/man/man8/ $name/share/man/man8/strata-ssh-host.8 $name/share/strata/ $name/share/strata/ssh/ \
$name/share/strata/ssh/limits.conf.in $name/share/strata/ssh/nftables.nft.in $name/share/strata/ssh/pam.in $name/share/strata/ssh/sshd_config.in \
$name/share/strata/ssh/strata-ssh-connection $name/share/strata/ssh/strata-ssh-play $name/share/strata/ssh/strata-ssh.slice \
$name/share/strata/ssh/strata-ssh@.service.in "
[ "$found" = "$expected" ] && pass "the tarball holds $name/ with the program, the ssh host kit, manual pages, README and its pictures, licence and notice" ||
    fail "the tarball holds: $found"
strangers=$(tar -tzvf "$tarball" --numeric-owner --full-time |
    awk -v when="$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')" '$2 != "0/0" || $4 " " $5 != when')
[ -z "$strangers" ] && pass "every member is root's, dated with the commit" ||
    fail "members with another owner or time: $strangers"
tar -C "$work" -xzf "$tarball"
program=$work/$name/bin/strata
if readelf -lW "$program" | grep -q 'INTERP' || readelf -dW "$program" | grep -q NEEDED; then
    fail "the tarball's program is linked dynamically: $(readelf -dW "$program" | grep NEEDED | tr -s ' ')"
else
    pass "the tarball's program is static: no interpreter, no shared library"
fi
# Alone in an empty root, with no C library or loader anywhere, it still
# starts and says that it needs a terminal.
if [ "$(id -u)" -eq 0 ]; then
    mkdir -p "$work/empty-root"
    cp "$program" "$work/empty-root/strata"
    status=0
    message=$(chroot "$work/empty-root" /strata </dev/null 2>&1 >/dev/null) || status=$?
    case "$status $message" in
        "2 strata:"*terminal*) pass "it runs in an empty root, where no C library is: '$message'" ;;
        *) fail "in an empty root it exited with $status: $message" ;;
    esac
else
    echo "   (not root: the run in an empty root is left out)"
fi
sh tests/install/check-manpage.sh "$work/$name/share/man/man6/strata.6" "$version" &&
    pass "the tarball's manual page names $version and renders cleanly" || fail "the tarball's manual page"
licence_and_notice "the tarball" "$work/$name/LICENSE" "$work/$name/THIRD-PARTY-NOTICES.txt"
# Every picture and file the README links to is in the tarball with it.
missing=""
for target in $(grep -o '](\([^)]*\))' "$work/$name/README.md" | sed 's/^](//; s/)$//; s/#.*//' |
                grep -vE '^$|^[a-z]+:'); do
    [ -f "$work/$name/$target" ] || missing="$missing $target"
done
[ -z "$missing" ] && pass "every file the tarball's README links to is in the tarball" ||
    fail "the tarball's README links to what the tarball lacks:$missing"
try_in_terminal "the tarball" "$program"
kit_takes_the_game_beside_it "the tarball's" "$work/$name/bin/strata-ssh-host" "$program"

echo "== the Debian package"
deb=$dist/strata_${version}-1_amd64.deb
if lintian_output=$(lintian --fail-on error,warning --display-info "$deb" 2>&1); then
    pass "lintian: no error, no warning"
else
    fail "lintian: $lintian_output"
fi
[ -n "$lintian_output" ] && printf '%s\n' "$lintian_output" | sed 's/^/   lintian: /'
field() { dpkg-deb -f "$deb" "$1"; }
for pair in "Package=strata" "Version=${version}-1" "Architecture=amd64" "Section=games" "Priority=optional"; do
    key=${pair%%=*}
    [ "$(field "$key")" = "${pair#*=}" ] && pass "$key: ${pair#*=}" || fail "$key is '$(field "$key")', not '${pair#*=}'"
done
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] && [ -n "$(field Installed-Size)" ] ||
    fail "Maintainer, Description or Installed-Size missing"
found=$(dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' | LC_ALL=C sort | tr '\n' ';')
expected=$(LC_ALL=C sort <<EOF | tr '\n' ';'
drwxr-xr-x root/root ./
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/games/
-rwxr-xr-x root/root ./usr/games/strata
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/strata/
-rw-r--r-- root/root ./usr/share/doc/strata/THIRD-PARTY-NOTICES.txt.gz
-rw-r--r-- root/root ./usr/share/doc/strata/changelog.Debian.gz
-rw-r--r-- root/root ./usr/share/doc/strata/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/strata/copyright
drwxr-xr-x root/root ./usr/share/lintian/
drwxr-xr-x root/root ./usr/share/lintian/overrides/
-rw-r--r-- root/root ./usr/share/lintian/overrides/strata
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man6/
-rw-r--r-- root/root ./usr/share/man/man6/strata.6.gz
drwxr-xr-x root/root ./usr/sbin/
-rwxr-xr-x root/root ./usr/sbin/strata-ssh-host
drwxr-xr-x root/root ./usr/share/man/man8/
-rw-r--r-- root/root ./usr/share/man/man8/strata-ssh-host.8.gz
drwxr-xr-x root/root ./usr/share/strata/
drwxr-xr-x root/root ./usr/share/strata/ssh/
-rw-r--r-- root/root ./usr/share/strata/ssh/limits.conf.in
-rw-r--r-- root/root ./usr/share/strata/ssh/nftables.nft.in
-rw-r--r-- root/root ./usr/share/strata/ssh/pam.in
-rw-r--r-- root/root ./usr/share/strata/ssh/sshd_config.in
-rwxr-xr-x root/root ./usr/share/strata/ssh/strata-ssh-connection
-rwxr-xr-x root/root ./usr/share/strata/ssh/strata-ssh-play
-rw-r--r-- root/root ./usr/share/strata/ssh/strata-ssh.slice
-rw-r--r-- root/root ./usr/share/strata/ssh/strata-ssh@.service.in
EOF
)
[ "$found" = "$expected" ] && pass "the package lays out its files as Debian's games do" ||
    fail "the package holds: $found"
unpacked=$work/deb
dpkg-deb -x "$deb" "$unpacked"
game=$unpacked/usr/games/strata
kit_takes_the_game_beside_it "the package's" "$unpacked/usr/sbin/strata-ssh-host" "$game"
readelf -lW "$game" | grep -q INTERP && pass "/usr/games/strata is linked dynamically" ||
    fail "/usr/games/strata is not a dynamically linked program"
readelf -SW "$game" | grep -q '\.symtab' && fail "/usr/games/strata is not stripped" ||
    pass "/usr/games/strata is stripped"
# The dependencies are exactly what dpkg-shlibdeps computes for the program.
mkdir -p "$work/shlibs/debian"
printf 'Source: strata\n\nPackage: strata\nArchitecture: amd64\n' >"$work/shlibs/debian/control"
computed=$(cd "$work/shlibs" && dpkg-shlibdeps -O "$game" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$computed" ] && [ "$(field Depends)" = "$computed" ] && pass "Depends: $computed" ||
    fail "Depends is '$(field Depends)'; dpkg-shlibdeps computes '$computed'"
doc=$unpacked/usr/share/doc/strata
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' &&
    grep -qx 'License: Expat' "$doc/copyright" && pass "the copyright file is machine-readable, Expat (MIT)" ||
    fail "the copyright file is not in the machine-readable format with the Expat licence"
# The stand-alone License stanza, its continuation lines unfolded.
awk 'BEGIN { RS = "" } /^License: Expat\n/ { print }' "$doc/copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' \
    >"$work/copyright-licence"
sed -n '/^Permission/,$p' LICENSE | cmp -s - "$work/copyright-licence" && pass "the copyright file has the licence's text" ||
    fail "the copyright file's Expat text is not the licence's"
gzip -dc "$doc/changelog.Debian.gz" | head -n 1 | grep -q "^strata (${version}-1) " &&
    pass "changelog.Debian.gz starts with ${version}-1" || fail "changelog.Debian.gz does not start with ${version}-1"
gzip -dc "$doc/THIRD-PARTY-NOTICES.txt.gz" >"$work/deb-notice"
same_text packaging/THIRD-PARTY-NOTICES.txt "$work/deb-notice" && pass "the package carries the notice" ||
    fail "the package's THIRD-PARTY-NOTICES.txt.gz is not the notice"
gzip -dc "$unpacked/usr/share/man/man6/strata.6.gz" >"$work/strata.6"
sh tests/install/check-manpage.sh "$work/strata.6" "$version" &&
    pass "the package's manual page names $version and renders cleanly" || fail "the package's manual page"
try_in_terminal "the Debian package" "$game"

echo "== the Debian package installed and removed in a throwaway Debian root"
./scripts/test-deb-install.sh "$deb" "$work/debian-root" && pass "installed, run and purged, leaving nothing behind" ||
    fail "the install test in a Debian root (above)"

echo "== the Windows zip"
zip=$dist/$name-windows-x86.zip
found=$(unzip -Z1 "$zip" | tr '\n' ' ')
expected="$name/ $name/LICENSE.txt $name/README.txt $name/THIRD-PARTY-NOTICES.txt $name/strata.exe "
[ "$found" = "$expected" ] && pass "the zip holds $name/ with strata.exe, README.txt, the licence and notice" ||
    fail "the zip holds: $found"
mkdir -p "$work/zip"
unzip -q "$zip" -d "$work/zip"
exe=$work/zip/$name/strata.exe
case $(file -b "$exe") in
    "PE32 executable (console) Intel 80386"*) pass "strata.exe is a 32-bit console program" ;;
    *) fail "strata.exe is: $(file -b "$exe")" ;;
esac
# Only DLLs every Windows has: the program brings none of its own.
imports=$(i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')
foreign=$(printf '%s\n' $imports | grep -viE '^(kernel32|msvcrt|user32|advapi32|gdi32|shell32|ole32|ws2_32|ntdll)\.dll$' || true)
[ -n "$imports" ] && [ -z "$foreign" ] && pass "strata.exe imports only Windows' own DLLs: $imports" ||
    fail "strata.exe imports $imports"
resource=$(i686-w64-mingw32-windres -i "$exe" -O rc 2>&1 || true)
major=${version%%.*}; rest=${version#*.}; minor=${rest%%.*}; patch=${rest#*.}
missing=""
for line in "FILEVERSION $major, $minor, $patch, 0" "VALUE \"ProductName\", \"Strata\"" \
            "VALUE \"ProductVersion\", \"$version\"" "VALUE \"FileVersion\", \"$version\"" \
            "VALUE \"LegalCopyright\", \"Copyright (c) 2026 The Strata authors. MIT licence"; do
    printf '%s\n' "$resource" | grep -qF "$line" || missing="$missing [$line]"
done
[ -z "$missing" ] && pass "strata.exe has its version resource: Strata $version, MIT licence" ||
    fail "strata.exe's version resource lacks$missing: $resource"
readme=$work/zip/$name/README.txt
if [ "$(grep -c "$(printf '\r')\$" "$readme")" = "$(wc -l <"$readme")" ] && grep -q 'strata\.exe' "$readme"; then
    pass "README.txt has Windows line ends and tells how to start strata.exe"
else
    fail "README.txt lacks Windows line ends or the way to start strata.exe"
fi
licence_and_notice "the zip" "$work/zip/$name/LICENSE.txt" "$work/zip/$name/THIRD-PARTY-NOTICES.txt"

page=$dist/$name-web.html
echo "== the web page"
charset='<meta charset="utf-8">'
if [ -f "$page" ]; then
    # A browser looks for the character set in the first 1,024 bytes; past
    # them it guesses, warns, and may parse the page again.
    offset=$(grep -bo -m 1 "$charset" "$page" | head -n 1 | cut -d: -f1)
    if [ -n "$offset" ] && [ $((offset + ${#charset})) -le 1024 ]; then
        pass "the page declares its character set at byte $offset, within the first 1,024"
    else
        fail "the page's $charset is not within its first 1,024 bytes (at byte ${offset:-none})"
    fi
    # Right after that line, a comment with the licence and the notice, and
    # around it the very page the release's page build made.
    awk -v charset="$charset" '
        state == 0 { print; if ($0 == charset) state = 1; next }
        state == 1 { if ($0 != "<!--") { state = 3; print; next } state = 2; next }
        state == 2 { if ($0 == "-->") state = 3; next }
        { print }' "$page" >"$work/page-without-notice"
    awk -v charset="$charset" '
        state == 0 { if ($0 == charset) state = 1; next }
        state == 1 { if ($0 == "<!--") state = 2; else exit; next }
        state == 2 { if ($0 == "-->") exit; print }' "$page" >"$work/page-notice"
    { cat LICENSE; printf '\n\n'; cat packaging/THIRD-PARTY-NOTICES.txt; } >"$work/page-notice-expected"
    cmp -s "$work/page-notice" "$work/page-notice-expected" &&
        pass "the comment after it holds the licence and the notice" ||
        fail "the page has no comment with the licence and the notice right after $charset"
    if cmp -s "$work/page-without-notice" "$first/build/dist/web/strata.html"; then
        pass "around the comment, the page is the one the release's page build made"
    else
        fail "around the comment, the page is not $first/build/dist/web/strata.html"
    fi
else
    fail "no $name-web.html in dist/"
fi

echo "== the web app zip"
appzip=$dist/$name-web-app.zip
app=$name-web-app
found=$(unzip -Z1 "$appzip" | tr '\n' ' ')
expected="$app/ $app/LICENSE.txt $app/THIRD-PARTY-NOTICES.txt $app/icon-192.png $app/icon-512.png \
$app/icon-maskable-512.png $app/index.html $app/manifest.webmanifest $app/service-worker.js "
[ "$found" = "$expected" ] &&
    pass "the zip holds $app/ with the page, its manifest, worker and icons, the licence and notice" ||
    fail "the web app zip holds: $found"
mkdir -p "$work/web-app"
unzip -q "$appzip" -d "$work/web-app"
# The very folder the release's page build wrote beside its page.
built=$first/build/dist/web/app
if (cd "$work/web-app/$app" && for file in index.html manifest.webmanifest service-worker.js icon-*.png; do
    cmp -s "$file" "$built/$file" || exit 1
done); then
    pass "its files are those the page build wrote"
else
    fail "the web app zip's files are not those of $built"
fi
for icon in 192:icon-192.png 512:icon-512.png 512:icon-maskable-512.png; do
    side=${icon%%:*}
    case $(file -b "$work/web-app/$app/${icon#*:}") in
        "PNG image data, $side x $side,"*) pass "${icon#*:} is a $side x $side PNG" ;;
        *) fail "${icon#*:} is: $(file -b "$work/web-app/$app/${icon#*:}")" ;;
    esac
done
licence_and_notice "the web app zip" "$work/web-app/$app/LICENSE.txt" "$work/web-app/$app/THIRD-PARTY-NOTICES.txt"

echo "== test-dist took $(($(date +%s) - started)) s"
if [ "$failures" -ne 0 ]; then
    echo "test-dist: $failures check(s) failed" >&2
    exit 1
fi
echo "test-dist: every check passed"
