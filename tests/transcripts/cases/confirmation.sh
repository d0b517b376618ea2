# The confirmation question of Format unit and Prepare drive for DOS:
# "yes" goes ahead and leaves "es", which the next menu read discards (the
# menu comes twice); "n" and an empty line cancel silently; what was typed
# on the drive line after the number is discarded and cannot confirm.
input_lines <<'IN'
0

7
0
yes
9
0
n
9
0

7
0 y
n
0
IN
vyx --target "0:image=$IMG"
