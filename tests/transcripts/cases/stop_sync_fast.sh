# An SDTR reply faster than 160 ns (factor 25, 100 ns) is held to 160 ns.
input '0\n\n0\n'
vyx --target 0:size=1M,sync-reply=25/8
