#include "sim/disk/expected_transfer.h"

#include "sim/scsi/cdb.h"
#include "sim/scsi/commands.h"

namespace sim::disk {

using scsi::Counts;

ExpectedTransfer expected_transfer(const uint8_t* cdb, uint32_t block) {
  ExpectedTransfer out;
  const scsi::Command* command = scsi::find_command(cdb[0]);
  if (command == nullptr || command->counts == Counts::kUnstated) return out;
  // FORMAT UNIT with FmtData sends a parameter list that states its own
  // size: the command block alone does not tell how much follows.
  if (cdb[0] == scsi::op::kFormatUnit && scsi::cdb::fmtdata(cdb)) {
    out.outcome = ExpectedTransfer::kBadField;
    out.field = 1;
    return out;
  }
  // Of the service actions only READ CAPACITY(16).
  if (cdb[0] == scsi::op::kServiceActionIn16 && (cdb[1] & 0x1F) != 0x10) return out;
  out.outcome = ExpectedTransfer::kKnown;
  switch (command->counts) {
    case Counts::kBytes:
      out.length = scsi::length_field(cdb, *command);
      out.allocation = command->dir == scsi::Direction::kIn;
      break;
    case Counts::kBlocks:
    case Counts::kBlocks6:
      out.length = scsi::length_field(cdb, *command) * block;
      break;
    case Counts::kFixed:
      out.length = command->at;
      break;
    case Counts::kNothing:
    case Counts::kUnstated:
      break;
  }
  // VERIFY without BYTCHK checks the medium only.
  if (cdb[0] == scsi::op::kVerify10 && !(cdb[1] & 0x02)) out.length = 0;
  if (out.length != 0)
    out.dir = command->dir == scsi::Direction::kIn ? LinkCommand::kIn : LinkCommand::kOut;
  return out;
}

}  // namespace sim::disk
