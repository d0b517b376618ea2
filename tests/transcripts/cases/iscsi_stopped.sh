# tgtd stopped (SIGSTOP), so that it takes the connection but answers
# nothing, with timeout=1 to keep the case short:
# 1. During a Write: the command is given up after 1 s, ABORT TASK and then a
#    LUN reset get no answer either, and the line says that whether the Write
#    of block 40 was carried out is unknown; the target leaves the bus, so
#    the next Write (block 41) is never sent. Once tgtd goes on, the first
#    Write may well land: the second must not.
# 2. At Quit: the logout gets a second, then one line.
# 3. At start-up: the login is not answered, which is not a refusal.
. "$(dirname "$case_file")/../../iscsi/tgtd_case.sh"

fifo="$WORK/fifo"
mkfifo "$fifo" || fail "cannot make a fifo"

# The first part of the input, then tgtd stopped once the program waits for
# the key after the start-up, then the rest.
session() {
  : >"$WORK/stdout"
  (
    printf '0\n'
    wait_for_stdout 'Hit any key'
    kill -STOP "$TGTD_PID"
    printf '%b' "$1"
  ) >"$fifo" &
  writer=$!
}

input '0\n\n8\n3\n0,40,1\n3\n0,41,1\n0\n'
session '\n8\n3\n0,40,1\n3\n0,41,1\n0\n'
stdin_from=$fifo
vyx --target "0:iscsi=$URL,timeout=1"
wait $writer
kill -CONT "$TGTD_PID"
# tgtd works through what it had been sent: the first Write, if anything.
i=0
while [ $i -lt 100 ] && [ "$(od -An -tx1 -j $((40 * 512)) -N 2 "$TGT/lun.img" | tr -d ' ')" != fffe ]; do
  sleep 0.05
  i=$((i + 1))
done
[ "$(od -An -tx1 -j $((41 * 512)) -N 2 "$TGT/lun.img" | tr -d ' ')" = 0000 ] ||
  fail "the Write after the one given up reached the target"

input '0\n\n0\n'
session '\n0\n'
vyx --target "0:iscsi=$URL,timeout=1"
wait $writer

stdin_from=
input ''
vyx --target "0:iscsi=$URL,timeout=1"
kill -CONT "$TGTD_PID"
