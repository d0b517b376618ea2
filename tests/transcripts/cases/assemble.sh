# --assemble writes the words of a source with each statement as a comment,
# and --disassemble lists them again; a source with errors gets every one
# as FILE:LINE: message and nothing on standard output; a file that is no
# text (a NUL byte) is refused at once.
cat >"$WORK/ok.s" <<'S'
# a label forward, one back, and data
        ORG 0x20000
        ENTRY start
start:  JUMP done WHEN STATUS
        MOVE DATA IN, 4 bytes at buf
done:   INT 0x0000FF00 IF NOT DATA 0x02 IGNORING 0x01
        JUMP start
buf:    BYTE 1, 2, 3
S
vyx --assemble "$WORK/ok.s"
printf '%s\n' "$(cat "$WORK/stdout")" >"$WORK/ok.words"
vyx --disassemble "$WORK/ok.words"
cat >"$WORK/bad.s" <<'S'
        JMP start
start:  MOVE DATA IN, entry
        JUMP nowhere
start:  RETURN
S
vyx --assemble "$WORK/bad.s"
vyx --assemble "$WORK/missing.s"
vyx --assemble /dev/zero
