#!/bin/sh
# The README's apt-get line names the same packages as .ci/run's, so that a
# fresh machine set up from the README builds and tests what CI does.
#
#   apt_lines.sh SOURCE_DIR
set -u
src=$1

# The words after "apt-get install" up to the end of the command (lines
# ending in \ go on), without options and redirections, one a line, sorted.
packages() {
  awk '
    /apt-get install/ { on = 1; sub(/.*apt-get install/, "") }
    on {
      line = $0; more = line ~ /\\$/; sub(/\\$/, "", line)
      n = split(line, w, " ")
      for (i = 1; i <= n; i++) if (w[i] !~ /^[->]/) print w[i]
      if (!more) exit
    }' "$1" | sort
}

readme=$(packages "$src/README.md")
ci=$(packages "$src/.ci/run")
[ -n "$ci" ] || { echo ".ci/run: no apt-get install line found"; exit 1; }
if [ "$readme" != "$ci" ]; then
  echo "the README's apt-get line and .ci/run's differ (< README, > .ci/run):"
  printf '%s\n' "$readme" >"${TMPDIR:-/tmp}/apt-readme.$$"
  printf '%s\n' "$ci" | diff "${TMPDIR:-/tmp}/apt-readme.$$" - | grep '^[<>]'
  rm -f "${TMPDIR:-/tmp}/apt-readme.$$"
  exit 1
fi
echo "README and .ci/run install the same $(printf '%s\n' "$ci" | wc -l) packages"
