// The disk's command set: one opcode table, and the logical unit the
// handlers act on. Nothing here knows the bus; a handler turns a command
// block into a plan (data to send, data to take, status, time) that the
// bus side of the disk carries out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/disk/image.h"
#include "sim/disk/options.h"
#include "sim/disk/sense.h"

namespace sim::disk {

enum class Direction : uint8_t { kNone, kIn, kOut };

// The logical unit: the medium and what the target remembers between commands.
struct Unit {
  std::unique_ptr<Image> image;
  uint32_t block = 512;
  uint64_t blocks = 0;  // capacity, at most 2^32
  bool readonly = false;
  bool ready = true;
  bool unit_attention_on_reset = true;
  bool sync_offered = false;  // the Sync flag in INQUIRY data
  unsigned inquiry_length = 36;

  bool unit_attention = false;  // pending reset condition
  Sense sense;                  // sense data of the last CHECK CONDITION
  uint64_t head = 0;            // block the heads are over, for seek time

  // Power-on or reset: the reset unit attention, when it is enabled.
  void reset() {
    unit_attention = unit_attention_on_reset;
    sense = {};
  }
};

// What one command does once its command block is in.
struct Plan {
  Direction dir = Direction::kNone;
  // DATA IN from memory (INQUIRY, MODE SENSE, ...), already cut to length.
  std::vector<uint8_t> data;
  // Medium transfer (READ, WRITE): `length` bytes from block `lba` on.
  bool medium = false;
  uint64_t lba = 0;
  uint64_t length = 0;  // bytes; for `data` plans data.size()
  bool format = false;  // FORMAT UNIT: the medium was zeroed; `busy_ns` is its time
  uint8_t status = kGood;
  uint64_t busy_ns = 0;  // time before the data (or status) is ready
  FaultCommand command = FaultCommand::kNone;
  bool rw = false;  // READ or WRITE: disconnections per `disconnect=N` apply

  uint64_t transfer_length() const { return medium ? length : data.size(); }
};

// Command overhead and medium times, in virtual ns.
constexpr uint64_t kCommandNs = 20'000;
constexpr uint64_t kSeekBaseNs = 500'000;
constexpr uint64_t kSeekFullNs = 8'000'000;
constexpr uint64_t kFormatNsPerMiB = 60'000'000;  // 64 MiB take about 4 s

struct Opcode {
  uint8_t code;
  const char* name;
  uint8_t length;  // command block length
  Direction dir;
  FaultCommand command;
  void (*run)(Unit&, const uint8_t* cdb, Plan&);
};

// The table row for `code`, or nullptr when the disk does not implement it.
const Opcode* find_opcode(uint8_t code);
// The command's name ("READ(10)") or nullptr for an opcode the disk lacks.
const char* opcode_name(uint8_t code);
// Command block length for `code`: the table's, else the SCSI-2 group length.
int command_length(uint8_t code);

// Runs a complete command block (command_length bytes) for LUN `lun` and
// returns its plan; on CHECK CONDITION `unit.sense` holds the sense data.
Plan execute(Unit& unit, const uint8_t* cdb, int lun);

// Carries out the data-in half of a READ: reads `n` bytes at byte `offset` of
// the plan's transfer. False: host failure (sense set, CHECK CONDITION).
bool read_medium(Unit& unit, Plan& plan, uint64_t offset, uint8_t* dst, std::size_t n);
bool write_medium(Unit& unit, Plan& plan, uint64_t offset, const uint8_t* src, std::size_t n);

}  // namespace sim::disk
