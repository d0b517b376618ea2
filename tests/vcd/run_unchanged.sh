#!/bin/sh
# Runs the built vyxdiag on one session four ways (plain, with --trace, with
# --trace and --vcd, with --vcd alone) and checks that the dump changes
# nothing: the same standard output and exit status every time, the same
# trace with and without --vcd, and the same dump with and without --trace.
# The dump is kept as OUTDIR/NAME.vcd for the vcd2fst check, and compared
# with tests/vcd/golden/NAME.vcd where there is one.
#
#   run_unchanged.sh VYXDIAG OUTDIR NAME INPUT [ARG...]
#
# INPUT is a printf format piped into the program's standard input; @WORK@
# in the arguments stands for a fresh temporary directory (for images).
# VYX_TRACE_ARGS (words) go to the runs with --trace only, for the options
# that need it (--trace-script, --trace-registers).
set -u

bin=$1
outdir=$2
name=$3
input=$4
shift 4

. "$(dirname "$0")/../support/scratch.sh"
scratch_begin vcd
eval "set -- $(with_work "$@")"

# One run: run N [EXTRA...]; images start afresh each time.
run() {
  n=$1
  shift
  rm -rf "$WORK"/*.img "$XDG_DATA_HOME"
  # shellcheck disable=SC2059
  printf "$input" | "$bin" "$@" >"$WORK/out.$n" 2>"$WORK/err.$n"
  echo $? >"$WORK/status.$n"
}

run 1 "$@"
# shellcheck disable=SC2086
run 2 --trace "$WORK/trace.2" ${VYX_TRACE_ARGS:-} "$@"
# shellcheck disable=SC2086
run 3 --trace "$WORK/trace.3" ${VYX_TRACE_ARGS:-} --vcd "$WORK/dump.3" "$@"
run 4 --vcd "$WORK/dump.4" "$@"

bad=0
for n in 2 3 4; do
  for what in out err status; do
    if ! cmp -s "$WORK/$what.1" "$WORK/$what.$n"; then
      echo "run $n: $what differs from the run without --trace and --vcd:" >&2
      diff -u "$WORK/$what.1" "$WORK/$what.$n" | head -n 40 >&2
      bad=1
    fi
  done
done
if ! cmp -s "$WORK/trace.2" "$WORK/trace.3"; then
  echo "the trace differs with --vcd:" >&2
  diff -u "$WORK/trace.2" "$WORK/trace.3" | head -n 40 >&2
  bad=1
fi
if ! cmp -s "$WORK/dump.3" "$WORK/dump.4"; then
  echo "the dump differs with --trace" >&2
  bad=1
fi
if ! grep -q '^\$enddefinitions' "$WORK/dump.4" || [ "$(grep -c '^#' "$WORK/dump.4")" -lt 2 ]; then
  echo "the dump holds no changes" >&2
  bad=1
fi
cp "$WORK/dump.4" "$outdir/$name.vcd"

# A session with a golden dump must give it byte for byte. To rewrite one on
# purpose (then read it before committing):
#   VYX_REGOLD=1 ctest --test-dir build -R vcd.unchanged.NAME
golden="$(dirname "$0")/golden/$name.vcd"
if [ -f "$golden" ]; then
  compare_golden "$WORK/dump.4" "$golden" dump || bad=1
fi
exit $bad
