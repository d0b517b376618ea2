#!/bin/sh
# The manual page renders without a warning, and names every option of
# --help and every key of its key lists.
#
#   check_man_page.sh VYXDIAG PAGE   (PAGE may be gzip-compressed)
set -u
bin=$1
page=$2
command -v groff >/dev/null 2>&1 || { echo "groff is not installed"; exit 77; }
case $page in
  *.gz)
    plain=$(mktemp "${TMPDIR:-/tmp}/vyxdiag.XXXXXX.1") || exit 1
    trap 'rm -f "$plain"' EXIT INT TERM
    gzip -dc "$page" >"$plain" || { echo "cannot decompress $page"; exit 1; }
    page=$plain
    ;;
esac

warnings=$(groff -man -ww -z -t "$page" 2>&1)
[ -z "$warnings" ] || { echo "groff warns:"; echo "$warnings"; exit 1; }
text=$(groff -man -Tutf8 -P-cbou "$page" 2>&1) || { echo "groff failed"; exit 1; }
if command -v lexgrog >/dev/null 2>&1; then
  lexgrog "$page" >/dev/null || { echo "lexgrog finds no NAME line in $page"; exit 1; }
fi

status=0
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "MENU CHOICES" RESULTS "EXIT STATUS" FILES \
  ENVIRONMENT EXAMPLES "SEE ALSO"; do
  printf '%s\n' "$text" | grep -qx "$section" || { echo "no section $section"; status=1; }
done
# RESULTS lists the command layer's numbers too (57: blocks out of range),
# each at the start of its entry.
printf '%s\n' "$text" | sed -n '/^RESULTS$/,/^EXIT STATUS$/p' | grep -q '^ *57 ' ||
  { echo "RESULTS lacks 57"; status=1; }
# The options and keys as --help lists them: "  --name ...", "  -h, --help",
# and the first word of each key line ("  image=PATH ...").
help=$("$bin" --help)
for word in $(printf '%s\n' "$help" | sed -n 's/^  \(-[a-zA-Z], \)\{0,1\}\(--[a-z-]*\).*/\2/p') \
  $(printf '%s\n' "$help" | sed -n 's/^  \([a-z][a-z-]*[=[][^ ]*\).*/\1/p; s/^  \([a-z][a-z-]*\)$/\1/p'); do
  printf '%s\n' "$text" | grep -qF -- "$word" || { echo "the page lacks $word"; status=1; }
done
# Each fault kind and command whole, on one line (no word of a list is
# hyphenated across two).
for word in $(printf '%s\n' "$help" | tr '\n' ' ' | grep -o '\(KIND\|CMD\): [^.]*\.' |
  sed 's/^[A-Z]*: //; s/\.$//'); do
  printf '%s\n' "$text" | grep -qw -- "$word" || { echo "the page lacks $word whole"; status=1; }
done
exit $status
