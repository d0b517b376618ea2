#include "sim/disk/expected_transfer.h"

namespace sim::disk {

namespace {

using Dir = LinkCommand::Dir;

// Where a command keeps its length, and what it counts.
enum class Counts : uint8_t {
  kNothing,  // no data
  kBytes,    // an allocation or parameter list length
  kBlocks,   // a transfer length in blocks
  kBlocks6,  // READ(6) / WRITE(6): 0 means 256 blocks
  kFixed,    // always `at` bytes (READ CAPACITY)
};

struct Rule {
  uint8_t code;
  Dir dir;
  Counts counts;
  uint8_t at;     // first byte of the length field (kFixed: the byte count)
  uint8_t bytes;  // size of the length field, most significant byte first
};

constexpr Rule kRules[] = {
    {0x00, Dir::kNone, Counts::kNothing, 0, 0},  // TEST UNIT READY
    {0x01, Dir::kNone, Counts::kNothing, 0, 0},  // REZERO UNIT
    {0x03, Dir::kIn, Counts::kBytes, 4, 1},      // REQUEST SENSE
    {0x04, Dir::kNone, Counts::kNothing, 0, 0},  // FORMAT UNIT (without FmtData)
    {0x08, Dir::kIn, Counts::kBlocks6, 4, 1},    // READ(6)
    {0x0A, Dir::kOut, Counts::kBlocks6, 4, 1},   // WRITE(6)
    {0x0B, Dir::kNone, Counts::kNothing, 0, 0},  // SEEK(6)
    {0x12, Dir::kIn, Counts::kBytes, 3, 2},      // INQUIRY (SCSI-2: byte 3 reserved, so 0)
    {0x15, Dir::kOut, Counts::kBytes, 4, 1},     // MODE SELECT(6)
    {0x16, Dir::kNone, Counts::kNothing, 0, 0},  // RESERVE(6)
    {0x17, Dir::kNone, Counts::kNothing, 0, 0},  // RELEASE(6)
    {0x1A, Dir::kIn, Counts::kBytes, 4, 1},      // MODE SENSE(6)
    {0x1B, Dir::kNone, Counts::kNothing, 0, 0},  // START STOP UNIT
    {0x1C, Dir::kIn, Counts::kBytes, 3, 2},      // RECEIVE DIAGNOSTIC RESULTS
    {0x1D, Dir::kOut, Counts::kBytes, 3, 2},     // SEND DIAGNOSTIC
    {0x1E, Dir::kNone, Counts::kNothing, 0, 0},  // PREVENT ALLOW MEDIUM REMOVAL
    {0x25, Dir::kIn, Counts::kFixed, 8, 0},      // READ CAPACITY(10)
    {0x28, Dir::kIn, Counts::kBlocks, 7, 2},     // READ(10)
    {0x2A, Dir::kOut, Counts::kBlocks, 7, 2},    // WRITE(10)
    {0x2B, Dir::kNone, Counts::kNothing, 0, 0},  // SEEK(10)
    {0x2E, Dir::kOut, Counts::kBlocks, 7, 2},    // WRITE AND VERIFY(10)
    {0x2F, Dir::kOut, Counts::kBlocks, 7, 2},    // VERIFY(10): data only with BYTCHK
    {0x35, Dir::kNone, Counts::kNothing, 0, 0},  // SYNCHRONIZE CACHE(10)
    {0x37, Dir::kIn, Counts::kBytes, 7, 2},      // READ DEFECT DATA(10)
    {0x3B, Dir::kOut, Counts::kBytes, 6, 3},     // WRITE BUFFER
    {0x3C, Dir::kIn, Counts::kBytes, 6, 3},      // READ BUFFER
    {0x4C, Dir::kOut, Counts::kBytes, 7, 2},     // LOG SELECT
    {0x4D, Dir::kIn, Counts::kBytes, 7, 2},      // LOG SENSE
    {0x55, Dir::kOut, Counts::kBytes, 7, 2},     // MODE SELECT(10)
    {0x5A, Dir::kIn, Counts::kBytes, 7, 2},      // MODE SENSE(10)
    {0x88, Dir::kIn, Counts::kBlocks, 10, 4},    // READ(16)
    {0x8A, Dir::kOut, Counts::kBlocks, 10, 4},   // WRITE(16)
    {0x9E, Dir::kIn, Counts::kBytes, 10, 4},     // SERVICE ACTION IN(16): READ CAPACITY(16) only
    {0xA0, Dir::kIn, Counts::kBytes, 6, 4},      // REPORT LUNS
    {0xA8, Dir::kIn, Counts::kBlocks, 6, 4},     // READ(12)
    {0xAA, Dir::kOut, Counts::kBlocks, 6, 4},    // WRITE(12)
};

const Rule* find_rule(uint8_t code) {
  for (const Rule& r : kRules)
    if (r.code == code) return &r;
  return nullptr;
}

uint64_t field(const uint8_t* cdb, int at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | cdb[at + i];
  return v;
}

}  // namespace

ExpectedTransfer expected_transfer(const uint8_t* cdb, uint32_t block) {
  ExpectedTransfer out;
  const Rule* rule = find_rule(cdb[0]);
  if (rule == nullptr) return out;
  // FORMAT UNIT with FmtData sends a parameter list that states its own
  // size: the command block alone does not tell how much follows.
  if (cdb[0] == 0x04 && (cdb[1] & 0x10)) {
    out.outcome = ExpectedTransfer::kBadField;
    out.field = 1;
    return out;
  }
  if (cdb[0] == 0x9E && (cdb[1] & 0x1F) != 0x10) return out;  // only READ CAPACITY(16)
  out.outcome = ExpectedTransfer::kKnown;
  out.dir = rule->dir;
  switch (rule->counts) {
    case Counts::kNothing:
      out.dir = Dir::kNone;
      break;
    case Counts::kBytes:
      out.length = field(cdb, rule->at, rule->bytes);
      break;
    case Counts::kBlocks:
      out.length = field(cdb, rule->at, rule->bytes) * block;
      break;
    case Counts::kBlocks6:
      out.length = (cdb[rule->at] == 0 ? 256 : cdb[rule->at]) * uint64_t(block);
      break;
    case Counts::kFixed:
      out.length = rule->at;
      break;
  }
  if (cdb[0] == 0x2F && !(cdb[1] & 0x02)) out.length = 0;  // VERIFY without BYTCHK: medium only
  if (out.length == 0) out.dir = Dir::kNone;
  return out;
}

}  // namespace sim::disk
