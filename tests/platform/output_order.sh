#!/bin/sh
# Standard output and standard error captured together (2>&1) keep the order
# in which the program wrote them, although standard output into a pipe or
# a file goes out in large blocks: the bus trace on standard error falls
# between the lines that announce each command and the lines that report it,
# and nothing of either stream is lost.
#
#   output_order.sh VYXDIAG
set -u
bin=$1
. "$(dirname "$0")/../support/scratch.sh"
scratch_begin output-order

# The probe, a Read of one block (its dump), Quit.
printf '0\n\n2\n0,0,1\n0\n' >"$WORK/input"
run() { "$bin" --target 0:size=1M --trace - <"$WORK/input"; }
run >"$WORK/both" 2>&1
run >"$WORK/out" 2>"$WORK/err"

failed=0
# The combined capture, split again, is each stream as written alone.
# A trace line starts with the time, its seconds four characters wide; one
# that follows a prompt on the same line is split off it.
trace_line='^[ 0-9]{3}[0-9]\.[0-9]{9} \['
sed -E 's/(.)([ 0-9]{3}[0-9]\.[0-9]{9} \[)/\1\n\2/' "$WORK/both" >"$WORK/lines"
grep -Ev "$trace_line" "$WORK/lines" | tr -d '\n' >"$WORK/both.out"
tr -d '\n' <"$WORK/out" >"$WORK/out.flat"
cmp -s "$WORK/both.out" "$WORK/out.flat" || { echo "standard output differs in 2>&1"; failed=1; }
grep -E "$trace_line" "$WORK/lines" >"$WORK/both.err"
cmp -s "$WORK/both.err" "$WORK/err" || { echo "standard error differs in 2>&1"; failed=1; }

# Each pattern's first line comes after the previous one's.
last=0
for pattern in 'Sending Test Unit Ready Command to ID #0' 'TEST UNIT READY' \
  'Test Unit Ready Successful' 'Sending Inquiry Command' 'INQUIRY allocation length' \
  '^  0: 00 00 02 02' 'Sending Read Capacity' 'READ CAPACITY block 0' \
  'last block = 2047' 'Enter Choice ->' 'Input drive, block, number:' 'COMMAND 08 00 00 00 01 00' '^  0: 00 00 00 00' 'end program'; do
  at=$(grep -nE -m1 -- "$pattern" "$WORK/lines" | cut -d: -f1)
  if [ -z "$at" ] || [ "$at" -le "$last" ]; then
    echo "out of order or missing in 2>&1: $pattern (line ${at:-none}, after $last)"
    failed=1
  else
    last=$at
  fi
done
[ "$failed" = 0 ] || { echo "--- capture"; cat "$WORK/both"; }
exit "$failed"
