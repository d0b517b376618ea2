// How the controller reaches host memory and port space as a bus master.
//
// Physical memory map seen by DMA (the same as the host's):
//   0x000000-0x09FFFF  RAM
//   0x0A0000-0x0FFFFF  adapter space: device windows, nothing elsewhere
//   0x100000-0x10FFEF  RAM
//   above              nothing
// Port space is 16 bits wide; only device register blocks answer there.
// Where nothing answers, a DMA cycle ends in a bus fault.
#pragma once

#include <cstdint>

#include "platform/realmode.h"

namespace sim {

constexpr uint32_t kLowRamEnd = 0xA0000;
constexpr uint32_t kHighRamStart = 0x100000;
constexpr uint32_t kRamEnd = dos::kMemSize;  // one past 0x10FFEF

// The host bytes of [addr, addr + n) when the whole range is RAM, else null.
inline uint8_t* ram_range(uint32_t addr, uint64_t n) {
  uint64_t end = uint64_t(addr) + n;
  if (end <= kLowRamEnd || (addr >= kHighRamStart && end <= kRamEnd)) return dos::memory() + addr;
  return nullptr;
}

// The buses behind RAM: device windows and port space. A DMA access never
// runs a device model; it reaches register storage only (see
// Controller::dma_read / dma_write).
class DmaBus {
 public:
  virtual ~DmaBus() = default;
  // False when nothing decodes the address (or the device refuses the cycle).
  virtual bool read(bool io, uint32_t addr, uint8_t& value) = 0;
  virtual bool write(bool io, uint32_t addr, uint8_t value) = 0;
  // True when every byte of [addr, addr + n) is decoded by something.
  virtual bool decodes(bool io, uint32_t addr, uint64_t n) = 0;
};

}  // namespace sim
