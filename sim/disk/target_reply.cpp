/*
 * Works out how many data-in bytes of a target's reply count as moved. transferred_bytes goes by
 * the status first, and only for CHECK CONDITION does it have parse_sense bring fixed or
 * descriptor sense into one form. A medium error then needs the first block of the READ, which
 * read_start gets through medium_blocks, and the length from expected_transfer. Nothing is kept
 * between calls.
 */
#include "sim/disk/target_reply.h"

#include <algorithm>

#include "sim/disk/expected_transfer.h"
#include "sim/disk/sense.h"
#include "sim/scsi/cdb.h"
#include "sim/scsi/commands.h"

namespace sim::disk {

namespace {

constexpr uint8_t kConditionMet = 0x04;
constexpr uint8_t kRecoveredError = 0x1;

// Descriptor-format sense: the information descriptor (type 00h), if any.
void find_information(const std::vector<uint8_t>& s, ReceivedSense& r) {
  // The caller has checked for eight bytes, so the additional length in s[7] can be read. It is
  // capped by what was received: 20 bytes with s[7] = 20 end at 20, not 28.
  std::size_t end = std::min<std::size_t>(s.size(), 8 + std::size_t(s[7]));
  for (std::size_t at = 8; at + 2 <= end;) {
    // Includes the two header bytes, so it is at least 2 and the loop advances even past a
    // descriptor whose length byte is zero.
    std::size_t length = 2 + std::size_t(s[at + 1]);
    if (at + length > end) return;
    if (s[at] == 0x00 && length >= 12) {
      r.info_valid = (s[at + 2] & 0x80) != 0;
      r.info = scsi::be(&s[at + 4], 8);
      return;
    }
    at += length;
  }
}

}  // namespace

ReceivedSense parse_sense(const std::vector<uint8_t>& s) {
  ReceivedSense r;
  if (s.empty()) return r;
  uint8_t code = s[0] & 0x7F;
  if ((code == 0x70 || code == 0x71) && s.size() >= 3) {
    r.present = true;
    r.deferred = code == 0x71;
    r.key = s[2] & 0x0F;
    if (s.size() >= 7) {
      r.info_valid = (s[0] & 0x80) != 0;
      r.info = scsi::be(&s[3], 4);
    }
    if (s.size() >= 14) {
      r.asc = s[12];
      r.ascq = s[13];
    }
  } else if ((code == 0x72 || code == 0x73) && s.size() >= 4) {
    r.present = true;
    r.deferred = code == 0x73;
    r.key = s[1] & 0x0F;
    r.asc = s[2];
    r.ascq = s[3];
    if (s.size() >= 8) find_information(s, r);
  }
  return r;
}

bool medium_blocks(const uint8_t* cdb, uint64_t& first, uint64_t& count) {
  const scsi::Command* command = scsi::find_command(cdb[0]);
  if (command == nullptr || !command->rw) return false;
  switch (command->length) {
    case 6:
      first = scsi::cdb::block6(cdb);
      count = scsi::cdb::blocks6(cdb);
      return true;
    case 10:
      first = scsi::cdb::block10(cdb);
      count = scsi::cdb::length10(cdb);
      return true;
    case 12:
      first = scsi::cdb::block10(cdb);
      count = scsi::be32(cdb + 6);
      return true;
    default:
      first = scsi::be(cdb + 2, 8);
      count = scsi::be32(cdb + 10);
      return true;
  }
}

bool read_start(const uint8_t* cdb, uint64_t& lba) {
  const scsi::Command* command = scsi::find_command(cdb[0]);
  uint64_t count = 0;
  return command != nullptr && command->dir == scsi::Direction::kIn &&
         medium_blocks(cdb, lba, count);
}

std::size_t transferred_bytes(const uint8_t* cdb, uint32_t block, const LinkReply& reply) {
  if (reply.status == kGood || reply.status == kConditionMet) return reply.data_in;
  if (reply.status != kCheckCondition) return 0;
  ReceivedSense s = parse_sense(reply.sense);
  if (!s.present || s.deferred) return 0;
  if (s.key == kRecoveredError) return reply.data_in;
  uint64_t lba = 0;
  if (s.key != kMediumError || !s.info_valid || block == 0 || !read_start(cdb, lba)) return 0;
  // The blocks before the failing one, if it is a block of the command,
  // as far as they arrived.
  uint64_t blocks = expected_transfer(cdb, block).length / block;
  // The first test keeps the subtraction from wrapping. With lba 100, 8 blocks of 512 bytes and
  // info 103, three blocks precede the failing one; if only 1100 bytes arrived, the smaller count
  // of 2 gives 1024.
  if (s.info < lba || s.info - lba >= blocks) return 0;
  return std::size_t(std::min<uint64_t>(s.info - lba, reply.data_in / block) * block);
}

}  // namespace sim::disk
