# Sourced by a transcript case that needs a real iSCSI target: starts a
# private tgtd (tgtd_fixture.sh) in $WORK/tgt, stops it again when the case
# ends however it ends, and sets
#   $TGT      the fixture folder ($TGT/lun.img is the LUN's backing file)
#   $URL      the LUN's iSCSI URL
#   $FIXTURE  the fixture script (sh "$FIXTURE" stop "$TGT" stops tgtd early)
#   $TGTD_PID tgtd's pid (kill -STOP makes a target that does not answer)
# The portal, whose port differs run to run, reads @PORTAL@ in the transcript.
# Skips (77) when tgtd is absent or the program was built without iSCSI.
FIXTURE="$(dirname "$case_file")/../../iscsi/tgtd_fixture.sh"
TGT="$WORK/tgt"
if "$bin" --target "0:iscsi=iscsi://127.0.0.1:1/iqn.x:y/1" </dev/null 2>&1 |
  grep -q 'without iSCSI support'; then
  echo "vyxdiag built without iSCSI support: skipped"
  exit 77
fi
# A case may have stopped tgtd (SIGSTOP): it goes on before it is stopped.
trap '[ -f "$TGT/pid" ] && kill -CONT "$(cat "$TGT/pid")" 2>/dev/null
  sh "$FIXTURE" stop "$TGT"; rm -rf "$WORK"' EXIT INT TERM
sh "$FIXTURE" start "$TGT" "${TGT_SIZE:-67108864}"
rc=$?
[ $rc = 0 ] || exit $rc
URL=$(cat "$TGT/url")
TGTD_PID=$(cat "$TGT/pid")
mask="s|$(cat "$TGT/portal")|@PORTAL@|g"

# For a case whose program reads a fifo: waits (at most 30 s, for a loaded
# machine under the sanitizers) until the program's standard output holds
# TEXT. The program writes out its output before it reads a line, so TEXT
# there means it waits for the next one.
wait_for_stdout() {
  i=0
  while [ $i -lt 1500 ]; do
    grep -q "$1" "$WORK/stdout" 2>/dev/null && return 0
    sleep 0.02
    i=$((i + 1))
  done
  return 1
}
