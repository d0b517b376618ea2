# Script error 1: a reserved phase right after the Write's command.
input '0\n\n3\n0,0,1\n0\n'
vyx --target 0:size=1M,fault=reserved-phase:write
