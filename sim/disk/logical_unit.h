// The logical unit behind a disk: what carries out the commands. The disk
// (disk.h) is the bus side: selection, messages, SDTR, disconnection,
// reselection and faults all happen there, the same for every kind of unit.
// A unit only ever sees whole commands, never the bus.
//
// One command, as the bus side runs it:
//   1. execute(cdb, lun) with the complete command block. The plan returned
//      says whether data moves, which way, how much, how long the unit is
//      busy before the data (or the status) is ready, and the status.
//   2. The data phase, if any:
//      - `plan.data` set (medium == false): DATA IN of exactly those bytes.
//      - `plan.medium`: a transfer of whole blocks of `plan.block` bytes,
//        streamed through read() (DATA IN) or write() (DATA OUT), in order,
//        in pieces that start at offset 0 and end at `plan.length`. The bus
//        side hands over the data it has before each disconnection and
//        before status, so a write that returns true is done. A false return
//        ends the data phase there: the unit has set `plan.status` (CHECK
//        CONDITION) and its sense.
//   3. STATUS: `plan.status`.
// Sense data stays with the unit until the next command, which REQUEST SENSE
// answers from; refuse() lets the bus side end a command with CHECK
// CONDITION itself. reset() is a bus reset or BUS DEVICE RESET. A unit that
// can fail for good (a remote one) says so with lost().
//
// Implementations: the image unit (commands.h), which runs the commands on an
// image file or memory, and the pass-through unit (passthrough_unit.h),
// which hands them to a real SCSI unit over a link such as iSCSI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/disk/options.h"
#include "sim/disk/sense.h"
#include "sim/scsi/commands.h"

namespace sim::disk {

using scsi::Direction;

// What one command does once its command block is in.
struct Plan {
  Direction dir = Direction::kNone;
  // DATA IN from memory (INQUIRY, MODE SENSE, ...), already cut to length.
  std::vector<uint8_t> data;
  // Medium transfer (READ, WRITE): `length` bytes in blocks of `block`,
  // from block `lba` on (the unit's own bookkeeping; the bus side uses the
  // block length only, for where disconnections and faults fall).
  bool medium = false;
  uint32_t block = 512;
  uint64_t lba = 0;
  uint64_t length = 0;  // bytes; for `data` plans data.size()
  bool format = false;  // FORMAT UNIT: disconnects while `busy_ns` runs
  uint8_t status = kGood;
  uint64_t busy_ns = 0;                        // virtual time before the data (or status) is ready
  FaultCommand command = FaultCommand::kNone;  // what `fault=KIND:CMD` names it
  bool rw = false;  // READ or WRITE: disconnections per `disconnect=N` apply

  uint64_t transfer_length() const { return medium ? length : data.size(); }
};

class LogicalUnit {
 public:
  virtual ~LogicalUnit() = default;

  // Runs a complete command block for LUN `lun` (from IDENTIFY, or the
  // command block's LUN field without one) and returns its plan.
  virtual Plan execute(const uint8_t* cdb, int lun) = 0;

  // The data of a medium plan: `n` bytes at byte `offset` of the transfer.
  // False: the unit failed; `plan.status` and the sense say how.
  virtual bool read(Plan& plan, uint64_t offset, uint8_t* dst, std::size_t n) = 0;
  virtual bool write(Plan& plan, uint64_t offset, const uint8_t* src, std::size_t n) = 0;

  // The bus side ended the command with CHECK CONDITION: the next REQUEST
  // SENSE reports `sense`.
  virtual void refuse(const Sense& sense) = 0;

  // Bus reset or BUS DEVICE RESET: the unit's reset condition.
  virtual void reset() = 0;

  // The unit is gone for good (a connection behind it failed). Asked after
  // every call above: the disk then frees the bus without a message, as a
  // dropped target does, and answers no selection any more.
  virtual bool lost() const { return false; }
};

}  // namespace sim::disk
