#!/bin/sh
# GTKWave's vcd2fst must accept every dump the other tests kept in OUTDIR.
# Skipped (77) where vcd2fst is not installed.
#
#   check_fst.sh OUTDIR
set -u
outdir=$1
command -v vcd2fst >/dev/null 2>&1 || { echo "vcd2fst is not installed: skipped"; exit 77; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vyx-fst.XXXXXX") || exit 1
trap 'rm -rf "$WORK"' EXIT INT TERM

count=0
bad=0
for f in "$outdir"/*.vcd; do
  [ -f "$f" ] || continue
  count=$((count + 1))
  if ! vcd2fst "$f" "$WORK/out.fst" >"$WORK/log" 2>&1 || [ ! -s "$WORK/out.fst" ]; then
    echo "vcd2fst refused $f:" >&2
    cat "$WORK/log" >&2
    bad=1
  fi
done
if [ "$count" = 0 ]; then
  echo "no dumps in $outdir: the tests that write them did not run" >&2
  exit 1
fi
echo "vcd2fst accepted $count dumps"
exit $bad
