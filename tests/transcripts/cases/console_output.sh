# Standard output that cannot be written is a failure, never a normal end:
# the first failed write is reported once on standard error and the run
# ends with status 3, not Quit's 1 (nor --help's and --version's 0). The
# session still goes on as its input says: the pattern it writes reaches
# the image.
stdout_to=/dev/full
input '0\n\n8\n3\n0,5,1\n0\n'
vyx --target "0:image=$IMG,size=1M"
[ "$(od -An -tx1 -j 2560 -N 4 "$IMG" | tr -d ' ')" = fffefdfc ] ||
  fail "the session stopped at the failed output: block 5 holds no pattern"
input ''
vyx --help
vyx --version
stdout_to=

# A pipe whose reader has gone, with SIGPIPE ignored (where it is not, the
# signal ends the program, as it ends any filter): the write fails with
# EPIPE, reported the same way. The fifo is opened read-write first, so the
# write end can be opened without waiting, then its reader is closed.
mkfifo "$WORK/fifo" || fail "no fifo"
exec 4<>"$WORK/fifo" 5>"$WORK/fifo" 4<&-
(trap '' PIPE && exec "$bin" --target 0:size=1M <"$WORK/input" >&5 2>"$WORK/pipe.err")
piped=$?
[ "$piped" = 3 ] || fail "a closed pipe: status $piped instead of 3"
[ "$(cat "$WORK/pipe.err")" = "vyxdiag: cannot write standard output: Broken pipe" ] ||
  fail "a closed pipe: $(cat "$WORK/pipe.err")"
exec 5>&-
