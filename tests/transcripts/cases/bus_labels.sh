# The trace names each bus by the part number the operator chooses: with
# device ids out of BIOS order the program's part 0 is the second
# --controller (device 1, the disk at id 2), and its bus is [0] in the trace;
# part 1 is the first (device 3, the disk at id 0), bus [1].
machine='--controller device=3 --target 0:size=1M --controller device=1 --target 2:size=1M'
input '0\n\n0\n'
# shellcheck disable=SC2086
vyx $machine --trace "$WORK/part0"
input '1\n\n0\n'
# shellcheck disable=SC2086
vyx $machine --trace "$WORK/part1"
grep -q '\[0\] SELECTION of 2 by 7 with ATN: answered' "$WORK/part0" ||
  fail "part 0's disk is not on bus [0]"
grep -q '\[1\] SELECTION of 0 by 7 with ATN: answered' "$WORK/part1" ||
  fail "part 1's disk is not on bus [1]"
grep -q '^ *[0-9.]* \[1\]' "$WORK/part0" && fail "choosing part 0 shows bus [1]"
grep -q '^ *[0-9.]* \[0\]' "$WORK/part1" && fail "choosing part 1 shows bus [0]"
