# Phase mismatch in MESSAGE OUT: the target takes only the IDENTIFY byte of
# the probe's SDTR request and goes to COMMAND; again for Sync neg.
input '0\n\n6\n0\n0\n'
vyx --target 0:size=1M,sync=50/8,fault=short-msg-out
