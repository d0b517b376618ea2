# Result 2: the watchdog expires as the Write's run starts.
input '0\n\n3\n0,0,1\n0\n'
vyx --controller fault=watchdog@11 --target 0:size=1M
