# Phase mismatch in DATA IN: the target goes to STATUS halfway through the
# Read's block.
input '0\n\n2\n0,0,1\n0\n'
vyx --target 0:size=1M,fault=short-data:read
