# Shared by the shell tests that run the built vyxdiag: a scratch folder that
# is removed when the test ends, the check that a run ended as after Quit,
# and the byte-for-byte comparison with a golden file.
#
# Sourced, not run:   . "$(dirname "$0")/../support/scratch.sh"

# scratch_begin NAME: makes $WORK, a fresh temporary folder removed when the
# script ends, and points HOME ($WORK/home, made) and XDG_DATA_HOME
# ($WORK/data, not made) into it, so that no test can touch the user's own
# default image. The locale and the time zone are fixed.
scratch_begin() {
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/vyx-$1.XXXXXX") || exit 1
  trap 'rm -rf "$WORK"' EXIT INT TERM
  export HOME="$WORK/home" XDG_DATA_HOME="$WORK/data" LC_ALL=C TZ=UTC
  mkdir -p "$HOME" || exit 1
}

# with_work ARG...: the arguments with @WORK@ replaced by $WORK, each quoted
# for the shell, so that   eval "set -- $(with_work "$@")"   replaces them
# and every argument stays one word.
with_work() {
  for arg in "$@"; do
    arg=$(printf '%s\n' "$arg" | sed -e "s|@WORK@|$WORK|g" -e "s/'/'\\\\''/g")
    printf "'%s' " "$arg"
  done
}

# expect_quit STATUS ERRFILE: a run must end as after Quit (status 1);
# otherwise says so with the run's standard error and ends the test as failed.
expect_quit() {
  if [ "$1" != 1 ]; then
    echo "vyxdiag ended with status $1 (expected 1); standard error:" >&2
    cat "$2" >&2
    exit 1
  fi
}

# compare_golden ACTUAL GOLDEN WHAT: 0 when ACTUAL is GOLDEN byte for byte;
# otherwise shows the difference (or, with no GOLDEN yet, all of ACTUAL) and
# returns 1. WHAT names the text in those messages. With VYX_REGOLD=1 it
# copies ACTUAL to GOLDEN instead, to be read before it is committed.
compare_golden() {
  if [ "${VYX_REGOLD:-}" = 1 ]; then
    cp "$1" "$2" || return 1
    echo "rewrote $2: read it before committing"
    return 0
  fi
  if [ ! -f "$2" ]; then
    echo "no golden file $2; the $3 was:" >&2
    cat "$1" >&2
    return 1
  fi
  if ! cmp -s "$2" "$1"; then
    echo "the $3 differs from $2:" >&2
    diff -u "$2" "$1" | head -n 200 >&2
    return 1
  fi
  return 0
}
