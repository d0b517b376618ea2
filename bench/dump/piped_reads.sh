#!/bin/sh
# 1000 menu Reads of 10 blocks with piped input (5,120,000 bytes dumped)
# beside xxd dumping the same 5,120,000 bytes, each as a whole process with its
# output into /dev/null.
#
#   bench/dump/piped_reads.sh VYXDIAG [RUNS]
#
# Makes the image (random bytes) and the input in a scratch folder, runs the
# two commands RUNS times in turn (default 5) and prints each one's median
# wall time in milliseconds, the ratio of the medians, and the quartiles of
# the ratio taken run by run. The two commands are printed first, so they can
# be timed with any other tool as well.
set -eu
vyxdiag=$(realpath "${1:?usage: piped_reads.sh VYXDIAG [RUNS]}")
runs=${2:-5}
command -v xxd >/dev/null || { echo "piped_reads: xxd is not installed" >&2; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 5120000 /dev/urandom >"$work/disk.img"
{
  printf '0\n\n'                       # the part, the key after the probe
  i=0
  while [ "$i" -lt 1000 ]; do
    printf '2\n0,%d,10\n' $((i * 10))  # Read: drive 0, 10 blocks from block 10i
    i=$((i + 1))
  done
  printf '0\n'                         # Quit
} >"$work/reads.txt"

reads="$vyxdiag --target 0:image=$work/disk.img,unit-attention=no"
echo "A: $reads < $work/reads.txt > /dev/null"
echo "B: xxd $work/disk.img > /dev/null"

now_ns() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
: >"$work/a" && : >"$work/b"
n=0
while [ "$n" -lt "$runs" ]; do
  t0=$(now_ns); $reads <"$work/reads.txt" >/dev/null || [ $? -eq 1 ]; t1=$(now_ns)
  xxd "$work/disk.img" >/dev/null; t2=$(now_ns)
  echo $(((t1 - t0) / 1000)) >>"$work/a"
  echo $(((t2 - t1) / 1000)) >>"$work/b"
  n=$((n + 1))
done
a=$(median <"$work/a")
b=$(median <"$work/b")
paste "$work/a" "$work/b" | awk '{ print $1 / $2 }' | sort -g >"$work/ratios"
quartiles=$(awk '{ v[NR] = $1 } END { q1 = v[int((NR + 3) / 4)]; q3 = v[int((3 * NR + 3) / 4)]; printf "%.2f-%.2f", q1, q3 }' "$work/ratios")
awk -v a="$a" -v b="$b" -v q="$quartiles" -v n="$runs" 'BEGIN {
  printf "median A %.1f ms, B %.1f ms, A/B %.2f, run by run %s (quartiles of %d)\n", a / 1000, b / 1000, a / b, q, n
}'
