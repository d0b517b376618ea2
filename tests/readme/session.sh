#!/bin/sh
# The README's annotated session against the program: the input the README
# gives for it ("`printf '...' | ./build/vyxdiag` is the session above"),
# piped into a run on a fresh default image, must print the session's lines
# in order.
#
#   session.sh VYXDIAG SOURCE_DIR
#
# How the README shows a terminal, and how this compares it to piped output:
#   - "# ..." lines stand for output left out: any number of lines may come
#     there; other "#" lines are notes and stand for nothing;
#   - an answer typed after a prompt without a line end ("Choose a part: 0")
#     is the prompt followed by the echo, and the line after "Enter Choice
#     ->" is the typed choice: piped input is not echoed, so the echo is not
#     compared;
#   - trailing blanks are not compared (a Markdown page does not keep them).
set -u

bin=$1
readme=$2/README.md
. "$(dirname "$0")/../support/scratch.sh"
scratch_begin readme-session
work=$WORK

awk '/^## A session/ { on = 1; next } on && /^```$/ { if (++fences == 2) exit; next }
     on && fences == 1' "$readme" >"$work/expected"
[ -s "$work/expected" ] || { echo "README: no session block under '## A session'"; exit 1; }
input=$(sed -n "s/.*\`printf '\\([^']*\\)' | \\.\\/build\\/vyxdiag\` is.*/\\1/p" "$readme" |
  head -n 1)
[ -n "$input" ] || { echo "README: no piped input given for the session"; exit 1; }

# shellcheck disable=SC2059
printf "$input" | "$bin" >"$work/raw" 2>"$work/err"
expect_quit $? "$work/err"
# A prompt without a line end is followed at once by the next output: put
# that on a line of its own, as the echo of the answer does on a terminal.
tr -d '\r' <"$work/raw" |
  sed 's/^\(Choose a part: \|Input drive, block, number: \|Input drive, page code, length: \)\(.\)/\1\n\2/' \
    >"$work/actual"

awk '
  function trim(s) { sub(/[ \t]+$/, "", s); return s }
  NR == FNR { actual[++n] = trim($0); next }
  {
    line = trim($0)
    if (line ~ /^# \.\.\./) { gap = 1; next }
    if (line ~ /^#/) next
    if (echo_next) { echo_next = 0; next }
    while (1) {
      a = actual[j + 1]
      prompt = a ~ /: $/ || a ~ /:$/
      if (line == a || (prompt && a != "" && index(line, a) == 1)) break
      if (!gap || j >= n) {
        printf "README line %d: expected \"%s\", the program printed \"%s\" (its line %d)\n",
               FNR, line, a, j + 1
        bad = 1
        exit 1
      }
      j++
    }
    j++
    gap = 0
    if (line ~ /Enter Choice ->$/) echo_next = 1
  }
  END {
    if (bad) exit 1
    if (j < n) { printf "the program printed %d more lines after the session\n", n - j; exit 1 }
    print "the README session matches the program"
  }' "$work/actual" "$work/expected"
