# --disassemble lists a file of script words and ends with the
# disassembler's status; nothing else starts (no banner, no image).
cat >"$WORK/words.txt" <<'W'
# jump on message in, then a script interrupt
878B0000
00000030
98080000
0000FF09
W
vyx --disassemble "$WORK/words.txt"
vyx --disassemble "$WORK/missing.txt"
# Not a file of words: an endless stream of zeros, and an empty file.
vyx --disassemble /dev/zero
vyx --disassemble /dev/null
