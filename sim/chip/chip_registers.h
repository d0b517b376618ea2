// The chip's register map: every register offset and bit the model gives a
// meaning, the registers that are more than storage, and which of them a
// script, or DMA, may not write. The rest of the model, its disassembler and
// its trace name registers only from here.
//
//   0x00 SCSI_CTL0      0x0B SCSI_BUS_LINES  0x30 SCRIPT_PTR_SAVE (4)
//   0x01 SCSI_CTL1      0x0C DSTAT           0x34 SCRATCHA (4)
//   0x02 SCSI_CTL2      0x10 DSA (4)         0x38 DMA_MODE
//   0x03 SCNTL3         0x14 ISTAT           0x42 SIST0
//   0x04 SCSI_CHIP_ID   0x18 CHIP_TEST0      0x43 SIST1
//   0x05 SYNC_XFER      0x1B CHIP_TEST3      0x48 SEL_TIMEOUT
//   0x08 SCSI_FIRST_BYTE 0x1C TEMP (4)       0x49 GP_TIMER
//   0x0A SSID           0x2C SCRIPT_PTR (4)  0x4A RESPONSE_ID
//                                            0x4E SCSI_TEST2
// Wider registers are little-endian: the lowest offset holds the least
// significant byte. Every other offset of the 256-byte block is storage.
#pragma once

#include <array>
#include <cstdint>

