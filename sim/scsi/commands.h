// The SCSI commands this system knows, one row each: opcode, name, command
// block length, how the transfer follows from the command block, whether
// the command needs (or changes) the medium, and how the trace shows its
// fields. The disk, the pass-through, the trace and the tests all read
// these rows; a new command is one more row.
#pragma once

#include <cstdint>

namespace sim::scsi {

// Opcodes the code refers to by name.
namespace op {
constexpr uint8_t kTestUnitReady = 0x00;
constexpr uint8_t kRequestSense = 0x03;
constexpr uint8_t kFormatUnit = 0x04;
constexpr uint8_t kRead6 = 0x08;
constexpr uint8_t kWrite6 = 0x0A;
constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kModeSense6 = 0x1A;
constexpr uint8_t kReadCapacity = 0x25;
constexpr uint8_t kRead10 = 0x28;
constexpr uint8_t kWrite10 = 0x2A;
constexpr uint8_t kVerify10 = 0x2F;
constexpr uint8_t kModeSense10 = 0x5A;
constexpr uint8_t kServiceActionIn16 = 0x9E;
}  // namespace op

// Which way a command's data goes: from the target (in) or to it (out).
enum class Direction : uint8_t { kNone, kIn, kOut };

// What a command's transfer length field counts.
enum class Counts : uint8_t {
  kNothing,   // no data
  kBytes,     // an allocation or parameter list length
  kBlocks,    // a transfer length in blocks
  kBlocks6,   // READ(6) / WRITE(6): 0 means 256 blocks
  kFixed,     // always `at` bytes (READ CAPACITY)
  kUnstated,  // a parameter list that states its own size: not known from the block
};

// How the trace shows the fields after the command's name.
enum class Shown : uint8_t {
  kNothing,
  kAllocation,     // " allocation length N" from the length field
  kParameterList,  // " parameter list length N" from the length field
  kInquiry,        // EVPD page and allocation length
  kModeSense,      // page code, page control, allocation length, DBD
  kFormat,         // FmtData, CmpLst, defect list format, interleave
  kCapacity,       // block address and PMI
  kBlock6,         // block address of a 6-byte command
  kBlockLength6,   // block address and length of a 6-byte command
  kBlock10,        // block address of a 10-byte command
  kBlockLength10,  // block address and length of a 10-byte command
};

struct Command {
  uint8_t code;
  const char* name;  // as the trace shows it
  uint8_t length;    // command block length
  Direction dir;     // of the data, when there is any
  Counts counts;     // what the transfer length field counts
  uint8_t at;        // first byte of that field (kFixed: the byte count)
  uint8_t bytes;     // size of the field, most significant byte first
  bool medium;       // needs the medium: refused while the unit is not ready
  bool writes;       // changes the medium: refused on a read-only unit
  bool rw;           // its data is medium data (READ, WRITE): disconnections apply
  Shown shown;
};

// The row of `code`, or nullptr for an opcode this system does not know.
const Command* find_command(uint8_t code);

// The value of the command's transfer length field (0 where it has none).
uint64_t length_field(const uint8_t* cdb, const Command& command);

}  // namespace sim::scsi
