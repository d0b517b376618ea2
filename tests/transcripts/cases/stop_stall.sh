# Result 7, handshake timer: the target stops halfway through a Write's data.
input '0\n\n3\n0,0,1\n0\n'
vyx --target 0:size=1M,fault=stall:write
