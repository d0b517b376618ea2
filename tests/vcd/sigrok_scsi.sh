#!/bin/sh
# The project's sigrok decoder (tools/sigrok/scsi) against the trace: for
# each session, what `sigrok-cli -P scsi` finds in the dump is what the
# trace says happened: the same arbitrations, selections, reselections,
# bus frees and resets, the same bytes in each phase (the bytes of a data
# phase by their count), and the command's and status's names. Skips (77)
# without sigrok-cli.
#
#   sigrok_scsi.sh VYXDIAG PROJECT_DIR
set -u
bin=$1
project=$2
command -v sigrok-cli >/dev/null 2>&1 || { echo "sigrok-cli is not installed" >&2; exit 77; }
# sigrok would otherwise leave compiled Python beside the decoder.
export PYTHONDONTWRITEBYTECODE=1
. "$project/tests/support/scratch.sh"
scratch_begin sigrok_scsi

# The trace as events: phases merged, times and the controller's own lines
# (SETTING, CONDITION, SCRIPT, REGISTER) left out. A bus free the trace
# reports with a reset at the same moment is the reset on the bus.
trace_events() {
  sed -E 's/^ *([0-9]+\.[0-9]+) \[0\] /\1 /' "$1" | awk '
    function flush() { if (ph != "") { print ph (n ? " " n " bytes" : hex) (name != "" ? "  " name : "") }
                       ph = ""; hex = ""; n = 0; name = "" }
    function free_now() { if (free != "") print "BUS FREE"; free = "" }
    { t = $1; sub(/^[^ ]+ /, "") }
    /^(SETTING|CONDITION|SCRIPT|REGISTER)/ { next }
    /^BUS RESET/ { flush(); if (free != t) free_now(); free = ""; print "BUS RESET"; next }
    { free_now() }
    /^(DATA IN|DATA OUT) [0-9]+ bytes/ {
      p = $1 " " $2; if (p != ph) flush(); ph = p; n += $3; next }
    /^(MESSAGE IN|MESSAGE OUT|COMMAND|STATUS) / {
      split($0, part, "  "); head = part[1]; meaning = part[2]
      p = ($1 == "MESSAGE") ? $1 " " $2 : $1
      if (p != ph) { flush(); if (p == "COMMAND" || p == "STATUS") name = meaning }
      ph = p; hex = hex substr(head, length(p) + 1); next }
    { flush() }
    /^BUS FREE/ { free = t; next }
    /^SELECTION .*: answered/ { sub(/: answered$/, ""); sub(/ without ATN$/, ""); print; next }
    /^SELECTION .*: no answer/ { sub(/: no answer.*$/, ": no answer"); print; next }
    { print }
    END { flush(); free_now() }'
}

# The decoder's events in the same form; a command's or status's name is
# compared as far as the decoder gives it. The trace reports only the
# controller's own arbitrations.
decoder_events() {
  sed -n 's/^scsi-1: //p' "$1" | awk '
    /^ARBITRATION won by / && $4 != 7 { next }
    /^(DATA IN|DATA OUT) / { print $1 " " $2 " " $3 " bytes"; next }
    /^MESSAGE / { split($0, part, "  "); print part[1]; next }
    { print }'
}

bad=0
# session NAME INPUT ARG...
session() {
  name=$1
  input=$2
  shift 2
  rm -f "$WORK"/*.img
  # shellcheck disable=SC2059
  printf "$input" | "$bin" --trace "$WORK/$name.trace" --vcd "$WORK/$name.vcd" "$@" >/dev/null 2>&1
  SIGROKDECODE_DIR="$project/tools/sigrok" sigrok-cli -I vcd:compress=1000 -i "$WORK/$name.vcd" \
    -P scsi -A scsi=event >"$WORK/$name.decoded" 2>/dev/null
  trace_events "$WORK/$name.trace" >"$WORK/$name.want"
  decoder_events "$WORK/$name.decoded" >"$WORK/$name.got"
  # Names: the decoder's (after two blanks) must begin the trace's.
  if ! awk 'NR == FNR { want[FNR] = $0; next }
            { split(want[FNR], w, "  "); split($0, g, "  ")
              if (w[1] != g[1] || (g[2] != "" && index(w[2], g[2]) != 1)) {
                print "line " FNR ": trace \"" want[FNR] "\", decoder \"" $0 "\""; bad = 1; exit } }
            END { if (!bad && FNR != length(want)) { print "trace " length(want) " events, decoder " FNR; bad = 1 }
                  exit bad }' "$WORK/$name.want" "$WORK/$name.got" >"$WORK/$name.diff"; then
    echo "$name:" >&2
    cat "$WORK/$name.diff" >&2
    bad=1
  fi
}

session read_sync '0\n\n2\n0,16,2\n0\n' --target "0:image=$WORK/a.img,size=1M,sync=50/8"
session disconnect '0\n\n2\n0,0,2\n3\n0,4,1\n0\n' --target "0:image=$WORK/a.img,size=1M,disconnect=2"
session faults '0\n\n2\n0,0,1\n2\n1,0,1\n3\n2,0,1\n0\n' \
  --target "0:image=$WORK/a.img,size=1M,fault=reset:read" \
  --target "1:image=$WORK/b.img,size=1M,fault=short-data" \
  --target "2:image=$WORK/c.img,size=1M,fault=reselect-phase:write"
exit $bad
