# A PC without PCI BIOS services: no list and no part prompt; the program
# goes on with its initial register window, which is where the controller's
# memory window is by default, and probes the disk through it.
input '\n\n11\n0\n'
vyx --pci-bios none --target "0:image=$IMG,sync=50/8"
