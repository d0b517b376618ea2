// The controller's registers: byte offsets from register 0 of the block.
#pragma once

enum : int {
  SCSI_CTL0 = 0x00,
  SCSI_CTL1 = 0x01,  // bit 3 drives SCSI RST
  SCSI_CTL2 = 0x02,  // bit 7: a bus free while connected is unexpected
  SCNTL3 = 0x03,
  SCSI_CHIP_ID = 0x04,  // own id in bits 2-0; 0x20/0x40 enable selection/reselection answers
  SYNC_XFER = 0x05,
  SCSI_FIRST_BYTE = 0x08,
  SCSI_BUS_LINES = 0x0B,  // bits 2-0: the bus phase
  DSTAT = 0x0C,           // read clears it
  DSA = 0x10,             // 0x10-0x13: physical address of the transfer table
  ISTAT = 0x14,           // 0x40 reset; 0x01 DSTAT pending; 0x02 SIST0/SIST1 pending
  CHIP_TEST0 = 0x18,
  CHIP_TEST3 = 0x1B,       // bit 2 discards the FIFO
  SCRIPT_PTR = 0x2C,       // 0x2C-0x2F; writing 0x2F starts the script processor
  SCRIPT_PTR_SAVE = 0x30,  // 0x30-0x33: second word of the INT instruction
  SCRATCHA = 0x34,         // 0x34-0x37
  SCRATCHA0 = 0x34,
  SCRATCHA1 = 0x35,
  DMA_MODE = 0x38,  // 0x20 memory-move source in I/O space; 0x10 destination
  SIST0 = 0x42,     // read clears it
  SIST1 = 0x43,     // read clears it
  SEL_TIMEOUT = 0x48,
  RESPONSE_ID = 0x4A,
  SCSI_TEST2 = 0x4E,
};

// ISTAT bits.
enum : unsigned char { ISTAT_DIP = 0x01, ISTAT_SIP = 0x02, ISTAT_RST = 0x40 };
// DSTAT bits.
enum : unsigned char { DSTAT_IID = 0x01, DSTAT_WTD = 0x02, DSTAT_SIR = 0x04, DSTAT_BF = 0x20 };
// SIST0 bits.
enum : unsigned char { SIST0_PAR = 0x01, SIST0_RST = 0x02, SIST0_UDC = 0x04, SIST0_MA = 0x80 };
// SIST1 bits.
enum : unsigned char { SIST1_HTH = 0x01, SIST1_GEN = 0x02, SIST1_STO = 0x04 };
