#!/bin/sh
# The README's option and key tables list every option and every key that
# --help lists, each key in the table of its own option, so a key added to
# the tables cannot stay undocumented there.
#
#   readme_lists_every_key.sh VYXDIAG README
set -u
bin=$1
readme=$2
help=$("$bin" --help)
status=0

# The rows of the README table that follows the line "Keys of `--OPTION`".
rows() {
  awk -v heading="Keys of \`--$1\`" '
    index($0, heading) == 1 { on = 1; next }
    on && /^\|/ { seen = 1; print; next }
    on && seen && !/^\|/ { exit }' "$readme"
}

for option in $(printf '%s\n' "$help" | sed -n 's/^  \(-[a-zA-Z], \)\{0,1\}\(--[a-z-]*\).*/\2/p'); do
  grep -q -- "^| \`[^|]*$option[ \`]" "$readme" || { echo "README: no row for $option"; status=1; }
done
for section in $(printf '%s\n' "$help" | sed -n 's/^Keys of --\([a-z-]*\):$/\1/p'); do
  table=$(rows "$section")
  [ -n "$table" ] || { echo "README: no table of the keys of --$section"; status=1; continue; }
  for key in $(printf '%s\n' "$help" | sed -n "/^Keys of --$section:/,/^\$/p" |
    sed -n 's/^  \([a-z][a-z-]*\).*/\1/p'); do
    printf '%s\n' "$table" | grep -q -- "^| \`$key[]=[\`]" ||
      { echo "README: the keys of --$section lack $key"; status=1; }
  done
done
exit $status
