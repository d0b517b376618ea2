# Result 7, general-purpose timer: it expires as the Write's run starts.
input '0\n\n3\n0,0,1\n0\n'
vyx --controller fault=gp-timer@11 --target 0:size=1M
