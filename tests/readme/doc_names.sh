#!/bin/sh
# Keeps docs/new-engineer.md true to the tree: every file or folder it names
# in backticks exists (a * stands for any characters), and every name of
# code it gives in backticks (an identifier, or Class::member) is still
# spelled somewhere in the sources. Also every transcript case that the
# README's table of stops names (its Test column) exists.
#
#   doc_names.sh SOURCE_DIR
set -u
cd "$1" || exit 1
page=docs/new-engineer.md
sources="PCIEXP TOOLS COMMANDS PCI OS platform sim app tests bench fuzz"
failed=0
tokens=$(grep -o '`[^`]*`' "$page" | tr -d '`' | sort -u)
for t in $tokens; do
  case $t in
    */* | *.cpp | *.h | *.md)
      # shellcheck disable=SC2086
      set -- $t
      [ -e "$1" ] || { echo "$page: no such file or folder: $t"; failed=$((failed + 1)); } ;;
    *[!A-Za-z0-9_:]* | [0-9]* | -*) ;;  # options, values, text: not names of code
    *)
      name=${t##*::}
      # shellcheck disable=SC2086
      grep -rqw -- "$name" $sources 2>/dev/null ||
        { echo "$page: no code spells $t"; failed=$((failed + 1)); } ;;
  esac
done
cases=$(awk '/^## Every stop, on demand/ { on = 1; next } /^## / { on = 0 }
  on && /^\| / && !/^\| Result/ { n = split($0, cell, "|"); print cell[n - 1] }' README.md |
  grep -o '`[^`]*`' | tr -d '`')
for c in $cases; do
  [ -f "tests/transcripts/cases/$c.sh" ] ||
    { echo "README: the table of stops names $c, which is no transcript case"; failed=$((failed + 1)); }
done
[ -n "$cases" ] || { echo "README: no table of stops found"; failed=$((failed + 1)); }
[ "$failed" -eq 0 ] && echo "every name on $page and every case of the stops table is in the tree"
[ "$failed" -eq 0 ]
