# A --trace or --vcd file that is a fifo whose reader has gone away: the
# failed write is reported once, the session goes on to its end and ends
# with status 3, as on a full disk; no SIGPIPE cuts it short.
out="$WORK/out.fifo"
in="$WORK/in.fifo"
mkfifo "$out" "$in" || fail "cannot make the fifos"
input '0\n\n2\n0,0,1\n0\n'
stdin_from=$in
for option in --trace --vcd; do
  # The reader is in place before the program starts (opened read-write, so
  # that the open does not wait), and only the feeder below holds it. The
  # feeder gives the first answer, waits for the program's first bytes on
  # the fifo (so the program has opened it), leaves it, and only then gives
  # the rest: everything written after that finds no reader.
  exec 3<>"$out"
  (
    head -n 1 "$WORK/input"
    head -c 1 <&3 >/dev/null
    exec 3<&-
    tail -n +2 "$WORK/input"
  ) >"$in" &
  writer=$!
  exec 3<&-
  vyx $option "$out" --target 0:size=1M
  wait $writer
done
