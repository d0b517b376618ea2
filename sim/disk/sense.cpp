#include "sim/disk/sense.h"

#include <cstring>

namespace sim::disk {

void encode_sense(const Sense& s, uint8_t out[kSenseLength]) {
  std::memset(out, 0, kSenseLength);
  out[0] = s.info_valid ? 0xF0 : 0x70;  // current error, fixed format
  out[2] = s.key & 0x0F;
  out[3] = uint8_t(s.info >> 24);
  out[4] = uint8_t(s.info >> 16);
  out[5] = uint8_t(s.info >> 8);
  out[6] = uint8_t(s.info);
  out[7] = kSenseLength - 8;  // additional sense length
  out[12] = s.asc;
  out[13] = s.ascq;
  if (s.key == kIllegalRequest && s.field >= 0) {
    // Sense-key specific: field pointer into the command block (C/D = 1).
    out[15] = 0xC0;
    out[16] = uint8_t(s.field >> 8);
    out[17] = uint8_t(s.field);
  }
}

}  // namespace sim::disk
