# --run-script's stops and refusals: a condition the chip raises and the
# time limit end with status 4; a words file runs as its source does; bad
# source, options and ranges are refused with status 2 before anything runs.
truncate -s 1M "$IMG"
cat >"$WORK/absent.s" <<'S'
        SELECT ATN id 5, ALT lost       # nobody at id 5: selection time-out
lost:   INT 0xFF06
S
vyx --run-script "$WORK/absent.s" --target "0:image=$IMG"
cat >"$WORK/wait.s" <<'S'
        WAIT RESELECT, ALT lost         # no disk ever reselects
lost:   INT 0xFF07
S
vyx --run-script "$WORK/wait.s" --target "0:image=$IMG" --limit 5ms
# Words run as the source did; presets and an entry by offset.
cat >"$WORK/scratch.s" <<'S'
        INT 0xFF01
        SCRATCHA0 = SCRATCHA0 + 1
        INT 0
S
vyx --assemble "$WORK/scratch.s"
cp "$WORK/stdout" "$WORK/scratch.words"
vyx --run-script "$WORK/scratch.words" --entry 8 --set SCRATCHA=0x11223344 --set DSA=0x1000 --target "0:image=$IMG"
# Refusals.
printf 'JUMP nowhere\n' >"$WORK/bad.s"
vyx --run-script "$WORK/bad.s" --target "0:image=$IMG"
vyx --run-script "$WORK/scratch.s" --entry main --target "0:image=$IMG"
vyx --run-script "$WORK/scratch.s" --dump 0xA0000,16 --target "0:image=$IMG"
vyx --run-script "$WORK/scratch.s" --dump nolabel,16 --target "0:image=$IMG"
vyx --run-script "$WORK/scratch.s" --set TEMP=1 --target "0:image=$IMG"
vyx --run-script "$WORK/scratch.s" --limit 0s --target "0:image=$IMG"
vyx --entry 8 --target "0:image=$IMG"
printf 'ORG 0x9FFF0\nSPACE 32\n' >"$WORK/high.s"
vyx --run-script "$WORK/high.s" --target "0:image=$IMG"
# Another controller: id 5 answers only on the second bus, which the trace
# labels [1]; a number that names no controller, or one whose registers
# the host cannot reach, is refused.
cat >"$WORK/id5.s" <<'S'
        SELECT ATN id 5, ALT lost
        INT 0                           # id 5 answered
lost:   INT 0xFF06
S
two="--controller device=1 --target 0:image=$IMG --controller device=2"
vyx --run-script "$WORK/id5.s" $two --target "5:image=$WORK/b.img,size=1M" --on-controller 2 --trace -
vyx --run-script "$WORK/id5.s" $two --target "5:image=$WORK/b.img,size=1M"
vyx --run-script "$WORK/id5.s" $two --on-controller 3
vyx --run-script "$WORK/id5.s" --target "0:image=$IMG" --on-controller 2
vyx --run-script "$WORK/id5.s" --target "0:image=$IMG" --on-controller 0
vyx --run-script "$WORK/id5.s" $two,decode=none --on-controller 2
vyx --on-controller 1 --target "0:image=$IMG"
# Words that --assemble wrote keep their source's load address and entries.
cat >"$WORK/copy.s" <<'S'
        ORG 0x20000
        ENTRY go
        INT 0xFF01
go:     MEMORY MOVE 4 bytes from src to dst
        INT 0
src:    WORD 0x11223344
dst:    WORD 0
S
vyx --assemble "$WORK/copy.s"
cp "$WORK/stdout" "$WORK/copy.words"
vyx --run-script "$WORK/copy.words" --entry go --dump 0x20020,4 --target "0:image=$IMG"
