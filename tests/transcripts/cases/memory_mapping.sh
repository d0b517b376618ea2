# Memory-only decoding. Below 1 MiB with the base register's type bits set
# (mem-type=2, "below 1 MiB"): the window is at the base itself, so the probe
# finds the disk and the register test shows offset 0. At or above 1 MiB,
# beside a part whose ports are 0x4000: choosing part 1 reaches it through
# its own I/O base with one line on standard error, and a Write lands on its
# disk, part 0's image untouched. With no decoding at all beside that part,
# the program's own mapping goes to the next free block, 0x4100.
input '0\n\n11\n0\n'
vyx --controller decode=mem,mem-type=2 --target "0:image=$IMG,size=1M"
input '1\n\n8\n3\n0,0,1\n0\n'
vyx --controller device=1,io=0x4000 --target "0:image=$WORK/a.img,size=1M" \
  --controller device=2,decode=mem,mem=0xfe000000 --target "0:image=$WORK/b.img,size=1M"
[ -z "$(tr -d '\000' <"$WORK/a.img" | head -c 1)" ] || fail "part 0's image was written"
[ "$(od -An -tx1 -N4 "$WORK/b.img" | tr -d ' ')" = fffefdfc ] || fail "part 1's image lacks the write"
input '1\nkk0\n'
vyx --controller device=1,io=0x4000 --controller device=2,decode=none --target 0:size=1M
