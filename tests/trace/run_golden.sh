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

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vyx-trace.XXXXXX") || exit 1
trap 'rm -rf "$WORK"' EXIT INT TERM
export HOME="$WORK" XDG_DATA_HOME="$WORK" LC_ALL=C TZ=UTC

# Each argument with @WORK@ replaced, kept as one word.
for arg in "$@"; do
  set -- "$@" "$(printf '%s' "$arg" | sed "s|@WORK@|$WORK|g")"
  shift
done

# shellcheck disable=SC2059
printf "$input" | "$bin" --trace "$WORK/trace" "$@" >"$WORK/stdout" 2>"$WORK/stderr"
status=$?
if [ "$status" != 1 ]; then
  echo "vyxdiag ended with status $status (expected 1); standard error:" >&2
  cat "$WORK/stderr" >&2
  exit 1
fi

# Virtual time never goes back, on any bus.
if ! awk '{ if ($1 + 0 < last[$2]) { print "line " NR ": " $0; bad = 1 } last[$2] = $1 + 0 }
          END { exit bad }' "$WORK/trace" >"$WORK/backwards"; then
  echo "the trace goes back in time:" >&2
  cat "$WORK/backwards" >&2
  exit 1
fi

if [ "${VYX_REGOLD:-}" = 1 ]; then
  cp "$WORK/trace" "$golden"
  echo "rewrote $golden: read it before committing"
  exit 0
fi
if [ ! -f "$golden" ]; then
  echo "no golden file $golden; the trace was:" >&2
  cat "$WORK/trace" >&2
  exit 1
fi
if ! cmp -s "$golden" "$WORK/trace"; then
  echo "trace differs from $golden:" >&2
  diff -u "$golden" "$WORK/trace" | head -n 200 >&2
  exit 1
fi
exit 0
