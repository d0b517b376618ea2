# An SDTR reply with an offset above 8 (15) is held to 8.
input '0\n\n0\n'
vyx --target 0:size=1M,sync-reply=50/15
