#!/bin/sh
# Holds the README's tables of options and keys against `vyxdiag --help`:
# every option, every key of --target and --controller, and every fault kind
# and command that the help lists for each has its row (or its word in that
# fault row), and every option, key and fault that the README's Options
# section names is one the program knows.
#
#   help_tables.sh VYXDIAG SOURCE_DIR
set -u

bin=$1
readme=$2/README.md
help=$("$bin" --help) || { echo "vyxdiag --help failed"; exit 1; }
tab=$(printf '\t')
failed=0
missing() {
  echo "README: $1"
  failed=$((failed + 1))
}

# From the help, one record a line: "option - NAME", "key WHOSE NAME" and
# "fault WHOSE WORD" (WHOSE: target or controller; a fault word is a KIND or
# a CMD that its fault= entry lists; an entry spans lines, so it is
# collected whole).
help_names=$(printf '%s\n' "$help" | awk -v OFS="$tab" '
  function flush(   text, kinds, cmds, n, w, i) {
    if (entry == "") return
    kinds = entry; sub(/.*KIND:/, "", kinds); sub(/CMD:.*/, "", kinds)
    cmds = ""
    if (entry ~ /CMD:/) { cmds = entry; sub(/.*CMD:/, "", cmds); sub(/\(.*/, "", cmds) }
    text = kinds " " cmds
    gsub(/[.;,]/, " ", text)
    n = split(text, w, " ")
    for (i = 1; i <= n; i++) if (w[i] ~ /^[a-z][a-z0-9-]*$/) print "fault", entry_whose, w[i]
    entry = ""
  }
  /^Keys of --target/ { flush(); whose = "target"; next }
  /^Keys of --controller/ { flush(); whose = "controller"; next }
  /^[^ ]/ || /^$/ { flush(); whose = ""; next }
  !whose && /^  +(-[A-Za-z], )?--[a-z]/ {
    name = $0; sub(/^ +(-[A-Za-z], )?/, "", name); sub(/[ =].*/, "", name)
    print "option", "-", name; next
  }
  whose && /^  [a-z]/ {
    flush()
    key = $0; sub(/^  /, "", key); sub(/[=\[ ].*/, "", key)
    print "key", whose, key
    if (key == "fault") { entry = $0; entry_whose = whose }
    next
  }
  entry != "" { entry = entry " " $0 }
  END { flush() }')

# From the README's Options section, the same records, from each table's
# first column: the table of options, the key tables (whose by the
# "Keys of `--target`" line before them), the fault tables (a header
# "| Fault" or "| Chip fault"), and the words ("word") of each fault= row.
readme_names=$(awk -v OFS="$tab" '
  /^## / { on = ($0 == "## Options"); next }
  !on { next }
  /^Keys of `--target`/ { whose = "target" }
  /^Keys of `--controller`/ { whose = "controller" }
  !/^\|/ { table = ""; next }
  table == "" {
    table = $0; sub(/^\| */, "", table); sub(/ *\|.*/, "", table)
    if (table == "Fault") fault_whose = "target"
    if (table == "Chip fault") fault_whose = "controller"
    next
  }
  /^\|---/ { next }
  {
    row = $0; gsub(/\\\|/, "", row); split(row, cell, "|"); first = cell[2]
    if (match(first, /`[^`]*`/)) {
      name = substr(first, RSTART + 1, RLENGTH - 2); sub(/[=\[ ].*/, "", name)
      print "row", table "/" whose "/" fault_whose, name
    }
    while (match(first, /`[^`]*`/)) {
      name = substr(first, RSTART + 1, RLENGTH - 2); first = substr(first, RSTART + RLENGTH)
      sub(/[=\[ ].*/, "", name)
      if (table == "Option") print "option", "-", name
      else if (table == "Key") print "key", whose, name
      else if (table ~ /Fault|Chip fault/) print "fault", fault_whose, name
      if (table == "Key" && name == "fault") {
        rest = cell[3]
        while (match(rest, /`[^`]*`/)) {
          print "word", whose, substr(rest, RSTART + 1, RLENGTH - 2)
          rest = substr(rest, RSTART + RLENGTH)
        }
      }
    }
  }' "$readme")

has() { printf '%s\n' "$readme_names" | grep -qxF "$1"; }
knows() { printf '%s\n' "$help_names" | grep -qxF "$1"; }

while IFS="$tab" read -r what whose name; do
  case $what in
    option) has "option$tab-$tab$name" || missing "no row for option $name" ;;
    key) has "key$tab$whose$tab$name" || missing "no row for key $name of --$whose" ;;
    fault) has "word$tab$whose$tab$name" || missing "the fault row of --$whose lacks $name" ;;
  esac
done <<END
$help_names
END

while IFS="$tab" read -r what whose name; do
  case $what in
    option) case $name in -h | -V) continue ;; esac
            knows "option$tab-$tab$name" || missing "option $name is not in --help" ;;
    key) knows "key$tab$whose$tab$name" || missing "key $name of --$whose is not in --help" ;;
    fault | word) knows "fault$tab$whose$tab$name" ||
                    missing "fault $name of --$whose is not in --help" ;;
  esac
done <<END
$readme_names
END

# No option, key or fault has two rows of its own.
printf '%s\n' "$readme_names" | grep "^row$tab" | sort | uniq -d | while IFS="$tab" read -r _ table name; do
  echo "README: two rows for $name in the table $table"
done | grep . && failed=$((failed + 1))

[ "$failed" -eq 0 ] && echo "README tables match --help"
[ "$failed" -eq 0 ]
