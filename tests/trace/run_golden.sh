#!/bin/sh
# Runs the built vyxdiag once with a bus trace and compares the trace, byte
# for byte, with a golden file.
#
#   run_golden.sh VYXDIAG GOLDEN INPUT [ARG...]
#
# INPUT is a printf format piped into the program's standard input. In the
# arguments, @WORK@ stands for a fresh temporary directory (removed
# afterwards), so disk images never touch the user's own. The program must
# end as after Quit (exit status 1), and the trace's times must never go
# back on a bus.
#
# To rewrite a golden file on purpose (then read it before committing):
#   VYX_REGOLD=1 ctest --test-dir build -R trace.golden.NAME
set -u

bin=$1
golden=$2
input=$3
shift 3

. "$(dirname "$0")/../support/scratch.sh"
scratch_begin trace
eval "set -- $(with_work "$@")"

# shellcheck disable=SC2059
printf "$input" | "$bin" --trace "$WORK/trace" "$@" >"$WORK/stdout" 2>"$WORK/stderr"
expect_quit $? "$WORK/stderr"

# Virtual time never goes back, on any bus.
if ! awk '{ if ($1 + 0 < last[$2]) { print "line " NR ": " $0; bad = 1 } last[$2] = $1 + 0 }
          END { exit bad }' "$WORK/trace" >"$WORK/backwards"; then
  echo "the trace goes back in time:" >&2
  cat "$WORK/backwards" >&2
  exit 1
fi

compare_golden "$WORK/trace" "$golden" trace
