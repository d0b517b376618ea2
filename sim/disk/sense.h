// Sense data as the disk reports it: a sense key with its additional sense
// code and qualifier, plus what fixed-format sense data carries around them.
#pragma once

#include <cstdint>

namespace sim::disk {

// Sense keys.
enum SenseKey : uint8_t {
  kNoSense = 0x0,
  kNotReady = 0x2,
  kMediumError = 0x3,
  kHardwareError = 0x4,
  kIllegalRequest = 0x5,
  kUnitAttention = 0x6,
  kDataProtect = 0x7,
  kAbortedCommand = 0xB,
};

// SCSI status bytes.
enum Status : uint8_t {
  kGood = 0x00,
  kCheckCondition = 0x02,
  kBusy = 0x08,
};

struct Sense {
  uint8_t key = kNoSense;
  uint8_t asc = 0;
  uint8_t ascq = 0;
  // Information field (the block address the condition concerns), when valid.
  bool info_valid = false;
  uint32_t info = 0;
  // For ILLEGAL REQUEST: the command byte holding the bad field, or -1.
  int field = -1;

  bool operator==(const Sense&) const = default;
};

// The conditions the disk raises, as {key, ASC, ASCQ}.
namespace sense {
constexpr Sense none() {
  return {};
}
constexpr Sense not_ready() {
  return {kNotReady, 0x04, 0x00};
}
constexpr Sense read_error(uint32_t lba) {
  return {kMediumError, 0x11, 0x00, true, lba};
}
constexpr Sense write_error(uint32_t lba) {
  return {kMediumError, 0x0C, 0x00, true, lba};
}
constexpr Sense format_failed() {
  return {kMediumError, 0x31, 0x00};
}
constexpr Sense invalid_opcode() {
  return {kIllegalRequest, 0x20, 0x00, false, 0, 0};
}
constexpr Sense lba_out_of_range(uint32_t lba) {
  return {kIllegalRequest, 0x21, 0x00, true, lba};
}
constexpr Sense invalid_field(int byte) {
  return {kIllegalRequest, 0x24, 0x00, false, 0, byte};
}
constexpr Sense lun_not_supported() {
  return {kIllegalRequest, 0x25, 0x00};
}
constexpr Sense saving_not_supported() {
  return {kIllegalRequest, 0x39, 0x00};
}
constexpr Sense reset_occurred() {
  return {kUnitAttention, 0x29, 0x00};
}
constexpr Sense write_protected() {
  return {kDataProtect, 0x27, 0x00};
}
constexpr Sense overlapped_command() {
  return {kAbortedCommand, 0x4E, 0x00};
}
}  // namespace sense

// Fixed-format sense data (response code 0x70), 18 bytes.
constexpr int kSenseLength = 18;
void encode_sense(const Sense& s, uint8_t out[kSenseLength]);

}  // namespace sim::disk
