# The program's own script, as source: assembling it gives exactly the 154
# words the program stores, before start-up patches them. Its three entries
# are those the program starts (0x000, 0x008 and 0x010). Every command
# fills the transfer table at DSA first, so on its own the script only
# shows its self-test:
#
#   vyxdiag --run-script stored.s --entry self_test --target 0:image=disk.img,size=1M

        ENTRY self_test, selection, dispatch

# The transfer table's entries (offsets from DSA).
sendmsg    = 0x00
rcvmsg     = 0x08
cmd_adr    = 0x10
device     = 0x18
status_adr = 0x20
ext_buf    = 0x28
sync_in    = 0x30
data_adr   = 0x38

# Interrupt codes.
ok         = 0x00000000
done_init  = 0x00000001
err1       = 0x0000FF01
err2       = 0x0000FF02
err3       = 0x0000FF03
err4       = 0x0000FF04
err5       = 0x0000FF05
err6       = 0x0000FF06
err7       = 0x0000FF07
err9       = 0x0000FF09

# Words start-up patches: where the two data moves keep their entry
# offsets, and SCRATCHA in I/O space.
out_offset  = 0
in_offset   = 0
scratch_adr = 0x000DFE34

self_test:   INT done_init
selection:   SELECT ATN, entry device, ALT lost_select
dispatch:    JUMP msg_in WHEN MESSAGE IN
             JUMP msg_out IF MESSAGE OUT
             JUMP command IF COMMAND
             JUMP data_out IF DATA OUT
             JUMP data_in IF DATA IN
             JUMP status IF STATUS
             INT err1                           # a reserved phase

msg_in:      MOVE MESSAGE IN, entry rcvmsg
             JUMP extended IF DATA 0x01         # EXTENDED MESSAGE
             JUMP disconnect IF DATA 0x04       # DISCONNECT
             CLEAR ACK
             JUMP dispatch IF DATA 0x02         # SAVE DATA POINTER
             JUMP dispatch IF DATA 0x07         # MESSAGE REJECT
             JUMP dispatch IF DATA 0x03         # RESTORE POINTERS
             INT err2

extended:    CLEAR ACK
             MOVE MESSAGE IN, entry ext_buf
             JUMP three IF DATA 0x03
             INT err3
three:       CLEAR ACK
             MOVE MESSAGE IN, entry sync_in
             CLEAR ACK
             JUMP dispatch

disconnect:  SCSI_CTL2 = SCSI_CTL2 AND 0x7F     # the disconnect is expected
             CLEAR ACK
             WAIT DISCONNECT
             WAIT RESELECT, ALT lost_wait
             INT err4 WHEN NOT MESSAGE IN
             MOVE MESSAGE IN, entry rcvmsg      # the IDENTIFY of the reselection
             CLEAR ACK
             INT err9
             JUMP dispatch

msg_out:     MOVE MESSAGE OUT, entry sendmsg
             JUMP dispatch
command:     MOVE COMMAND, entry cmd_adr
             JUMP dispatch

# Each data move steps its own table offset by 8 through SCRATCHA.
data_out:    MOVE DATA OUT, entry data_adr
             DMA_MODE = DMA_MODE AND 0xDF
             DMA_MODE = DMA_MODE OR 0x10
             MEMORY MOVE 4 bytes from out_offset to scratch_adr
             DMA_MODE = DMA_MODE AND 0xCF
             CALL step
             DMA_MODE = DMA_MODE OR 0x20
             DMA_MODE = DMA_MODE AND 0xEF
             MEMORY MOVE 4 bytes from scratch_adr to out_offset
             DMA_MODE = DMA_MODE AND 0xCF
             JUMP dispatch

data_in:     MOVE DATA IN, entry data_adr
             DMA_MODE = DMA_MODE AND 0xDF
             DMA_MODE = DMA_MODE OR 0x10
             MEMORY MOVE 4 bytes from in_offset to scratch_adr
             DMA_MODE = DMA_MODE AND 0xCF
             CALL step
             DMA_MODE = DMA_MODE OR 0x20
             DMA_MODE = DMA_MODE AND 0xEF
             MEMORY MOVE 4 bytes from scratch_adr to in_offset
             DMA_MODE = DMA_MODE AND 0xCF
             JUMP dispatch

step:        SCRATCHA0 = SCRATCHA0 + 0x08
             SCSI_FIRST_BYTE = SCRATCHA0 OR 0x00
             JUMP carry IF DATA 0x00
             RETURN
carry:       SCRATCHA1 = SCRATCHA1 + 0x01
             RETURN

status:      MOVE STATUS, entry status_adr
             INT err5 WHEN NOT MESSAGE IN
             MOVE MESSAGE IN, entry rcvmsg      # COMMAND COMPLETE
             SCSI_CTL2 = SCSI_CTL2 AND 0x7F
             CLEAR ACK
             WAIT DISCONNECT
             INT ok

lost_select: INT err6
lost_wait:   INT err7
