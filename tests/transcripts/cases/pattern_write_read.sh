# The pattern (choice 8), a Write of one block, and a Read of it back after
# Drive_info has put other bytes at the start of the buffer: the block holds
# FF FE ... 01 00 and then the 256 buffer bytes the pattern leaves alone.
input_lines <<'IN'
0

8
3
0,10,1
1
0
2
0,10,1
0
IN
vyx --target "0:image=$IMG"
