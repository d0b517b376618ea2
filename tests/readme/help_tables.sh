#!/bin/sh
# Holds the README's tables of options and keys against `vyxdiag --help`:
# every option, every key of --target and --controller, and every fault kind
# and command that the help lists has its row (or its word in the fault row),
# and every option and key the README's Options section names is one the
# program knows.
#
#   help_tables.sh VYXDIAG SOURCE_DIR
set -u

bin=$1
readme=$2/README.md
help=$("$bin" --help) || { echo "vyxdiag --help failed"; exit 1; }
rows=$(grep '^|' "$readme")
failed=0
missing() {
  echo "README: $1"
  failed=$((failed + 1))
}

# Options: "  --name" or "  -x, --name" at the start of a help line.
help_options=$(printf '%s\n' "$help" | sed -n 's/^  *\(-[A-Za-z], \)\{0,1\}\(--[a-z][a-z-]*\).*/\2/p')
for o in $help_options; do
  printf '%s\n' "$rows" | grep -qF "\`$o" || missing "no row for option $o"
done

# Keys: two spaces, then the key, in the "Keys of" parts of the help.
help_keys=$(printf '%s\n' "$help" |
  awk '/^Keys of/ { keys = 1; next } /^[^ ]/ { keys = 0 }
       keys && /^  [a-z]/ { sub(/^  /, ""); sub(/[=\[ ].*/, ""); print }')
for k in $help_keys; do
  printf '%s\n' "$rows" | grep -q "\`$k[=[\`]" || missing "no row for key $k"
done

# Fault kinds and the commands they can be limited to.
fault_row=$(printf '%s\n' "$rows" | grep -F '`fault=')
words=$(printf '%s\n' "$help" |
  awk '/^  fault=/ { on = 1 } on && (/^  [a-z]/ && !/^  fault=/ || !/^ /) { on = 0 } on' |
  sed 's/^  fault=KIND\[:CMD\]//; s/KIND://; s/CMD://; s/(default: every command)//')
for w in $words; do
  printf '%s\n' "$fault_row" | grep -qF "\`$w\`" || missing "fault row lacks $w"
done

# The other way: what the Options section's tables name, the help knows. Each
# table is told by its header: Option, Key or Fault.
named=$(awk '
  /^## / { in_options = ($0 == "## Options") }
  !in_options { next }
  /^\|/ && !table { table = 1; header = $0; sub(/^\| */, "", header); sub(/ .*/, "", header); next }
  !/^\|/ { table = 0; next }
  /^\|---/ { next }
  {
    row = $0
    gsub(/\\\|/, "", row)
    split(row, cell, "|")
    first = cell[2]
    while (match(first, /`[^`]*`/)) {
      print header "\t" substr(first, RSTART + 1, RLENGTH - 2)
      first = substr(first, RSTART + RLENGTH)
    }
  }' "$readme")
tab=$(printf '\t')
while IFS="$tab" read -r table n; do
  name=${n%%[=[ ]*}
  case $table in
    Option) printf '%s\n' $help_options -h -V | grep -qxF -- "$name" ||
              missing "option $name is not in --help" ;;
    Key) printf '%s\n' $help_keys | grep -qxF -- "$name" || missing "key $name is not in --help" ;;
    Fault) printf '%s\n' $words | grep -qxF -- "$name" || missing "fault $name is not in --help" ;;
  esac
done <<END
$named
END

[ "$failed" -eq 0 ] && echo "README tables match --help"
[ "$failed" -eq 0 ]
