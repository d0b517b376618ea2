#!/bin/sh
# Runs one transcript case against the built binary and compares what it
# printed, byte for byte, with the golden file.
#
#   run_case.sh VYXDIAG CASE.sh GOLDEN_DIR
#
# A case is a shell fragment, sourced here, that sets the input and then runs
# the program once with `vyx ARGS...`. It may use:
#   $WORK            a fresh temporary directory, removed afterwards
#   $IMG             a path in $WORK for a disk image (not created)
#   input FORMAT...  printf FORMAT... into the program's standard input
#   input_lines      copy the case's here-document into the standard input
#   vyx ARGS...      run the program with ARGS and that input (any number
#                    of times; the transcript holds every run)
#   $status          the exit status of the last run
#   fail TEXT        end the case as failed (for checks beyond the transcript)
#   mask=SED         a further sed expression for the transcript (text that
#                    differs run to run, such as a port number)
#   stdin_from=FILE  the program reads FILE (a fifo fed while it runs)
#                    instead of the input; the transcript still shows the input
#   stdout_to=FILE   the program writes its standard output to FILE (such
#                    as /dev/full) instead; the transcript shows it empty
#
# The golden file GOLDEN_DIR/NAME.txt holds, for each run in order:
#   "=== vyxdiag ARGS", "--- input", the input, "--- exit N",
#   "--- stderr", standard error, "--- stdout", standard output
# each text verbatim, followed by "\ No newline at end" when it does not end
# with one, and $WORK written as @WORK@. HOME and XDG_DATA_HOME point into
# $WORK, so no case can touch the user's own default image.
#
# To rewrite a golden file on purpose (then read the new file against the
# program's texts before committing it):
#   VYX_REGOLD=1 ctest --test-dir build -R transcript.NAME
set -u

bin=$1
case_file=$2
golden_dir=$3
name=$(basename "$case_file" .sh)
golden="$golden_dir/$name.txt"

. "$(dirname "$0")/../support/scratch.sh"
scratch_begin transcript
IMG="$WORK/disk.img"
mask=
stdin_from=
stdout_to=
: >"$WORK/input"
ran=0
: >"$WORK/transcript"

input() {
  # shellcheck disable=SC2059
  printf "$@" >"$WORK/input"
}

input_lines() {
  cat >"$WORK/input"
}

# A text as it stands, marking a missing final newline.
show() {
  cat "$1"
  if [ -s "$1" ] && [ "$(tail -c 1 "$1" | od -An -c | tr -d ' ')" != '\n' ]; then
    printf '\n\\ No newline at end\n'
  fi
}

vyx() {
  : >"$WORK/stdout"
  # VYX_CASE_VCD=DIR: each run also dumps its buses to DIR/NAME.N.vcd (for
  # the bus checker); the transcript is then not compared.
  if [ -n "${VYX_CASE_VCD:-}" ]; then
    runs=$((${runs:-0} + 1))
    set -- --vcd "$VYX_CASE_VCD/$name.$runs.vcd" "$@"
  fi
  "$bin" "$@" <"${stdin_from:-$WORK/input}" >"${stdout_to:-$WORK/stdout}" 2>"$WORK/stderr"
  status=$?
  {
    echo "=== vyxdiag $*"
    echo "--- input"
    show "$WORK/input"
    echo "--- exit $status"
    echo "--- stderr"
    show "$WORK/stderr"
    echo "--- stdout"
    show "$WORK/stdout"
  } | sed -e "s|$WORK|@WORK@|g" ${mask:+-e "$mask"} >>"$WORK/transcript"
  ran=1
}

fail() {
  echo "$name: $*" >&2
  exit 1
}

. "$case_file"

if [ "$ran" != 1 ]; then
  echo "$case_file: the case never ran the program (vyx ARGS...)" >&2
  exit 1
fi

[ -n "${VYX_CASE_VCD:-}" ] && exit 0
compare_golden "$WORK/transcript" "$golden" "transcript of $name"
