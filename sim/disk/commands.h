// The image unit: the disk's own command set, a handler per opcode it
// implements (the facts of each command are the command table's,
// sim/scsi/commands.h). Nothing here knows the bus; a handler turns a command
// block into a plan (data to send, data to take, status, time) that the
// bus side of the disk carries out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/disk/image.h"
#include "sim/disk/logical_unit.h"
#include "sim/disk/options.h"
#include "sim/disk/sense.h"

namespace sim::disk {

// The image unit: the disk's own command set on an image (a file or memory),
// with what the target remembers between commands.
class ImageUnit final : public LogicalUnit {
 public:
  // `image` holds at least one block; its size is the capacity rounded down.
  ImageUnit(const DiskOptions& options, std::unique_ptr<Image> image);

  Plan execute(const uint8_t* cdb, int lun) override;
  bool read(Plan& plan, uint64_t offset, uint8_t* dst, std::size_t n) override;
  bool write(Plan& plan, uint64_t offset, const uint8_t* src, std::size_t n) override;
  void refuse(const Sense& s) override { sense = s; }
  // Power-on or reset: the reset unit attention, when it is enabled.
  void reset() override {
    unit_attention = unit_attention_on_reset;
    sense = {};
  }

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
};

// Command overhead and medium times, in virtual ns.
constexpr uint64_t kCommandNs = 20'000;
constexpr uint64_t kSeekBaseNs = 500'000;
constexpr uint64_t kSeekFullNs = 8'000'000;
constexpr uint64_t kFormatNsPerMiB = 60'000'000;  // 64 MiB take about 4 s

// Whether the image unit carries out `code` (else it answers INVALID
// COMMAND OPERATION CODE).
bool implements(uint8_t code);
// Command block length for `code`: the command table's, else the SCSI-2
// group length (command_length_of_group), or 1 where the group has none.
int command_length(uint8_t code);

}  // namespace sim::disk
