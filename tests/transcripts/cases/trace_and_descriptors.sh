# Files the program must not touch, and how it starts when it cannot.
#  - A closed standard descriptor is opened on /dev/null first, so the image
#    opened next never takes its number: with >&- the banner, with 2>&- the
#    trace, with <&- the image's own bytes (commands) would go astray.
#  - --trace naming one of the images (by another name too) or a file that
#    another program holds locked is refused, status 2, nothing truncated.
#  - A trace that cannot be written is reported once; the session goes on
#    and ends with status 3.
#  - A refused start leaves no data directory behind.
input '0\n\n0\n'
zeros() { [ -z "$(tr -d '\000' <"$1" | head -c 1)" ]; }

: >"$IMG" && truncate -s 1M "$IMG"
"$bin" --target "0:image=$IMG" <"$WORK/input" >&- 2>/dev/null
zeros "$IMG" || fail ">&-: the console's output went into the image"
"$bin" --target "0:image=$IMG" --pci-bios none --trace - <"$WORK/input" >/dev/null 2>&-
zeros "$IMG" || fail "2>&-: the BIOS message or the trace went into the image"
printf '0\n\n8\n3\n0,5,1\n0\n' >"$IMG" && truncate -s 1M "$IMG" && cp "$IMG" "$WORK/before.img"
"$bin" --target "0:image=$IMG" <&- >/dev/null 2>&1
cmp -s "$IMG" "$WORK/before.img" || fail "<&-: the image was read as the operator's input"

printf 'keep' >"$IMG" && truncate -s 1M "$IMG" && cp "$IMG" "$WORK/before.img"
ln "$IMG" "$WORK/link.img"
vyx --trace "$IMG" --target "0:image=$IMG"
vyx --trace "$WORK/./link.img" --target "0:image=$IMG"
cmp -s "$IMG" "$WORK/before.img" || fail "the image was cut by --trace"
if command -v flock >/dev/null 2>&1; then
  flock -o "$IMG" "$bin" --trace "$IMG" --target 0:size=1M <"$WORK/input" >/dev/null \
    2>"$WORK/locked.err" && fail "a locked trace file was accepted"
  grep -q 'is in use by another program' "$WORK/locked.err" || fail "locked: $(cat "$WORK/locked.err")"
  cmp -s "$IMG" "$WORK/before.img" || fail "the locked file was cut by --trace"
fi

vyx --trace /dev/full --target 0:size=1M
vyx --trace /nonexistent/trace
[ ! -e "$XDG_DATA_HOME" ] || fail "a refused start left $XDG_DATA_HOME"
env -u XDG_DATA_HOME "$bin" --trace /nonexistent/trace </dev/null >/dev/null 2>&1
[ ! -e "$HOME/.local" ] || fail "a refused start left $HOME/.local"
