#!/bin/sh
# random_sessions on a program that kills itself with SIGSEGV: every session
# fails, the summary says so, the tool's status is 1 and the failures are kept.
set -u
tool=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/vyx-crash.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT INT TERM
printf '#!/bin/sh\nkill -SEGV $$\n' >"$work/crasher"
chmod +x "$work/crasher"
"$tool" --sessions 3 --keep "$work/kept" "$work/crasher" >"$work/out"
status=$?
[ "$status" = 1 ] || { echo "status $status, not 1"; cat "$work/out"; exit 1; }
grep -q '0 clean, 3 failed' "$work/out" || { cat "$work/out"; exit 1; }
[ "$(grep -c 'killed by signal' "$work/out")" = 3 ] || { cat "$work/out"; exit 1; }
[ -f "$work/kept/session-2.command" ] || { echo "no kept command"; exit 1; }
exit 0
