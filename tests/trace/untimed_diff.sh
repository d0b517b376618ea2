#!/bin/sh
# For reading golden traces rewritten after a change of the bus's timing:
# compares each golden trace with its version at git revision REV (default
# main) with the times taken out, so that only a change of the events, of
# their order or of their text shows.
#
#   tests/trace/untimed_diff.sh [REV]
set -u
rev=${1:-main}
cd "$(dirname "$0")/golden" || exit 1
untimed() { sed -E 's/^ *[0-9]+\.[0-9]+ //'; }
bad=0
for f in *.trace; do
  if ! git show "$rev:./$f" 2>/dev/null | untimed >"/tmp/untimed.$$.old"; then
    echo "$f: new"
    continue
  fi
  untimed <"$f" >"/tmp/untimed.$$.new"
  if cmp -s "/tmp/untimed.$$.old" "/tmp/untimed.$$.new"; then
    echo "$f: the same events in the same order"
  else
    echo "$f: the events differ:"
    diff "/tmp/untimed.$$.old" "/tmp/untimed.$$.new"
    bad=1
  fi
done
rm -f "/tmp/untimed.$$.old" "/tmp/untimed.$$.new"
exit $bad
