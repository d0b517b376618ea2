#!/bin/sh
# A --vcd name ending in .gz gives the same dump gzip-compressed: it unpacks
# to the plain dump of the same session, the session prints the same, and
# (where GTKWave and a virtual display are installed) GTKWave opens it with
# the same signals and the same end time as the plain one. A build without
# zlib refuses the name instead, with status 2.
#
#   compressed.sh VYXDIAG
set -u
bin=$1
. "$(dirname "$0")/../support/scratch.sh"
scratch_begin vcd-gz

printf '0\n\n2\n0,0,4\n0\n' >"$WORK/input"
run() { "$bin" --target 0:size=1M --vcd "$1" <"$WORK/input"; }
run "$WORK/plain.vcd" >"$WORK/plain.out" 2>&1
run "$WORK/packed.vcd.gz" >"$WORK/packed.out" 2>&1
status=$?
if [ "$status" = 2 ] && grep -q "no zlib" "$WORK/packed.out"; then
  echo "built without zlib: the name is refused, as it should be"
  exit 0
fi
[ "$status" = 1 ] || { echo "status $status"; cat "$WORK/packed.out"; exit 1; }
cmp -s "$WORK/plain.out" "$WORK/packed.out" || { echo "the session printed differently"; exit 1; }
gzip -t "$WORK/packed.vcd.gz" || { echo "not a whole gzip file"; exit 1; }
gzip -dc "$WORK/packed.vcd.gz" | cmp -s - "$WORK/plain.vcd" ||
  { echo "unpacked, it is not the plain dump"; exit 1; }

command -v gtkwave >/dev/null && command -v xvfb-run >/dev/null || exit 0
cat >"$WORK/facts.tcl" <<TCL
set out [open "\$env(VYX_FACTS)" w]
puts \$out "[gtkwave::getNumFacs] [gtkwave::getMaxTime]"
close \$out
gtkwave::/File/Quit
TCL
for dump in plain.vcd packed.vcd.gz; do
  VYX_FACTS="$WORK/$dump.facts" timeout 60 xvfb-run -a gtkwave -S "$WORK/facts.tcl" \
    "$WORK/$dump" >"$WORK/$dump.log" 2>&1
done
[ -s "$WORK/plain.vcd.facts" ] || { echo "GTKWave did not open the plain dump"; exit 1; }
cmp -s "$WORK/plain.vcd.facts" "$WORK/packed.vcd.gz.facts" || {
  echo "GTKWave: plain $(cat "$WORK/plain.vcd.facts"), packed $(cat "$WORK/packed.vcd.gz.facts" 2>&1)"
  exit 1
}
