#!/bin/sh
# Builds every release package into dist/, reproducibly to the byte: the static
# Linux program in a tarball, the Debian package, the 32-bit Windows zip, the
# one-page browser build, the same page as an app for a server, and SHA256SUMS
# over them.
#
# The same commit gives the same bytes in any folder at any time: every time
# stamp is SOURCE_DATE_EPOCH (the last commit's time unless set), build paths
# are mapped away, archive members are sorted with a fixed owner, mode and
# time, and nothing records the build's host, user or locale.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

# The packaging below runs in an emptied environment: whatever the caller's
# shell holds (compilers and flags, options that tar, zip and gzip read,
# Debian's flag overrides, Emscripten's extra flags, a HOME with its own
# configuration) cannot reach the bytes. Here, before it, only what needs the
# caller's machine: installing what is missing and reading the commit's time.
if [ "${1:-}" != --packaging ]; then
    ./scripts/install-test-deps.sh --dist
    ./scripts/install-web-deps.sh
    if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
        SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || {
            echo "dist: not a git checkout: set SOURCE_DATE_EPOCH to the release's time (seconds since 1970)" >&2
            exit 1
        }
    fi
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    status=0
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$home" LC_ALL=C TZ=UTC \
        SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" JOBS="${JOBS:-$(nproc 2>/dev/null || echo 2)}" \
        STRATA_MAINTAINER="${STRATA_MAINTAINER:-The Strata authors <strata@example.org>}" \
        sh "$root/scripts/dist.sh" --packaging || status=$?
    exit "$status"
fi
umask 022

work=build/dist
stage=$work/stage
out=dist
rm -rf "$stage" "$out"
mkdir -p "$stage" "$out"

# Sources and build folders alike sit under $root, so one map turns every
# path the compiler records (debug info, __FILE__) into a relative one.
prefix_map="-ffile-prefix-map=$root=."

# CMake reads the flags from the environment on a folder's first configure
# only; a later run with other flags would keep the old ones, so a build
# folder starts afresh whenever they change.
fresh_unless_same() {  # folder, what the build is made with
    if [ "$(cat "$1/dist-flags" 2>/dev/null || true)" != "$2" ]; then
        rm -rf "$1"
        mkdir -p "$1"
        printf '%s' "$2" >"$1/dist-flags"
    fi
}

# Builds only the game.
build_game() {  # folder, then cmake options
    folder=$1
    shift
    fresh_unless_same "$folder" "CXXFLAGS=${CXXFLAGS:-} LDFLAGS=${LDFLAGS:-} $*"
    cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$folder" --target strata -j "$JOBS"
}

