# Result 4: the target drives RST halfway through a Write's data.
input '0\n\n3\n0,0,1\n0\n'
vyx --target 0:size=1M,fault=reset:write