namespace sim::chip {

constexpr int kBlockSize = 256;

enum : int {
  kCtl0 = 0x00,        // SCSI_CTL0
  kCtl1 = 0x01,        // SCSI_CTL1: bit 3 drives RST
  kCtl2 = 0x02,        // SCSI_CTL2: bit 7, a bus free now is unexpected
  kScntl3 = 0x03,      // loaded from the selection word, kept
  kChipId = 0x04,      // SCSI_CHIP_ID: own id, which (re)selections to answer
  kSyncXfer = 0x05,    // the connection's synchronous setting
  kFirstByte = 0x08,   // SCSI_FIRST_BYTE: the message-in byte just moved
  kSsid = 0x0A,        // the id that (re)selected the chip, with bit 7 valid
  kBusLines = 0x0B,    // SCSI_BUS_LINES: the lines as they are; writes ignored
  kDstat = 0x0C,       // DMA conditions; a host read clears them
  kDsa = 0x10,         // 4 bytes: base of table-indirect operands
  kIstat = 0x14,       // interrupt status; bit 6 resets the chip
  kChipTest0 = 0x18,   // CHIP_TEST0
  kChipTest3 = 0x1B,   // CHIP_TEST3: bit 2 discards the FIFO
  kTemp = 0x1C,        // 4 bytes: the return address of CALL
  kScriptPtr = 0x2C,   // 4 bytes: the processor's address; writing 0x2F starts it
  kSave = 0x30,        // SCRIPT_PTR_SAVE, 4 bytes: the second word of an INT
  kScratchA = 0x34,    // SCRATCHA, 4 bytes
  kDmaMode = 0x38,     // memory-move address spaces
  kSist0 = 0x42,       // SCSI conditions; a host read clears them
  kSist1 = 0x43,       // SCSI conditions; a host read clears them
  kSelTimeout = 0x48,  // bits 3-0: the selection time-out
  kGpTimer = 0x49,     // GP_TIMER bits 3-0: the general-purpose timer
  kResponseId = 0x4A,  // the ids the chip answers (re)selection to
  kTest2 = 0x4E,       // SCSI_TEST2
};

// The bytes of the 4-byte registers.
constexpr int kWide = 4;
constexpr bool in_wide(int reg, int base) {
  return reg >= base && reg < base + kWide;
}

namespace ctl1 {
constexpr uint8_t kRst = 0x08;
}
namespace ctl2 {
constexpr uint8_t kConnected = 0x80;  // set at each connection
}
namespace chip_id {
constexpr uint8_t kOwnId = 0x07;  // mask
constexpr uint8_t kAnswerSelection = 0x20;
constexpr uint8_t kAnswerReselection = 0x40;
}  // namespace chip_id
namespace ssid {
constexpr uint8_t kValid = 0x80;  // bits 2-0 hold the id
}
namespace sync_xfer {
constexpr uint8_t kOffset = 0x0F;  // REQ/ACK offset, 0 = asynchronous
constexpr int kPeriodShift = 4;    // bits 7-4: period 160 + 40 x n ns
}  // namespace sync_xfer
// SEL_TIMEOUT and GP_TIMER: the time code in bits 3-0.
constexpr uint8_t kTimeCode = 0x0F;
// SCSI_BUS_LINES: REQ, ACK, BSY, ATN, then MSG, C/D, I/O as the phase.
namespace bus_lines {
constexpr uint8_t kReq = 0x80;
constexpr uint8_t kAck = 0x40;
constexpr uint8_t kBsy = 0x20;
constexpr uint8_t kAtn = 0x08;
constexpr uint8_t kPhase = 0x07;  // mask
}  // namespace bus_lines
namespace dstat {
constexpr uint8_t kIllegal = 0x01;
constexpr uint8_t kWatchdog = 0x02;
constexpr uint8_t kScriptInt = 0x04;
constexpr uint8_t kBusFault = 0x20;
constexpr uint8_t kDataParity = 0x40;  // a DMA read came back with bad PCI parity
}  // namespace dstat
namespace istat {
constexpr uint8_t kDstatPending = 0x01;
constexpr uint8_t kSistPending = 0x02;
constexpr uint8_t kConnected = 0x08;
constexpr uint8_t kReset = 0x40;
constexpr uint8_t kStored = 0x60;  // the bits the host writes and reads back
}  // namespace istat
namespace chip_test3 {
constexpr uint8_t kClearFifo = 0x04;
}
namespace dma_mode {
constexpr uint8_t kDestIo = 0x10;    // memory-move destination in I/O space
constexpr uint8_t kSourceIo = 0x20;  // memory-move source in I/O space
}  // namespace dma_mode
namespace sist0 {
constexpr uint8_t kParity = 0x01;
constexpr uint8_t kBusReset = 0x02;
constexpr uint8_t kUnexpected = 0x04;  // unexpected disconnect
constexpr uint8_t kMismatch = 0x80;    // phase mismatch
}  // namespace sist0
namespace sist1 {
constexpr uint8_t kHandshake = 0x01;
constexpr uint8_t kGpTimer = 0x02;
constexpr uint8_t kSelTimeout = 0x04;
}  // namespace sist1

// The conditions: what a host read clears, and what ISTAT summarises.
constexpr bool is_condition(int reg) {
  return reg == kDstat || reg == kSist0 || reg == kSist1;
}

// Registers a script's register operation may not write: the interrupt
// status, the conditions and SCRIPT_PTR (the run itself). Such an
// instruction is illegal.
constexpr bool refused_to_script(int reg) {
  return reg == kIstat || is_condition(reg) || in_wide(reg, kScriptPtr);
}

// Registers whose writes act beyond storing the byte, or whose reads are
// not the stored byte: everything else is storage to the processor.
constexpr bool acts(int reg) {
  return refused_to_script(reg) || reg == kCtl1 || reg == kBusLines || reg == kChipTest3 ||
         reg == kGpTimer;
}

// DMA reaches the register block as storage only, so it may not write the
// registers that start, stop or time anything.
constexpr bool refused_to_dma(int reg) {
  return refused_to_script(reg) || reg == kCtl1 || reg == kGpTimer;
}

// `acts` as a table, and for each offset how many acting registers lie
// below it, so that a range of registers is checked in one step.
inline constexpr std::array<bool, kBlockSize> kActs = [] {
  std::array<bool, kBlockSize> a{};
  for (int r = 0; r < kBlockSize; ++r) a[r] = acts(r);
  return a;
}();
inline constexpr std::array<uint16_t, kBlockSize + 1> kActingBelow = [] {
  std::array<uint16_t, kBlockSize + 1> below{};
  for (int r = 0; r < kBlockSize; ++r) below[r + 1] = uint16_t(below[r] + (kActs[r] ? 1 : 0));
  return below;
}();

inline bool storage(int reg) {
  return !kActs[reg & 0xFF];
}
// [reg, reg + n) lies within the block (the caller checked) and is all storage.
inline bool storage_range(int reg, uint32_t n) {
  return kActingBelow[reg + n] == kActingBelow[reg];
}

// A register's name by offset (wider registers get one per byte, "DSA0"
// for the least significant), or nullptr for plain storage without one.
const char* register_name(int offset);

}  // namespace sim::chip
