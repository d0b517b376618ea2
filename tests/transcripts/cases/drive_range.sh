# Drive numbers -1, 7 and 32767 at every question that takes a drive: the
# drive question of choices 1, 5, 6, 7 and 9, and the Read, Write and Mode
# sense lines. Each is refused before any command, and the menu follows.
{
  printf '0\n\n'
  for d in -1 7 32767; do
    for c in 1 5 6 7 9; do printf '%s\n%s\n' "$c" "$d"; done
    printf '2\n%s,0,1\n3\n%s,0,1\n4\n%s,0,12\n' "$d" "$d" "$d"
  done
  printf '0\n'
} >"$WORK/input"
vyx --target "0:image=$IMG"
