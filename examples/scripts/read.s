# READ(6) of one block into a data area of the script, through a transfer
# table of its own: the script points DSA at the table, and every move and
# the selection take their count and address from there. A status other
# than GOOD (the unit attention after the bus reset, CHECK CONDITION) is
# copied into SCSI_FIRST_BYTE by a memory move to the chip's own registers
# in I/O space, and the command is sent once more; a second one that is
# not GOOD ends the script with INT 0xFF02.
#
#   vyxdiag --run-script read.s --target 0:image=disk.img,size=1M --dump buffer,512
#
# Block 1 of the disk is then in the dump.

        ENTRY start

chip_io = 0xD800                        # the first controller's I/O base (the default)
block   = 1

start:  DSA0 = table & 0xFF
        DSA1 = table >> 8 & 0xFF
        DSA2 = table >> 16 & 0xFF
        DSA3 = table >> 24 & 0xFF
again:  SELECT ATN, entry device - table, ALT lost
        MOVE MESSAGE OUT, entry identify_e - table
        MOVE COMMAND, entry command_e - table
        JUMP status_in WHEN STATUS      # refused: no data
        MOVE DATA IN, entry data_e - table
status_in:
        MOVE STATUS, entry status_e - table
        MOVE MESSAGE IN, entry message_e - table
        SCSI_CTL2 = SCSI_CTL2 AND 0x7F
        CLEAR ACK
        WAIT DISCONNECT
        DMA_MODE = DMA_MODE OR 0x10     # the next memory move writes I/O space
        MEMORY MOVE 1 bytes from status to chip_io + 0x08
        DMA_MODE = DMA_MODE AND 0xEF
        JUMP good IF DATA 0x00          # the status byte, now in SCSI_FIRST_BYTE
        SCRATCHA1 = SCRATCHA1 + 1
        SCSI_FIRST_BYTE = SCRATCHA1 OR 0
        JUMP again IF DATA 1
        INT 0xFF02
good:   INT 0

lost:   INT 0xFF06

# The transfer table: count and address of each entry.
table:
device:     TABLE 0x33000000 | 0 << 16, 0   # SCNTL3 0x33, id 0, asynchronous
identify_e: TABLE 1, identify
command_e:  TABLE 6, read6
data_e:     TABLE 512, buffer
status_e:   TABLE 1, status
message_e:  TABLE 1, message

identify: BYTE 0x80
read6:    BYTE 0x08, block >> 16 & 0x1F, block >> 8 & 0xFF, block & 0xFF, 1, 0
status:   BYTE 0xFF
message:  BYTE 0xFF
buffer:   SPACE 512
