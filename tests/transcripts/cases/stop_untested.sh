# Result 9 without a key: the Write's instruction fetch comes back with bad
# PCI parity, a condition bit the program does not test. Nothing is printed
# before the number.
input '0\n\n3\n0,0,1\n0\n'
vyx --controller fault=pci-parity@11 --target 0:size=1M
