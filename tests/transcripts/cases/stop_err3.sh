# Script error 3: the target answers the probe's SDTR with a 2-byte
# extended message, and again for Sync neg.
input '0\n\n6\n0\n0\n'
vyx --target 0:size=1M,sync=50/8,fault=ext-length
