// How much data a command block asks to move, and which way: what an
// initiator must tell a transport that carries commands without a bus (the
// iSCSI Expected Data Transfer Length). A wrong figure makes a real target
// cut the data silently or refuse the command, so it is worked out from the
// command block alone, by the command table's rows (sim/scsi/commands.h)
// for the commands of direct-access devices.
#pragma once

#include <cstdint>

#include "sim/disk/scsi_link.h"

namespace sim::disk {

struct ExpectedTransfer {
  enum Outcome : uint8_t {
    kKnown,
    kUnknownOpcode,  // no rule for this opcode (or service action)
    kBadField,       // the length cannot be worked out (a parameter list of unstated size)
  } outcome = kUnknownOpcode;
  LinkCommand::Dir dir = LinkCommand::kNone;
  uint64_t length = 0;  // bytes
  // `length` is an allocation length: the most the initiator takes, where
  // 0 asks for nothing and is not an error.
  bool allocation = false;
  int field = -1;  // kBadField: the command byte at fault
};

// The transfer `cdb` asks for on a unit of `block`-byte blocks.
ExpectedTransfer expected_transfer(const uint8_t* cdb, uint32_t block);

}  // namespace sim::disk
