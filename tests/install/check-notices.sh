#!/bin/sh
# Each section of the third-party notice against the part the release really
# links in: the compilers name the library files they link, dpkg names the
# package each came from, and that package's own copyright file must stand in
# the section word for word; xterm.js's licence is the LICENSE of the copy the
# page inlines. A toolchain or npm package updated without a new notice fails.
# Usage: check-notices.sh NOTICE XTERM_PACKAGE_DIR
# Lists every section that fails, then exits 1 if any did.
set -eu

[ $# -eq 2 ] || { echo "usage: check-notices.sh NOTICE XTERM_PACKAGE_DIR" >&2; exit 2; }
notice=$1
xterm=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
bad() {
    echo "check-notices: $*" >&2
    failures=$((failures + 1))
}

# The text under a section's title, between the rules that frame the title
# and the next rule.
section() {  # first line of the title
    awk -v title="$1" '
        /^=+$/ && length($0) > 40 { rules++; if (state == 2) exit; if (state == 1 && rules == 2) state = 2; next }
        state == 0 && $0 == title { state = 1; rules = 1; next }
        state == 2 { print }' "$notice"
}

# Whether the second file stands, line for line and unbroken, in the first.
holds() {  # haystack file, needle file
    awk 'NR == FNR { hay = hay $0 "\n"; next } { needle = needle $0 "\n" }
         END { exit !(length(needle) > 0 && index(hay, needle) > 0) }' "$1" "$2"
}

# The copyright file of the Debian package that holds a file the build links.
copyright_of() {  # file
    file=$(realpath "$1")
    package=$(dpkg -S "$file" 2>/dev/null | head -n 1 | cut -d: -f1)
    [ -n "$package" ] || { echo "/nonexistent/no-package-holds$file"; return; }
    echo "/usr/share/doc/$package/copyright"
}

check_whole() {  # title, source file: the section holds the whole file
    section "$1" >"$scratch/section"
    if [ ! -r "$2" ]; then
        bad "'$1': the part's licence file $2 is missing"
    elif ! holds "$scratch/section" "$2"; then
        bad "'$1' does not hold $2 word for word"
    fi
}

check_excerpt() {  # title, source file, sed range: the section holds that range of the file
    section "$1" >"$scratch/section"
    sed -n "$3" "$2" >"$scratch/excerpt" 2>/dev/null || true
    if [ ! -s "$scratch/excerpt" ]; then
        bad "'$1': nothing in $2 matches $3"
    elif ! holds "$scratch/section" "$scratch/excerpt"; then
        bad "'$1' does not hold $3 of $2 word for word"
    fi
}

# Machine-readable copyright files are quoted stanza by stanza: every stanza
# of the section must be one of the source's.
check_stanzas() {  # title, source file
    section "$1" >"$scratch/section"
    [ -s "$scratch/section" ] || { bad "no section '$1'"; return; }
    awk -v dir="$scratch" 'BEGIN { RS = "" } { n++; print > (dir "/stanza." n) }' "$scratch/section"
    for stanza in "$scratch"/stanza.*; do
        holds "$2" "$stanza" || bad "'$1' has a stanza that $2 lacks: $(head -n 2 "$stanza" | tr '\n' ' ')"
        rm -f "$stanza"
    done
}

gcc_exception='/^GCC RUNTIME LIBRARY EXCEPTION$/,/^requirements of the license of GCC\.$/p'
native=g++
mingw=i686-w64-mingw32-g++-posix

title="GCC runtime libraries: libstdc++ and libgcc"
for file in $($native -print-file-name=libstdc++.a) $($native -print-libgcc-file-name) \
            $($mingw -print-file-name=libstdc++.a) $($mingw -print-libgcc-file-name); do
    check_excerpt "$title" "$(copyright_of "$file")" "$gcc_exception"
done
check_whole "The GNU C Library (glibc)" "$(copyright_of "$(gcc -print-file-name=libc.a)")"
for file in $($mingw -print-file-name=libmingwex.a) $($mingw -print-file-name=libwinpthread.a); do
    check_stanzas "MinGW-w64: its C runtime and winpthreads" "$(copyright_of "$file")"
done
check_stanzas "Emscripten: its JavaScript runtime, and musl, libc++, libc++abi and compiler-rt" \
    "$(copyright_of "$(command -v emcc)")"

xterm_version=$(sed -n 's/^[[:space:]]*"version": "\([^"]*\)".*/\1/p' "$xterm/package.json" | head -n 1)
if ! grep -qx "xterm.js $xterm_version" "$notice"; then
    bad "no section for xterm.js $xterm_version, the version the page inlines"
fi
check_whole "xterm.js $xterm_version" "$xterm/LICENSE"

check_whole "GNU General Public License, version 3" /usr/share/common-licenses/GPL-3
check_whole "GNU Lesser General Public License, version 2.1" /usr/share/common-licenses/LGPL-2.1

[ "$failures" -eq 0 ]
