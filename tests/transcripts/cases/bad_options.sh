# Bad options: one line on standard error, exit status 2, nothing started
# (nothing on standard output, no image created).
vyx --no-such-option
vyx -x
vyx --realtime=yes
vyx --tra out.txt
vyx --disassemble=
vyx --target
vyx --target "9:image=$IMG"
vyx --target "0:image=$IMG,colour=blue"
vyx --target "0:image=$IMG" --target "0:image=$WORK/other.img"
vyx --controller device=5
# The same mistake reads alike in every key list.
vyx --target "0:image=$IMG,disconnect=+1"
vyx --controller io=+0xd800
vyx --controller io=0xe000 --controller device=2,io=0xe000
vyx --pci-bios 64
vyx --trace-script
vyx --trace "$WORK/no/such/dir/trace.txt" --target "0:image=$IMG"
vyx --vcd -
vyx --vcd "$WORK/no/such/dir/bus.vcd" --target "0:image=$IMG"
vyx --trace "$WORK/bus.out" --vcd "$WORK/bus.out" --target "0:image=$IMG"
[ -e "$WORK/bus.out" ] && fail "a refused start-up left $WORK/bus.out"
vyx extra
vyx --target "0:image=$WORK/no/such/dir/disk.img"
vyx --target "0:image=$IMG" --target "1:image=$WORK/no/such/dir/disk.img"
[ -e "$IMG" ] && fail "a refused start-up created $IMG"
# An image another program holds.
: >"$IMG"
exec 9<"$IMG"
flock -x 9 || fail "cannot lock $IMG for the test"
vyx --target "0:image=$IMG"
exec 9<&-
