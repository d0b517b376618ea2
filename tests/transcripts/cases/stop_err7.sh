# Script error 7: the disk disconnects during the Write and then selects the
# controller, which waits for a reselection, instead of reselecting it.
input '0\n\n3\n0,0,1\n0\n'
vyx --target 0:size=1M,fault=reselect-as-select:write
