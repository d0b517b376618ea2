# The example scripts of examples/scripts/ run with --run-script as their
# own comments say, on a disk image of 1 MiB whose block 1 holds a known
# text. The READ example's dump must be that block, byte for byte.
ex="$(dirname "$case_file")/../../../examples/scripts"
mask="s|$ex|@EXAMPLES@|g"
truncate -s 1M "$IMG"
printf 'block one of the disk image, as the dump must show it' |
  dd of="$IMG" bs=512 seek=1 conv=notrunc 2>/dev/null || fail "cannot write the image"

# The dump's bytes as one hex string, and the image's block.
dumped() { awk '/^Dump of/ { on = 1; next } on && /^ *[0-9a-f]+: / { sub(/^ *[0-9a-f]+: /, ""); sub(/   .*/, ""); printf "%s", $0 }' "$WORK/stdout" | tr -d ' '; }
block_of() { od -An -v -tx1 -j $((512 * $2)) -N 512 "$1" | tr -d ' \n'; }

vyx --run-script "$ex/tur.s" --target "0:image=$IMG" --dump status,2
vyx --run-script "$ex/read.s" --target "0:image=$IMG" --dump buffer,512
[ "$(dumped)" = "$(block_of "$IMG" 1)" ] || fail "the READ example's dump is not block 1 of the image"
vyx --run-script "$ex/sdtr.s" --target "0:image=$IMG,sync=50/8" --dump reply,5
vyx --run-script "$ex/sdtr.s" --target "0:image=$IMG" --dump reply,5
vyx --run-script "$ex/reselect.s" --target "0:image=$IMG,disconnect=1,unit-attention=no" --dump buffer,64
vyx --run-script "$ex/stored.s" --entry self_test --target "0:image=$IMG"
# Started at the phase dispatch with no target connected: the chip finds
# nobody on the bus. The trace's script line counts from the load address.
vyx --run-script "$ex/stored.s" --entry dispatch --target "0:image=$IMG" --trace - --trace-script
