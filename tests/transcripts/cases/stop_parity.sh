# Result 3: bad parity on the status byte of a Write (a command without
# data in).
input '0\n\n3\n0,0,1\n0\n'
vyx --target 0:size=1M,fault=parity:write
