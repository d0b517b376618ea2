# Result 10: the Write's first DMA access, its instruction fetch, fails.
input '0\n\n3\n0,0,1\n0\n'
vyx --controller fault=bus-fault@11 --target 0:size=1M
