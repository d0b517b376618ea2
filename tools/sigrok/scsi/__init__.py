##
## This file is part of vyxdiag (MIT licence).
##

'''
A sigrok protocol decoder for the SCSI-2 parallel bus as vyxdiag's waveform
dump (--vcd) gives it: the 18 lines BSY, SEL, ATN, RST, REQ, ACK, MSG, C/D,
I/O, DB0-DB7 and DBP, 1 = asserted. It shows the bus phases, arbitration,
selection and reselection with their ids, each command with its opcode's
name, the messages, the status and the data bytes. It stacks on nothing:
point SIGROKDECODE_DIR at the folder that holds this one.
'''

from .pd import Decoder
