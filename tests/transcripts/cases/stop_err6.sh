# Script error 6: the disk selects the controller at power-on and after each
# command it completes, so the controller, about to select, is selected
# first: in the probe's first command, and in the second Drive_info.
input '0\n\n1\n0\n1\n0\n0\n'
vyx --target 0:size=1M,fault=select-host
