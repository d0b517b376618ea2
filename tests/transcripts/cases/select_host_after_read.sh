# fault=select-host:read: the disk passes the probe (it strikes neither at
# power-on nor after the probe's bus reset), a Read completes, and only then
# does the disk select the controller, which the next command meets.
input '0\n\n2\n0,0,1\n1\n0\n0\n'
vyx --target "0:size=1M,fault=select-host:read"
