# SDTR replies slower than the slowest rate the chip can run (factors 191 and
# 255): the target stays asynchronous, and the period line gives the
# target's own period, not 160 ns. Once in the probe, once from Sync neg.
input '0\n\n6\n1\n0\n'
vyx --target "0:image=$IMG,sync=191/8" --target "1:image=$WORK/b.img,sync=255/15"
