// What a real target's answer means beyond its status byte: the sense data
// that came with it (fixed or descriptor format), and how much of the data
// it sent in the command really moved.
//
// A target may fill the data-in buffer and then reject the command (tgtd
// sends Data-In and then CHECK CONDITION with no residual): those bytes are
// whatever its buffer held, not data. Under SCSI-2 a rejected command is not
// carried out and has no data phase, so only these count:
// - GOOD, CONDITION MET, and CHECK CONDITION with RECOVERED ERROR (the
//   command completed): what the residual says arrived.
// - CHECK CONDITION with MEDIUM ERROR on a READ whose information field is
//   valid and names a block of the transfer: the blocks before that one.
// - Anything else (UNIT ATTENTION, ILLEGAL REQUEST, NOT READY, DATA PROTECT,
//   a deferred error, sense missing or unreadable, BUSY, RESERVATION
//   CONFLICT, ...): nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/disk/scsi_link.h"

namespace sim::disk {

struct ReceivedSense {
  bool present = false;   // a readable fixed or descriptor header
  bool deferred = false;  // about an earlier command (response code 71h / 73h)
  uint8_t key = 0, asc = 0, ascq = 0;
  bool info_valid = false;
  uint64_t info = 0;  // the information field (for a medium error: the failing block)
};

ReceivedSense parse_sense(const std::vector<uint8_t>& sense);

// The blocks a READ or WRITE command block names, and whether it is one.
bool medium_blocks(const uint8_t* cdb, uint64_t& first, uint64_t& count);

// The first block a READ command block names, and whether it is a READ.
bool read_start(const uint8_t* cdb, uint64_t& lba);

// How many of `reply.data_in` bytes the command `cdb` really moved, on a
// unit of `block`-byte blocks.
std::size_t transferred_bytes(const uint8_t* cdb, uint32_t block, const LinkReply& reply);

}  // namespace sim::disk
