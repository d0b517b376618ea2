# Script error 5: after the Write's status, DATA IN instead of MESSAGE IN.
input '0\n\n3\n0,0,1\n0\n'
vyx --target 0:size=1M,fault=status-phase:write
