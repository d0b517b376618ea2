# Phase mismatch in MESSAGE IN: the target's SDTR reply stops after its
# EXTENDED MESSAGE byte, and it goes to COMMAND; again for Sync neg.
input '0\n\n6\n0\n0\n'
vyx --target 0:size=1M,sync=50/8,fault=short-sdtr
