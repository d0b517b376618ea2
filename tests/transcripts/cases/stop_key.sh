# Result 9, the wait ended by a key: the target disconnects during the Write
# and never comes back. Piped input counts as a key once nothing else can
# happen; the key is not read, so the menu reads the next line.
input '0\n\n3\n0,0,1\n0\n'
vyx --target 0:size=1M,fault=hang:write
