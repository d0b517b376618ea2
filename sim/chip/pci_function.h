// The controller's PCI configuration space: identity, command and status,
// and the two base registers that place its 256-byte register block in port
// space (0x10) and in the memory window (0x14).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace sim {

class PciFunction {
 public:
  static constexpr uint16_t kVendorId = 0x1000;
  static constexpr uint32_t kBlockSize = 256;

  PciFunction(uint16_t device_id, uint16_t io_base, uint32_t mem_base, uint16_t command);

  uint32_t read(uint8_t reg) const;
  void write(uint8_t reg, uint32_t value);

  bool io_decode() const { return command() & 0x0001; }
  bool mem_decode() const { return command() & 0x0002; }
  bool bus_master() const { return command() & 0x0004; }
  uint32_t io_base() const { return dword(0x10) & ~uint32_t(0x3); }
  uint32_t mem_base() const { return dword(0x14) & ~uint32_t(0xF); }

  // The register offset a port or memory address reaches, or -1.
  int io_register(uint32_t port) const {
    uint32_t d = port - io_base();
    return io_decode() && d < kBlockSize ? int(d) : -1;
  }
  int mem_register(uint32_t phys) const {
    uint32_t d = phys - mem_base();
    return mem_decode() && d < kBlockSize ? int(d) : -1;
  }

  // A DMA cycle of this function found nothing at its address.
  void master_abort() { status_ |= 0x2000; }
  // A DMA read of this function came back with bad parity: detected parity
  // error, and data parity reported when parity error response is on.
  void data_parity_error() { status_ |= (command() & 0x0040) ? 0x8100 : 0x8000; }

 private:
  uint16_t command() const { return uint16_t(space_[0x04] | space_[0x05] << 8); }
  uint32_t dword(uint8_t reg) const {
    uint32_t v;
    std::memcpy(&v, &space_[reg & 0xFC], 4);
    return v;
  }
  void set_dword(uint8_t reg, uint32_t v) { std::memcpy(&space_[reg & 0xFC], &v, 4); }

  std::array<uint8_t, 256> space_{};
  uint16_t status_ = 0x0200;  // medium DEVSEL timing
};

}  // namespace sim
