#!/bin/sh
# A disk on memory far larger than the machine's (size=2048G, no image):
# memory follows the blocks written, so the program runs under an address
# space limit of 512 MiB, writes the last block and reads it back. The
# limit is left off under the sanitizers, which reserve far more address
# space than they use; the run itself is the same.
#
#   large_memory_disk.sh VYXDIAG [limit|nolimit]
set -u
bin=$1
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT INT TERM
[ "${2:-limit}" = limit ] && ulimit -v 524288
printf '0\n\n8\n3\n0,4294967295,1\n2\n0,4294967295,1\n0\n' |
  "$bin" --target 0:size=2048G >"$out" 2>&1
status=$?
if [ "$status" != 1 ]; then
  echo "large_memory_disk: exit status $status, not 1 (Quit):" >&2
  tail -n 20 "$out" >&2
  exit 1
fi
grep -q '^last block = 4294967295  length = 512$' "$out" || {
  echo "large_memory_disk: the capacity line is missing" >&2
  exit 1
}
# The block read back holds the pattern that was written.
grep -q '^  0: ff fe fd fc fb fa f9 f8 f7 f6 f5 f4 f3 f2 f1 f0 ' "$out" || {
  echo "large_memory_disk: the last block did not read back as written" >&2
  exit 1
}
exit 0
