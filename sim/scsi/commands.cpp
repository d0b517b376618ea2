/*
 * Holds one constant row per known opcode and answers two questions from it: which row an opcode
 * has, and what number its transfer length field carries. A caller first gets a row from
 * find_command, checks it for null, then passes it with the same command block to length_field,
 * which takes the field's place and size from the row. Nothing here changes at run time, so there
 * is no state to set up or share.
 */
#include "sim/scsi/commands.h"

#include "sim/scsi/cdb.h"

namespace sim::scsi {

namespace {

using C = Counts;
using D = Direction;
using S = Shown;
// These fill the medium, writes and rw columns: Y, N, Y for READ(6) means it needs the medium,
// leaves it unchanged and carries medium data.
constexpr bool N = false, Y = true;

// The length of each row is SCSI-2's for the opcode's group; medium, writes
// and rw as the header says.
// clang-format off
constexpr Command kCommands[] = {
    // code  name                           len  dir       counts         at  bytes medium writes rw  shown
    {0x00, "TEST UNIT READY",              6,  D::kNone, C::kNothing,   0,  0,  Y, N, N, S::kNothing},
    {0x01, "REZERO UNIT",                  6,  D::kNone, C::kNothing,   0,  0,  Y, N, N, S::kNothing},
    {0x03, "REQUEST SENSE",                6,  D::kIn,   C::kBytes,     4,  1,  N, N, N, S::kAllocation},
    {0x04, "FORMAT UNIT",                  6,  D::kNone, C::kNothing,   0,  0,  Y, Y, N, S::kFormat},
    {0x07, "REASSIGN BLOCKS",              6,  D::kOut,  C::kUnstated,  0,  0,  Y, Y, N, S::kNothing},
    {0x08, "READ(6)",                      6,  D::kIn,   C::kBlocks6,   4,  1,  Y, N, Y, S::kBlockLength6},
    {0x0A, "WRITE(6)",                     6,  D::kOut,  C::kBlocks6,   4,  1,  Y, Y, Y, S::kBlockLength6},
    {0x0B, "SEEK(6)",                      6,  D::kNone, C::kNothing,   0,  0,  Y, N, N, S::kBlock6},
    {0x12, "INQUIRY",                      6,  D::kIn,   C::kBytes,     3,  2,  N, N, N, S::kInquiry},
    {0x15, "MODE SELECT(6)",               6,  D::kOut,  C::kBytes,     4,  1,  N, N, N, S::kParameterList},
    {0x16, "RESERVE",                      6,  D::kNone, C::kNothing,   0,  0,  N, N, N, S::kNothing},
    {0x17, "RELEASE",                      6,  D::kNone, C::kNothing,   0,  0,  N, N, N, S::kNothing},
    {0x1A, "MODE SENSE(6)",                6,  D::kIn,   C::kBytes,     4,  1,  N, N, N, S::kModeSense},
    {0x1B, "START STOP UNIT",              6,  D::kNone, C::kNothing,   0,  0,  N, N, N, S::kNothing},
    {0x1C, "RECEIVE DIAGNOSTIC RESULTS",   6,  D::kIn,   C::kBytes,     3,  2,  N, N, N, S::kNothing},
    {0x1D, "SEND DIAGNOSTIC",              6,  D::kOut,  C::kBytes,     3,  2,  N, N, N, S::kNothing},
    {0x1E, "PREVENT ALLOW MEDIUM REMOVAL", 6,  D::kNone, C::kNothing,   0,  0,  N, N, N, S::kNothing},
    {0x25, "READ CAPACITY",                10, D::kIn,   C::kFixed,     8,  0,  Y, N, N, S::kCapacity},
    {0x28, "READ(10)",                     10, D::kIn,   C::kBlocks,    7,  2,  Y, N, Y, S::kBlockLength10},
    {0x2A, "WRITE(10)",                    10, D::kOut,  C::kBlocks,    7,  2,  Y, Y, Y, S::kBlockLength10},
    {0x2B, "SEEK(10)",                     10, D::kNone, C::kNothing,   0,  0,  Y, N, N, S::kBlock10},
    {0x2E, "WRITE AND VERIFY(10)",         10, D::kOut,  C::kBlocks,    7,  2,  Y, Y, N, S::kBlockLength10},
    {0x2F, "VERIFY(10)",                   10, D::kOut,  C::kBlocks,    7,  2,  Y, N, N, S::kBlockLength10},
    {0x35, "SYNCHRONIZE CACHE",            10, D::kNone, C::kNothing,   0,  0,  Y, N, N, S::kNothing},
    {0x37, "READ DEFECT DATA(10)",         10, D::kIn,   C::kBytes,     7,  2,  N, N, N, S::kNothing},
    {0x3B, "WRITE BUFFER",                 10, D::kOut,  C::kBytes,     6,  3,  N, N, N, S::kNothing},
    {0x3C, "READ BUFFER",                  10, D::kIn,   C::kBytes,     6,  3,  N, N, N, S::kNothing},
    {0x4C, "LOG SELECT",                   10, D::kOut,  C::kBytes,     7,  2,  N, N, N, S::kNothing},
    {0x4D, "LOG SENSE",                    10, D::kIn,   C::kBytes,     7,  2,  N, N, N, S::kNothing},
    {0x55, "MODE SELECT(10)",              10, D::kOut,  C::kBytes,     7,  2,  N, N, N, S::kParameterList},
    {0x5A, "MODE SENSE(10)",               10, D::kIn,   C::kBytes,     7,  2,  N, N, N, S::kModeSense},
    {0x88, "READ(16)",                     16, D::kIn,   C::kBlocks,    10, 4,  Y, N, Y, S::kNothing},
    {0x8A, "WRITE(16)",                    16, D::kOut,  C::kBlocks,    10, 4,  Y, Y, Y, S::kNothing},
    {0x9E, "SERVICE ACTION IN(16)",        16, D::kIn,   C::kBytes,     10, 4,  N, N, N, S::kNothing},
    {0xA0, "REPORT LUNS",                  12, D::kIn,   C::kBytes,     6,  4,  N, N, N, S::kNothing},
    {0xA8, "READ(12)",                     12, D::kIn,   C::kBlocks,    6,  4,  Y, N, Y, S::kNothing},
    {0xAA, "WRITE(12)",                    12, D::kOut,  C::kBlocks,    6,  4,  Y, Y, Y, S::kNothing},
};
// clang-format on

}  // namespace

// The pointer leads into the constant table, so it stays valid for the whole run and must not be
// freed.
const Command* find_command(uint8_t code) {
  // Opcodes are compared by value, so rows may stand in any order, but each opcode needs a single
  // row: a second one would never be found.
  for (const Command& c : kCommands)
    if (c.code == code) return &c;
  return nullptr;
}

// The block must reach the end of the field: READ(16) reads bytes 10 to 13. The result is in bytes
// or blocks depending on `counts`, so a caller must look at that before using it as a size.
uint64_t length_field(const uint8_t* cdb, const Command& command) {
  switch (command.counts) {
    case Counts::kBytes:
    case Counts::kBlocks:
      // For READ(10), `at` 7 and `bytes` 2 with 01 00 in the block give 256 blocks; a zero field
      // stays 0 here.
      return be(cdb + command.at, command.bytes);
    case Counts::kBlocks6:
      // Byte 4 holding 0 comes back as 256, so this case never returns 0. Before `::` the name
      // means the namespace, not the parameter.
      return cdb::blocks6(cdb);
    case Counts::kNothing:
    case Counts::kFixed:
    case Counts::kUnstated:
      // A kFixed row keeps its byte count in `at` (8 for READ CAPACITY), which is no offset into
      // the block, so it must not be read as a field.
      break;
  }
  // Zero does not prove that no data moves: kFixed and kUnstated commands end here too.
  return 0;
}

}  // namespace sim::scsi