# Every file and folder under a staging root: modes that do not depend on the
# umask of whoever cloned, and the release's time.
normalise() {  # folder
    find "$1" -type d -exec chmod 0755 {} +
    find "$1" -type f -exec chmod go-w,a+r {} +
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

crlf() {  # source, destination: Windows line ends for Notepad and friends
    sed 's/\r*$/\r/' "$1" >"$2"
}

echo "== the Linux program, linked statically"
CXXFLAGS="$prefix_map" LDFLAGS="-static" build_game "$work/linux-static"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$work/linux-static/CMakeCache.txt")
[ -n "$version" ] || { echo "dist: no project version in CMake's cache" >&2; exit 1; }
echo "   version $version, dated $(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC')"

name=strata-$version
tree=$stage/linux/$name
mkdir -p "$tree/bin" "$tree/share/man/man6"
strip --strip-all -o "$tree/bin/strata" "$work/linux-static/strata"
cp "$work/linux-static/strata.6" "$tree/share/man/man6/strata.6"
# The ssh host kit, laid out as an install lays it out: it finds its files
# and the game from where it is.
mkdir -p "$tree/share/man/man8" "$tree/share/strata/ssh"
cp packaging/ssh/strata-ssh-host "$tree/bin/"
cp "$work/linux-static/strata-ssh-host.8" "$tree/share/man/man8/"
cp packaging/ssh/sshd_config.in packaging/ssh/limits.conf.in packaging/ssh/pam.in packaging/ssh/nftables.nft.in \
    packaging/ssh/strata-ssh@.service.in \
    packaging/ssh/strata-ssh.slice packaging/ssh/strata-ssh-play packaging/ssh/strata-ssh-connection \
    "$tree/share/strata/ssh/"
cp README.md LICENSE "$tree/"
# The pictures the README shows: every one it links, so a new picture cannot
# be left out.
mkdir -p "$tree/docs"
grep -o '](docs/[^)]*)' README.md | sed 's/^](//; s/)$//' | LC_ALL=C sort -u | while read -r picture; do
    cp "$picture" "$tree/docs/"
done
cp packaging/THIRD-PARTY-NOTICES.txt "$tree/"
normalise "$stage/linux"
tar -C "$stage/linux" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
    --format=gnu -cf - "$name" | gzip -9n >"$out/$name-linux-x86_64.tar.gz"

echo "== the Debian package"
# Linked as Debian links its own programs: its hardening flags, dynamically.
# dpkg-buildflags maps the current folder away itself (fixfilepath).
DEB_BUILD_MAINT_OPTIONS=hardening=+all
export DEB_BUILD_MAINT_OPTIONS
deb_cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
deb_ldflags=$(dpkg-buildflags --get LDFLAGS)
CXXFLAGS="$deb_cxxflags" LDFLAGS="$deb_ldflags" build_game "$work/deb" -DCMAKE_INSTALL_BINDIR=games
# Staged as debhelper would: debian/ holds the control files, debian/strata the tree.
debian=$stage/debian
package=$debian/debian/strata
mkdir -p "$package"
DESTDIR="$root/$package" cmake --install "$work/deb" --prefix /usr >/dev/null
strip --remove-section=.comment --remove-section=.note "$package/usr/games/strata"
gzip -9n "$package/usr/share/man/man6/strata.6" "$package/usr/share/man/man8/strata-ssh-host.8"
doc=$package/usr/share/doc/strata
mkdir -p "$doc"
cp packaging/debian/copyright "$doc/copyright"
gzip -9n <CHANGELOG.md >"$doc/changelog.gz"
gzip -9n <packaging/THIRD-PARTY-NOTICES.txt >"$doc/THIRD-PARTY-NOTICES.txt.gz"
mkdir -p "$package/usr/share/lintian/overrides"
cp packaging/debian/lintian-overrides "$package/usr/share/lintian/overrides/strata"
# The package's own changelog entry, dated with the release.
maintainer=${STRATA_MAINTAINER:-"The Strata authors <strata@example.org>"}
{
    printf 'strata (%s-1) unstable; urgency=medium\n\n' "$version"
    printf '  * Strata %s: see /usr/share/doc/strata/changelog.gz.\n\n' "$version"
    printf ' -- %s  %s\n' "$maintainer" "$(date -u -R -d "@$SOURCE_DATE_EPOCH")"
} >"$debian/debian/changelog"
gzip -9n <"$debian/debian/changelog" >"$doc/changelog.Debian.gz"
sed "s|@MAINTAINER@|$maintainer|" packaging/debian/control >"$debian/debian/control"
mkdir -p "$package/DEBIAN"  # where dpkg-shlibdeps looks for the package's root
# dpkg-shlibdeps reads the libraries the program loads and names the packages
# (and lowest versions) that provide them.
(cd "$debian" && dpkg-shlibdeps -Tdebian/substvars debian/strata/usr/games/strata)
normalise "$package"
(cd "$package" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$package/DEBIAN/md5sums"
(cd "$debian" && dpkg-gencontrol -pstrata -Pdebian/strata -Tdebian/substvars)
chmod 0644 "$package/DEBIAN/control" "$package/DEBIAN/md5sums"
normalise "$package"
dpkg-deb --root-owner-group -Zxz --build "$package" "$out/strata_${version}-1_amd64.deb" >/dev/null

echo "== the 32-bit Windows program"
# The PE header keeps a link time unless told not to.
CXXFLAGS="$prefix_map" LDFLAGS="-Wl,--no-insert-timestamp" \
    build_game "$work/windows" --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
tree=$stage/windows/$name
mkdir -p "$tree"
i686-w64-mingw32-strip --strip-all -o "$tree/strata.exe" "$work/windows/strata.exe"
sed "s/@VERSION@/$version/g" packaging/windows/README.txt >"$stage/windows/README.txt"
crlf "$stage/windows/README.txt" "$tree/README.txt"
rm "$stage/windows/README.txt"
crlf LICENSE "$tree/LICENSE.txt"
crlf packaging/THIRD-PARTY-NOTICES.txt "$tree/THIRD-PARTY-NOTICES.txt"
normalise "$stage/windows"
chmod 0755 "$tree/strata.exe"
# -X: no extra fields (they would carry owners and the access time); names
# in sorted order from standard input, folders included.
zipfile="$root/$out/$name-windows-x86.zip"
(cd "$stage/windows" && find "$name" | LC_ALL=C sort | zip -q -X -9 "$zipfile" -@)

echo "== the browser page"
# In a folder of the release's own: the one make web and make test-web use
# keeps whatever flags its first configure had. The page is $web/strata.html.
web=$work/web
fresh_unless_same "$web-build" "CXXFLAGS=$prefix_map CFLAGS=$prefix_map"
CXXFLAGS="$prefix_map" CFLAGS="$prefix_map" ./scripts/build-web.sh --no-deps "$web"
# One file has nowhere else to carry the licence and the notice: they go in a
# comment right after the character set, which a browser wants within the
# page's first 1,024 bytes.
for text in LICENSE packaging/THIRD-PARTY-NOTICES.txt; do
    if grep -qE -- '<!--|-->|--!>' "$text"; then
        echo "dist: $text holds what would end an HTML comment early" >&2
        exit 1
    fi
done
charset='<meta charset="utf-8">'
line=$(grep -nx -m 1 "$charset" "$web/strata.html" | cut -d: -f1)
offset=$(grep -bx -m 1 "$charset" "$web/strata.html" | cut -d: -f1)
if [ -z "$line" ] || [ $((offset + ${#charset})) -gt 1024 ]; then
    echo "dist: $web/strata.html has no line $charset within its first 1,024 bytes" >&2
    exit 1
fi
{
    head -n "$line" "$web/strata.html"
    printf '<!--\n'
    cat LICENSE
    printf '\n\n'
    cat packaging/THIRD-PARTY-NOTICES.txt
    printf -- '-->\n'
    tail -n +"$((line + 1))" "$web/strata.html"
} >"$out/$name-web.html"

echo "== the browser page as an app, for a server"
# The folder the page's build wrote beside the release page, with the licence
# and the notice as files, zipped as the Windows program is.
app=$web/app
tree=$stage/web-app/$name-web-app
mkdir -p "$tree"
cp "$app"/* "$tree/"
cp LICENSE "$tree/LICENSE.txt"
cp packaging/THIRD-PARTY-NOTICES.txt "$tree/THIRD-PARTY-NOTICES.txt"
normalise "$stage/web-app"
zipfile="$root/$out/$name-web-app.zip"
(cd "$stage/web-app" && find "$name-web-app" | LC_ALL=C sort | zip -q -X -9 "$zipfile" -@)

(cd "$out" && LC_ALL=C ls | grep -v '^SHA256SUMS$' | xargs sha256sum >SHA256SUMS)
normalise "$out"
echo "== $out/:"
(cd "$out" && ls -l --time-style=+ | tail -n +2 | awk '{ printf "   %10s  %s\n", $5, $NF }')
