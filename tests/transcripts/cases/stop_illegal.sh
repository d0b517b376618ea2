# Result 1: the instruction at the start address of the Write's run (the
# controller's 11th start: the self-test, then 9 runs of the probe) decodes
# as illegal. The offset printed is the selection entry's, 8.
input '0\n\n3\n0,0,1\n0\n'
vyx --controller fault=illegal@11 --target 0:size=1M
