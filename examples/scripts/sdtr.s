# Synchronous negotiation: IDENTIFY and a SYNCHRONOUS DATA TRANSFER REQUEST
# (period factor 50, 200 ns; offset 8) in one message-out phase, the disk's
# answer read byte by byte, then a TEST UNIT READY. The answer lands in
# `reply`: 01 03 01 and the factor and offset the disk agrees to, or 07
# (MESSAGE REJECT) from a disk that offers no synchronous transfer.
#
#   vyxdiag --run-script sdtr.s --target 0:image=disk.img,size=1M,sync=50/8 --dump reply,5
#
# The script only reads the answer: loading SYNC_XFER from it, at the next
# selection, is the host's business.

        ENTRY start

start:  SELECT ATN id 0, ALT lost
        MOVE MESSAGE OUT, 6 bytes at request
        INT 0xFF04 WHEN NOT MESSAGE IN          # the disk answers the request first
        MOVE MESSAGE IN, 1 bytes at reply
        JUMP rejected IF DATA 0x07
        INT 0xFF02 IF NOT DATA 0x01             # neither SDTR nor MESSAGE REJECT
        CLEAR ACK
        MOVE MESSAGE IN, 1 bytes at reply + 1   # the length
        INT 0xFF03 IF NOT DATA 0x03
        CLEAR ACK
        MOVE MESSAGE IN, 3 bytes at reply + 2   # code, period factor, offset
rejected:
        CLEAR ACK
        MOVE COMMAND, 6 bytes at tur
        MOVE STATUS, 1 bytes at status
        MOVE MESSAGE IN, 1 bytes at message
        SCSI_CTL2 = SCSI_CTL2 AND 0x7F
        CLEAR ACK
        WAIT DISCONNECT
        INT 0

lost:   INT 0xFF06

request: BYTE 0x80, 0x01, 0x03, 0x01, 50, 8   # IDENTIFY, then SDTR: factor 50, offset 8
reply:   BYTE 0, 0, 0, 0, 0
tur:     BYTE 0, 0, 0, 0, 0, 0
status:  BYTE 0xFF
message: BYTE 0xFF
