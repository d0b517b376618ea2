#!/bin/sh
# The bus checker on real sessions of the built vyxdiag: every stop
# transcript and the two-controller one (each run with --vcd), every target
# fault in a probe, a Read and a Write, a Read and a Write with
# disconnection, synchronous transfers at 160, 200 and 400 ns, and SDTR
# replies slower than the chip runs (refused, so transfers stay
# asynchronous: the slow_sync transcript and a Read and a Write). Bad
# parity is allowed only where a fault injects it.
#
#   check_sessions.sh VYXDIAG VCD_BUS_CHECK TRANSCRIPTS_DIR
set -u

bin=$1
check=$2
transcripts=$3
. "$(dirname "$0")/../support/scratch.sh"
scratch_begin buscheck

bad=0
checked=0
# check_dump FILE [--allow-bad-parity]
check_dump() {
  checked=$((checked + 1))
  if ! "$check" "$@" >"$WORK/out" 2>&1; then
    echo "$(basename "$1"):" >&2
    cat "$WORK/out" >&2
    bad=1
  fi
}

mkdir "$WORK/cases"
for case in "$transcripts"/cases/stop_*.sh "$transcripts"/cases/controllers.sh \
  "$transcripts"/cases/slow_sync.sh; do
  VYX_CASE_VCD="$WORK/cases" sh "$transcripts/run_case.sh" "$bin" "$case" "$transcripts/golden" \
    >/dev/null 2>&1
done
for dump in "$WORK"/cases/*.vcd; do
  case $dump in
    */stop_parity.*) check_dump "$dump" --allow-bad-parity ;;
    *) check_dump "$dump" ;;
  esac
done

# session NAME INPUT TARGET...: one run with a fresh image per target.
session() {
  name=$1
  input=$2
  shift 2
  rm -f "$WORK"/*.img
  # shellcheck disable=SC2059
  printf "$input" | "$bin" --vcd "$WORK/$name.vcd" "$@" >/dev/null 2>&1
}
probe_read_write='0\n\n2\n0,0,2\n3\n0,4,1\n0\n'
kinds=$("$bin" --help | sed -n '/^  fault=KIND\[:CMD\]/,/CMD:/p' | sed -n '/KIND:/,/CMD:/p' |
  sed -e 's/.*KIND://' -e 's/CMD:.*//' | tr -d '.')
for kind in $kinds; do
  session "fault-$kind" "$probe_read_write" --target "0:image=$WORK/a.img,size=1M,fault=$kind"
  if [ "$kind" = parity ]; then
    check_dump "$WORK/fault-$kind.vcd" --allow-bad-parity
  else
    check_dump "$WORK/fault-$kind.vcd"
  fi
done
session disconnect "$probe_read_write" --target "0:image=$WORK/a.img,size=1M,disconnect=2"
check_dump "$WORK/disconnect.vcd"
for factor in 40 50 100; do
  session "sync-$factor" "$probe_read_write" --target "0:image=$WORK/a.img,size=1M,sync=$factor/8"
  check_dump "$WORK/sync-$factor.vcd"
done
session sync-191 "$probe_read_write" --target "0:image=$WORK/a.img,size=1M,sync=191/8"
check_dump "$WORK/sync-191.vcd"

echo "$checked dumps checked"
if [ "$checked" -lt 40 ]; then
  echo "only $checked dumps checked" >&2
  bad=1
fi
exit $bad
