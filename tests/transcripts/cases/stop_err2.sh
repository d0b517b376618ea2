# Script error 2: COMMAND COMPLETE before the Write's status.
input '0\n\n3\n0,0,1\n0\n'
vyx --target 0:size=1M,fault=early-complete:write
