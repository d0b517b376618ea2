#include "sim/chip/pci_function.h"

namespace sim {

// Writable bits of the registers the function implements; the rest of the
// header is read-only and the device-specific area is absent (reads 0).
namespace {
constexpr uint16_t kCommandMask = 0x0147;   // I/O, memory, master, parity, SERR
constexpr uint32_t kBaseMask = 0xFFFFFF00;  // 256-byte blocks
}  // namespace

PciFunction::PciFunction(uint16_t device_id, uint16_t io_base, uint32_t mem_base,
                         uint16_t command) {
  set_dword(0x00, uint32_t(device_id) << 16 | kVendorId);
  set_dword(0x04, command & kCommandMask);
  set_dword(0x08, 0x01000001);  // class: SCSI storage controller; revision 1
  set_dword(0x10, (io_base & kBaseMask) | 0x1);
  set_dword(0x14, mem_base);
  set_dword(0x3C, 0x00000100);  // interrupt pin A, line not assigned
}

uint32_t PciFunction::read(uint8_t reg) const {
  reg &= 0xFC;
  if (reg == 0x04) return uint32_t(status_) << 16 | command();
  return dword(reg);
}

void PciFunction::write(uint8_t reg, uint32_t value) {
  switch (reg & 0xFC) {
    case 0x04:
      set_dword(0x04, value & kCommandMask);
      status_ &= uint16_t(~(value >> 16) | 0x06FF);  // error bits are write-1-to-clear
      break;
    case 0x10:
      set_dword(0x10, (value & kBaseMask) | 0x1);
      break;
    case 0x14:
      set_dword(0x14, (value & kBaseMask) | (dword(0x14) & 0xF));
      break;
    case 0x3C:
      space_[0x3C] = uint8_t(value);  // interrupt line
      break;
    default:
      break;
  }
}

}  // namespace sim
