# Numbers too large for the variable they are read into are out of range,
# answered as the nearest out-of-range value of their prompt, never wrapped
# into range: part 65536 (bell, prompt again), menu choices 65546 and
# 4294967296 (menu again, no Quit), drive 65536 at the drive question of
# Drive_info, Format unit and Prepare drive for DOS and at the Write line,
# block 4294967301 (the command layer's range refusal), 65536 and -65535
# blocks (too many; C would make -65535 one block), a mode sense length of
# 70000. Nothing reaches the disk.
input '65536\n0\n\n65546\n4294967296\n1\n65536\n7\n65536\ny\n9\n65536\ny\n3\n65536,4294967301,1\n3\n0,4294967301,1\n3\n0,0,65536\n2\n0,0,-65535\n4\n0,63,70000\n0\n'
vyx --target "0:image=$IMG,size=1M"
[ -z "$(tr -d '\000' <"$IMG" | head -c 1)" ] || fail "the image was written"
