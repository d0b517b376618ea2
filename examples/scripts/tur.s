# TEST UNIT READY to the disk at SCSI id 0, with nothing but the script:
# select with ATN, IDENTIFY, the command, status, the final message, then
# wait for the disk to leave the bus. The status byte and the message land
# in the data area after the code (dump it with --dump status,2).
#
#   vyxdiag --run-script tur.s --target 0:image=disk.img,size=1M --dump status,2
#
# The first command after a bus reset meets the disk's unit attention:
# status 0x02, CHECK CONDITION. The script asks a second time (SCRATCHA0
# counts), and that answer is 0x00, GOOD.

        ENTRY start

start:  SELECT ATN id 0, ALT lost          # arbitrate, select id 0 with ATN
        MOVE MESSAGE OUT, 1 bytes at identify
        MOVE COMMAND, 6 bytes at tur
        MOVE STATUS, 1 bytes at status
        MOVE MESSAGE IN, 1 bytes at message
        SCSI_CTL2 = SCSI_CTL2 AND 0x7F     # the disconnect that follows is expected
        CLEAR ACK
        WAIT DISCONNECT
        SCRATCHA0 = SCRATCHA0 + 1          # count the tries
        SCSI_FIRST_BYTE = SCRATCHA0 OR 0   # a transfer compares SCSI_FIRST_BYTE
        JUMP start IF DATA 1
        INT 0

lost:   INT 0xFF06                          # selected or reselected instead

identify: BYTE 0x80                         # IDENTIFY, LUN 0, no disconnection
tur:      BYTE 0x00, 0, 0, 0, 0, 0          # TEST UNIT READY
status:   BYTE 0xFF
message:  BYTE 0xFF
