# End of input at every prompt. Each run's input stops right before the
# answer a prompt waits for; no prompt waits or loops on end of input, and
# the program ends as after Quit.
target="0:image=$IMG"
input ''                     # the part prompt
vyx --target "$target"
input '0\n'                  # the key wait after the probe
vyx --target "$target"
input '0\n\n'                # the menu
vyx --target "$target"
input '0\n\n1\n'             # the drive question
vyx --target "$target"
input '0\n\n2\n'             # the Read line
vyx --target "$target"
input '0\n\n3\n'             # the Write line
vyx --target "$target"
input '0\n\n4\n'             # the Mode sense line
vyx --target "$target"
input '0\n\n7\n0\n'          # the confirmation question
vyx --target "$target"
input '0\n\n10\n'            # the key wait after the register display
vyx --target "$target"
input ''                     # the key wait without a PCI BIOS
vyx --pci-bios none --target "$target"
input '0\n\n2\n0,0'          # a last line without its newline is still read
vyx --target "$target"
input '5\n'                  # the part prompt asked again after a bad answer
vyx --target "$target"
input '0\n'                  # the key wait after the program maps an unmapped part
vyx --controller decode=none --target "$target"
