#!/bin/sh
# Runs every command the README and docs/ show, as written, the way a first
# reader would paste it: in an empty scratch folder, with the answers
# "0\n\n0\n" piped in (choose part 0, a key after the probe, Quit) unless the
# command pipes its own. Fails when a command exits 2 (bad options, an image
# that cannot be opened), cannot be found or run (126, 127), hangs (killed
# after 60 s) or dies of a signal.
#
#   run_commands.sh VYXDIAG SOURCE_DIR
#
# What counts as a command:
#   - every line of a ```sh block (a line ending in \ or | goes on on the
#     next one; # comments and blank lines are not commands); the lines of
#     one block run in order in the same scratch folder, so a block may make
#     a file that its next line uses;
#   - an inline `code span` outside the blocks that runs vyxdiag: one that
#     starts with ./build/vyxdiag, or with vyxdiag and an argument (after
#     VAR=value words), or pipes into either; each runs in a scratch folder
#     of its own. A bare `vyxdiag` is the program's name, not a command.
# Not run: commands that start with cmake or ctest (the build and this test
# run are what the README's first lines do; CI runs them as written).
#
# Markers, an HTML comment on the line just before a block's opening fence:
#   <!-- commands need: TOOL... -->   the block is skipped where a TOOL is
#                                     not installed (say why in the text)
#   <!-- commands not run: REASON --> the block is never run (installing
#                                     packages, commands for the source tree)
#
# ./build/vyxdiag in the scratch folder and vyxdiag on PATH are the binary
# under test. HOME, XDG_DATA_HOME and TMPDIR point into the scratch area, so
# no command touches the user's own default image or leaves files behind.
set -u

bin=$(realpath "$1")
src=$2
. "$(dirname "$0")/../support/scratch.sh"
scratch_begin readme-commands
root=$WORK
mkdir -p "$root/bin"
ln -s "$bin" "$root/bin/vyxdiag"
printf '0\n\n0\n' >"$root/input"

# Prints one record a line, fields split by a tab:
#   B <file:line> <needs|-|skip:REASON>   a new block (an inline command is
#                                         a block of its own)
#   C <command>                           a command of the current block
extract() {
  awk '
    function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
    function is_vyx_command(s) {
      return s ~ /^([A-Za-z_][A-Za-z_0-9]*=(\$\([^)]*\)|[^ ]*) )*(\.\/build\/vyxdiag( |$)|vyxdiag )/ ||
             s ~ /\| *(\.\/build\/)?vyxdiag( |$)/
    }
    FNR == 1 { fence = 0; marker = "-" }
    {
      line = $0
      if (fence) {
        if (trim(line) ~ /^```$/) { fence = 0; marker = "-"; next }
        if (!shell) next
        line = trim(line)
        if (pending != "") { line = pending " " line; pending = "" }
        if (line ~ /\\$/) { pending = substr(line, 1, length(line) - 1); next }
        if (line ~ /\|$/) { pending = line; next }
        if (line == "" || line ~ /^#/ || line ~ /^(cmake|ctest)( |$)/) next
        print "C\t" line
        next
      }
      if (trim(line) ~ /^```/) {
        fence = 1
        shell = trim(line) ~ /^```(sh|shell|bash)$/
        pending = ""
        if (shell) print "B\t" FILENAME ":" FNR "\t" marker
        next
      }
      if (match(line, /<!-- commands need: [^>]*-->/)) {
        m = substr(line, RSTART + 20, RLENGTH - 23)
        marker = trim(m)
        next
      }
      if (match(line, /<!-- commands not run: [^>]*-->/)) {
        marker = "skip:" trim(substr(line, RSTART + 23, RLENGTH - 26))
        next
      }
      if (trim(line) != "") marker = "-"
      rest = line
      while (match(rest, /`[^`]+`/)) {
        span = substr(rest, RSTART + 1, RLENGTH - 2)
        rest = substr(rest, RSTART + RLENGTH)
        if (is_vyx_command(span) && span !~ /^(cmake|ctest)( |$)/) {
          print "B\t" FILENAME ":" FNR "\t-"
          print "C\t" span
        }
      }
    }' "$@"
}

cd "$src" || exit 1
files="README.md"
for f in docs/*.md; do [ -f "$f" ] && files="$files $f"; done
# shellcheck disable=SC2086
extract $files >"$root/commands" || exit 1

passed=0
failed=0
skipped=0
block=0
skip_reason=""
dir=""
tab=$(printf '\t')
while IFS="$tab" read -r kind a b; do
  if [ "$kind" = B ]; then
    block=$((block + 1))
    where=$a
    skip_reason=""
    case $b in
      -) ;;
      skip:*) skip_reason="not run: ${b#skip:}" ;;
      *)
        for tool in $b; do
          command -v "$tool" >/dev/null 2>&1 || skip_reason="$skip_reason no $tool"
        done ;;
    esac
    dir="$root/block$block"
    mkdir -p "$dir/build" "$dir.home/tmp"
    ln -s "$bin" "$dir/build/vyxdiag"
    continue
  fi
  cmd=$a
  if [ -n "$skip_reason" ]; then
    printf '%s\n' "skipped ($skip_reason): $where: $cmd"
    skipped=$((skipped + 1))
    continue
  fi
  (
    cd "$dir" &&
      HOME="$dir.home" XDG_DATA_HOME="$dir.home/data" TMPDIR="$dir.home/tmp" PATH="$root/bin:$PATH" \
        timeout 60 sh -c "$cmd" <"$root/input" >"$dir.out" 2>"$dir.err"
  )
  status=$?
  case $status in
    2 | 124 | 126 | 127 | 1[3-9][0-9] | 2[0-9][0-9])
      printf '%s\n' "FAILED (exit $status): $where: $cmd"
      sed 's/^/    /' "$dir.err" | head -5
      failed=$((failed + 1)) ;;
    *)
      printf '%s\n' "ok (exit $status): $where: $cmd"
      passed=$((passed + 1)) ;;
  esac
done <"$root/commands"

echo "$passed passed, $failed failed, $skipped skipped"
[ $((passed + failed)) -gt 0 ] || { echo "no command found: the extraction is broken"; exit 1; }
[ "$failed" -eq 0 ]
