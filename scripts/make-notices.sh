#!/bin/sh
# Writes packaging/THIRD-PARTY-NOTICES.txt: what each release package carries
# from others, each licence from the file that comes with the part itself:
# the copyright file of the Debian package the build links it from, and for
# xterm.js and its WebGL renderer the LICENSE of each npm package the page
# inlines. Kept in the repository so that a release build never depends on
# which documentation the building machine has; run again after the
# toolchain's packages or the page's lock file change, and commit the result
# (make test-dist fails until then).
set -eu
cd "$(dirname "$0")/.."
out=packaging/THIRD-PARTY-NOTICES.txt

for file in /usr/share/doc/gcc-12-base/copyright /usr/share/doc/gcc-mingw-w64-base/copyright \
            /usr/share/doc/libc6-dev/copyright /usr/share/doc/mingw-w64-i686-dev/copyright \
            /usr/share/doc/emscripten/copyright \
            /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/LGPL-2.1; do
    [ -r "$file" ] || { echo "make-notices: $file is missing (scripts/install-test-deps.sh --dist installs it)" >&2; exit 1; }
done

# xterm.js as the page inlines it: the npm package the lock file pins.
./scripts/install-web-deps.sh >/dev/null
xterm=web/node_modules/@xterm/xterm
xterm_version=$(node -p "require('./$xterm/package.json').version")
webgl=web/node_modules/@xterm/addon-webgl
webgl_version=$(node -p "require('./$webgl/package.json').version")

# The stanzas of a machine-readable copyright file whose Files lines match the
# pattern, then the stand-alone License stanzas they name.
dep5_stanzas() {  # file, awk pattern over the Files field
    awk -v pattern="$2" '
        BEGIN { RS = ""; ORS = "\n\n" }
        NR == FNR {
            if ($0 ~ /^Files:/) {
                files = $0; sub(/\nCopyright:.*/, "", files)
                if (files ~ pattern) {
                    print
                    if (match($0, /\nLicense: [^\n]*/)) {
                        n = split(substr($0, RSTART + 10, RLENGTH - 10), names, / and | or /)
                        for (i = 1; i <= n; i++) wanted[names[i]] = 1
                    }
                }
            }
            next
        }
        $0 ~ /^License:/ {
            name = $0; sub(/^License: /, "", name); sub(/\n.*/, "", name)
            if (name in wanted) print
        }' "$1" "$1"
}

rule() {
    printf '\n\n==============================================================================\n%s\n==============================================================================\n\n' "$1"
}

{
    sed -e "s|@XTERM_VERSION@|$xterm_version|" -e "s|@WEBGL_VERSION@|$webgl_version|" <<'HEAD'
Strata: third-party notices

Strata itself is under the MIT licence (LICENSE). Each release package
carries, besides Strata's own code, the parts of other projects listed here;
their licences follow, each from the file that comes with the part: the
copyright file of the Debian package it is linked from, and xterm.js's own
LICENSE.

  strata-*-linux-x86_64.tar.gz  (bin/strata, linked statically)
      the GNU C++ library (libstdc++) and the GCC support library (libgcc),
          under the GPL version 3 with the GCC Runtime Library Exception;
      the GNU C Library (glibc), under the LGPL version 2.1 and the other
          terms its copyright file lists. Strata's complete source is
          public, so the program can be relinked against a changed glibc.
  strata_*_amd64.deb  (/usr/games/strata, linked dynamically)
      only what GCC places in every program it compiles (start-up code
          and helpers of libgcc and libstdc++), under the GPL version 3 with
          the GCC Runtime Library Exception.
  strata-*-windows-x86.zip  (strata.exe, linked statically)
      the MinGW-w64 C runtime and its winpthreads library;
      MinGW-w64's GCC 12 C++ library (libstdc++) and support library
          (libgcc), under the GPL version 3 with the GCC Runtime Library
          Exception.
  strata-*-web.html
      xterm.js @XTERM_VERSION@ and its WebGL renderer (@xterm/addon-webgl
          @WEBGL_VERSION@), under the MIT (Expat) licence;
      Emscripten's JavaScript runtime, under the MIT (Expat) or the
          University of Illinois/NCSA licence, and what it compiles into
          the page's WebAssembly: the musl C library (MIT), the LLVM C++
          library libc++ with libc++abi, and LLVM's compiler-rt, under the
          Apache licence 2.0 with LLVM exception.
HEAD

    rule "GCC runtime libraries: libstdc++ and libgcc
(from /usr/share/doc/gcc-12-base/copyright; gcc-mingw-w64-base's says the same)"
    sed -n '/^GCC is Copyright/,/^ - libvtv$/p' /usr/share/doc/gcc-12-base/copyright
    echo
    sed -n '/^GCC RUNTIME LIBRARY EXCEPTION$/,/^requirements of the license of GCC\.$/p' /usr/share/doc/gcc-12-base/copyright

    rule "The GNU C Library (glibc)
(from /usr/share/doc/libc6-dev/copyright)"
    cat /usr/share/doc/libc6-dev/copyright

    rule "MinGW-w64: its C runtime and winpthreads
(the stanzas for them from /usr/share/doc/mingw-w64-i686-dev/copyright)"
    dep5_stanzas /usr/share/doc/mingw-w64-i686-dev/copyright \
        '^Files: \\*$|mingw-w64-crt/|winpthreads/(src|include)|winpthreads/\\*'

    rule "xterm.js $xterm_version
(from $xterm/LICENSE: the npm package the page inlines)"
    cat "$xterm/LICENSE"

    rule "xterm.js's WebGL renderer, @xterm/addon-webgl $webgl_version
(from $webgl/LICENSE: the npm package the page inlines)"
    cat "$webgl/LICENSE"

    rule "Emscripten: its JavaScript runtime, and musl, libc++, libc++abi and compiler-rt
(the stanzas for them from /usr/share/doc/emscripten/copyright)"
    dep5_stanzas /usr/share/doc/emscripten/copyright \
        '^Files:\n \\*$|system/lib/(libc/musl|libcxx|libcxxabi|compiler-rt)/\\*'

    rule "GNU General Public License, version 3
(/usr/share/common-licenses/GPL-3)"
    cat /usr/share/common-licenses/GPL-3

    rule "GNU Lesser General Public License, version 2.1
(/usr/share/common-licenses/LGPL-2.1)"
    cat /usr/share/common-licenses/LGPL-2.1
} > "$out"
echo "wrote $out"
