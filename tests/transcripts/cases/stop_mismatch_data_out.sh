# Phase mismatch in DATA OUT: the target goes to STATUS halfway through the
# Write's block. The half block is not written: reading the block back shows
# zeros, not the pattern.
input '0\n\n8\n3\n0,0,1\n2\n0,0,1\n0\n'
vyx --target 0:size=1M,fault=short-data:write
