#!/bin/sh
# The GTKWave save file against a real dump of the README's Read: every
# wire it names is in the dump, its phase filter is where it says and names
# all 32 values of BSY SEL MSG C/D I/O, and it opens on the arbitration of
# the first command after the probe, so a change of the bus's timing cannot
# leave it looking at the wrong moment.
#
#   gtkw_view.sh VYXDIAG PROJECT_DIR
set -u
bin=$1
project=$2
gtkw="$project/docs/scsi-bus.gtkw"
. "$project/tests/support/scratch.sh"
scratch_begin gtkw

printf '0\n\n2\n0,16,2\n0\n' | "$bin" --target "0:image=$WORK/disk.img,size=1M,sync=50/8" \
  --vcd "$WORK/read.vcd" --trace "$WORK/read.trace" >/dev/null 2>&1
bad=0
for wire in $(grep -o 'scsi0\.[A-Z/0-9]*' "$gtkw" | sort -u); do
  case $wire in scsi0. | scsi0.DB) continue ;; esac  # the two groups
  grep -q "^\$var wire 1 [^ ]* ${wire#scsi0.} \$end" "$WORK/read.vcd" ||
    { echo "$wire: not a wire of the dump" >&2; bad=1; }
done
filter=$(sed -n 's/^\^1 //p' "$gtkw")
if [ ! -f "$project/$filter" ]; then
  echo "the phase filter $filter is missing" >&2
  bad=1
elif [ "$(grep -c '^[0-9A-F][0-9A-F] ' "$project/$filter")" != 32 ]; then
  echo "$filter does not name the 32 values" >&2
  bad=1
fi
t0=$(awk '/ARBITRATION/ { t = $1 } /READ\(6\)/ { print t; exit }' "$WORK/read.trace" | tr -d .)
t0=$(expr "$t0" + 0)
marker=$(sed -n 's/^\*[-0-9.]* \([0-9]*\) .*/\1/p' "$gtkw")
start=$(sed -n 's/^\[timestart\] //p' "$gtkw")
if [ "$marker" != "$t0" ] || [ "$start" -gt "$t0" ] || [ $((t0 - start)) -gt 1000 ]; then
  echo "the save file opens at $start (marker $marker), the READ arbitrates at $t0" >&2
  bad=1
fi
exit $bad
