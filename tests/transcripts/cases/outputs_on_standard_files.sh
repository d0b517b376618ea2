# A trace or dump named by a path that is the program's own standard input,
# output or error (/dev/stdin, /dev/fd/1, the file the shell redirected to):
#  - standard error is written as --trace - writes it: what the file held
#    stays, the trace follows it, nothing is cut;
#  - standard input or output is refused, status 2, the file untouched;
#  - a FIFO that nothing reads is refused at once, not waited on.
input '0\n\n0\n'
printf 'earlier line\n' >"$WORK/app.log"
"$bin" --target 0:size=1M --trace /dev/stderr <"$WORK/input" >/dev/null 2>>"$WORK/app.log"
[ $? = 1 ] || fail "--trace /dev/stderr did not run to the end"
[ "$(head -n 1 "$WORK/app.log")" = "earlier line" ] || fail "2>>: the log was cut"
grep -q 'INQUIRY' "$WORK/app.log" || fail "2>>: the trace is not in the log"
"$bin" --target 0:size=1M --vcd /dev/fd/2 <"$WORK/input" >/dev/null 2>>"$WORK/app.log"
[ "$(head -n 1 "$WORK/app.log")" = "earlier line" ] || fail "--vcd /dev/fd/2: the log was cut"
grep -q 'enddefinitions' "$WORK/app.log" || fail "--vcd /dev/fd/2: the dump is not in the log"

cp "$WORK/input" "$WORK/session.txt"
stdin_from="$WORK/session.txt"
vyx --target 0:size=1M --trace /dev/stdin
vyx --target 0:size=1M --vcd /dev/fd/0
cmp -s "$WORK/input" "$WORK/session.txt" || fail "the input file was changed"
stdin_from=
vyx --target 0:size=1M --trace /dev/stdout
vyx --target 0:size=1M --vcd /dev/fd/1

mkfifo "$WORK/fifo" || fail "no fifo"
vyx --target 0:size=1M --trace "$WORK/fifo"
vyx --target 0:size=1M --vcd "$WORK/fifo"
