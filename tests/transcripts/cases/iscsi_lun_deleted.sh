# The LUN is deleted on tgtd while the program runs: the next Read gets
# LOGICAL UNIT NOT SUPPORTED, which takes the target off the bus as a lost
# connection does (one line on standard error, unexpected disconnect,
# error 5) and moves none of tgtd's bytes: the pattern put in the buffer
# before (choice 8), written to target 1 and read back, is still whole.
. "$(dirname "$case_file")/../../iscsi/tgtd_case.sh"

fifo="$WORK/fifo"
mkfifo "$fifo" || fail "cannot make a fifo"
printf '0\n\n8\n2\n0,0,1\n3\n1,0,1\n2\n1,0,1\n0\n' >"$WORK/input"
# The LUN goes once the start-up has met it, while the program waits for a
# key.
(
  printf '0\n'
  wait_for_stdout 'Hit any key'
  /usr/sbin/tgtadm -C "$(cat "$TGT/ctl")" --lld iscsi --op delete --mode logicalunit --tid 1 \
    --lun 1 >"$WORK/tgtadm" 2>&1 || echo failed >>"$WORK/tgtadm"
  printf '\n8\n2\n0,0,1\n3\n1,0,1\n2\n1,0,1\n0\n'
) >"$fifo" &
writer=$!
stdin_from=$fifo
vyx --target "0:iscsi=$URL" --target 1:size=1M
wait $writer
grep -q failed "$WORK/tgtadm" && fail "tgtadm could not delete the LUN: $(cat "$WORK/tgtadm")"
