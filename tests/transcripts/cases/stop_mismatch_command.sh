# Phase mismatch in COMMAND: after the Write's first command byte the target
# asks for the command again with RESTORE POINTERS (MESSAGE IN).
input '0\n\n3\n0,0,1\n0\n'
vyx --target 0:size=1M,fault=command-retry:write
