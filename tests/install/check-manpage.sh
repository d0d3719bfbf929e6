#!/bin/sh
# Fails unless a manual page renders as man(1) would show it without a single
# groff warning, passes mandoc's lint without a warning either, keeps every
# section a reader looks for, and names the version and date it documents.
# Usage: check-manpage.sh PAGE VERSION
set -eu

fail() {
    echo "check-manpage: $*" >&2
    exit 1
}

[ $# -eq 2 ] || fail "usage: check-manpage.sh PAGE VERSION"
page=$1
version=$2
[ -s "$page" ] || fail "no page at $page"
command -v groff >/dev/null 2>&1 || fail "needs groff (Debian package groff-base)"
command -v mandoc >/dev/null 2>&1 || fail "needs mandoc (Debian package mandoc)"

# -ww turns on every warning; groff's exit status alone misses most of them,
# so any word on standard error is a failure.
if ! warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1); then
    printf '%s\n' "$warnings" >&2
    fail "groff could not render $page"
fi
if [ -n "$warnings" ]; then
    printf '%s\n' "$warnings" >&2
    fail "groff warns about $page (above)"
fi

# groff lets a stray .RE or an .RS left open pass; mandoc's lint names them,
# and whatever else other man(1) implementations would trip over.
status=0
warnings=$(mandoc -T lint -W warning "$page" 2>&1) || status=$?
if [ "$status" -ne 0 ] || [ -n "$warnings" ]; then
    printf '%s\n' "$warnings" >&2
    fail "mandoc -T lint warns about $page (above)"
fi
# An indent opened in one section and closed in the next passes both: every
# .RS is closed by its .RE within its own section.
unbalanced=$(awk '
    /^\.(SH|SS)([ \t]|$)/ { if (depth != 0) { print FILENAME ":" opened ": .RS not closed before line " NR }; depth = 0 }
    /^\.RS([ \t]|$)/ { if (depth == 0) opened = NR; depth++ }
    /^\.RE([ \t]|$)/ { if (depth == 0) print FILENAME ":" NR ": .RE without its .RS"; else depth-- }
    END { if (depth != 0) print FILENAME ":" opened ": .RS never closed" }
' "$page")
if [ -n "$unbalanced" ]; then
    printf '%s\n' "$unbalanced" >&2
    fail "$page nests .RS and .RE wrongly (above)"
fi

for section in NAME SYNOPSIS DESCRIPTION KEYS "THE SCREEN" TERMINAL ENVIRONMENT "EXIT STATUS"; do
    grep -Eq "^\.SH \"?$section\"?\$" "$page" || fail "$page has no $section section"
done

# whatis and apropos read the line after NAME as "name \- summary".
name_line=$(sed -n '/^\.SH NAME$/{n;p;q;}' "$page")
case $name_line in
    'strata \- '?*) ;;
    *) fail "the NAME line should read 'strata \\- summary', not '$name_line'" ;;
esac

# The build fills in the version; a misspelt placeholder comes out empty.
title=$(grep -m1 '^\.TH ' "$page" || true)
case $title in
    *"\"Strata $version\""*) ;;
    *) fail "the title line should name \"Strata $version\", not: $title" ;;
esac
case $title in
    '.TH STRATA 6 '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9]' '*) ;;
    *) fail "the title line should give the page's date as YYYY-MM-DD after the section, not: $title" ;;
esac
if grep -n '@[A-Za-z_]*@' "$page" >&2; then
    fail "$page still holds a placeholder (above)"
fi
