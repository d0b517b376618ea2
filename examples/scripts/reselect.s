# A READ(6) of block 1 from a disk that may disconnect: the IDENTIFY
# grants disconnection (0xC0), and the script follows whatever phase the
# disk asks for. A DISCONNECT message leads to WAIT DISCONNECT and WAIT
# RESELECT; once the disk has reselected and sent its IDENTIFY, the script
# goes on with the phase the disk asks for. SCRATCHA0 counts the
# reselections.
#
#   vyxdiag --run-script reselect.s --target 0:image=disk.img,size=1M,disconnect=1,unit-attention=no \
#           --dump buffer,512
#
# The block lands in `buffer`. The script keeps no data pointer of its
# own: each data phase moves one block to the same place.

        ENTRY start

start:  SELECT ATN id 0, ALT lost
phase:  JUMP msg_out WHEN MESSAGE OUT
        JUMP command IF COMMAND
        JUMP data IF DATA IN
        JUMP status IF STATUS
        JUMP msg_in IF MESSAGE IN
        INT 0xFF01                              # a phase this script does not take

msg_out: MOVE MESSAGE OUT, 1 bytes at identify
        JUMP phase
command: MOVE COMMAND, 6 bytes at read6
        JUMP phase
data:   MOVE DATA IN, 512 bytes at buffer
        JUMP phase
status: MOVE STATUS, 1 bytes at status_byte
        JUMP phase

msg_in: MOVE MESSAGE IN, 1 bytes at message
        JUMP disconnect IF DATA 0x04
        JUMP complete IF DATA 0x00
        CLEAR ACK                               # SAVE DATA POINTER and the like
        JUMP phase
complete:
        SCSI_CTL2 = SCSI_CTL2 AND 0x7F
        CLEAR ACK
        WAIT DISCONNECT
        INT 0
disconnect:
        SCSI_CTL2 = SCSI_CTL2 AND 0x7F
        CLEAR ACK
        WAIT DISCONNECT
        WAIT RESELECT, ALT lost
        SCRATCHA0 = SCRATCHA0 + 1
        INT 0xFF04 WHEN NOT MESSAGE IN
        MOVE MESSAGE IN, 1 bytes at message     # the IDENTIFY of the reselecting disk
        CLEAR ACK
        JUMP phase

lost:   INT 0xFF06

identify:    BYTE 0xC0                          # IDENTIFY, LUN 0, disconnection allowed
read6:       BYTE 0x08, 0, 0, 1, 1, 0           # READ(6) of block 1
status_byte: BYTE 0xFF
message:     BYTE 0xFF
buffer:      SPACE 512
