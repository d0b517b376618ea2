# A --trace or --vcd file that is a fifo whose reader has gone away: the
# failed write is reported once, the session goes on to its end and ends
# with status 3, as on a full disk; no SIGPIPE cuts it short.
out="$WORK/out.fifo"
in="$WORK/in.fifo"
mkfifo "$out" "$in" || fail "cannot make the fifos"
input '0\n\n2\n0,0,1\n0\n'
stdin_from=$in
for option in --trace --vcd; do
  # The reader opens the fifo (the program's open of it waits for one) and
  # leaves before the program is given its input.
  (
    exec 3<"$out"
    exec 3<&-
    cat "$WORK/input"
  ) >"$in" &
  writer=$!
  vyx $option "$out" --target 0:size=1M
  wait $writer
done
