# The Read and Write lines. A block count of 0 is refused with 57 and no
# dump. An answer with only the drive keeps block and count of the last
# dialogue: after the pattern is written to block 5 and Drive_info has put
# its bytes in the buffer, "0" reads block 5 again (the dump shows the
# pattern). A blank instead of a comma converts only the drive, and the
# number after the blank is the next menu choice (3, Write, here).
input_lines <<'IN'
0

2
0,0,0
8
3
0,5,1
1
0
2
0
1
0
2
0 3
0,6,1
0
IN
vyx --target "0:image=$IMG"
