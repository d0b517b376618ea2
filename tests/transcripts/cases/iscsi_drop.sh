# tgtd stopped in the middle of a session: the Write before it lands; the
# next Read ends at once with the connection lost (one line on standard
# error, the target leaving the bus as a dropped target does: unexpected
# disconnect, error 5); later commands find no target (selection time-out);
# Quit still ends the program normally.
. "$(dirname "$case_file")/../../iscsi/tgtd_case.sh"

fifo="$WORK/fifo"
mkfifo "$fifo" || fail "cannot make a fifo"
printf '0\n\n8\n3\n0,40,1\n2\n0,0,1\n2\n0,0,1\n1\n0\n0\n' >"$WORK/input"
# The program reads the fifo; the first part ends with the Write, and tgtd
# is stopped only once the Write has reported its status (the program
# writes out its output before it reads a line), while the program waits
# for its next line.
(
  printf '0\n\n8\n3\n0,40,1\n'
  wait_for_stdout 'msg_in = '
  sh "$FIXTURE" stop "$TGT"
  printf '2\n0,0,1\n2\n0,0,1\n1\n0\n0\n'
) >"$fifo" &
writer=$!
# The transcript shows the whole input as it was typed.
stdin_from=$fifo
vyx --target "0:iscsi=$URL"
wait $writer
[ "$(od -An -tx1 -j $((40 * 512)) -N 2 "$TGT/lun.img" | tr -d ' ')" = fffe ] ||
  fail "the Write before the stop is not in the backing file"
