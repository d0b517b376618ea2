// The PC BIOS's PCI services as the program uses them: installation check,
// find device, configuration dword read and write, and the device names.
#include <cstdio>

#include "PCI/pci.h"

namespace {

// BX for the BIOS, put back together from the crossed halves.
uint16_t selected_bx() {
  // Mirrors the split in FindVYXDevice: BX 0x0158 is stored as slot_num 0x01 and bus_num 0x58, and
  // comes back here as 0x0158.
  return uint16_t((slot_num & 0xFF) << 8 | (bus_num & 0xFF));
}

}  // namespace

device_record Devices[kMaxDevices];
uint16_t bus_num = 0;
uint16_t slot_num = 0;
uint16_t pci_ver = 0;

uint16_t r_ax = 0, r_bx = 0, r_cx = 0, r_dx = 0, r_di = 0;
uint32_t r_ecx = 0, r_edx = 0;
dos::REGPACK regs = {};

// Returns 0x100, 0x200, or 0 when no usable BIOS answers. The caller gets the version only as the
// result; pci_ver is not set here.
uint16_t GetPCIBIOSVersion() {
  r_ax = kPresent;
  dos::Regs32 cpu{};
  cpu.eax = r_ax;
  dos::int86_32(0x1A, cpu);
  r_edx = cpu.edx;
  r_dx = uint16_t(cpu.edx);
  r_cx = uint16_t(cpu.ecx);
  r_bx = uint16_t(cpu.ebx);

  if (r_dx != 0x4350) {
    // Flushed first so that earlier console output appears before the stderr message.
    std::fflush(stdout);
    std::fprintf(stderr, "\n\n\n***** NO PCI BIOS Found!!!! *****\n\n\n");
    return 0;
  }
  // The 16-bit marks win over the full signature.
  if ((r_cx & 0xFF) == 0x49 && (r_bx >> 8) == 0x01) return 0x100;
  if (r_edx == 0x20494350) return 0x200;
  std::fflush(stdout);
  std::fprintf(stderr, "\n\n\n***** NO KNOWN PCI BIOS Found!!!! *****\n\n\n");
  return 0;
}

// Fills Devices[devnum] and returns a pointer into that table, so a later call with the same
// devnum overwrites the record. When the carry flag is set it returns null and leaves the record
// alone. devnum is not checked and must be below kMaxDevices.
device_record* FindVYXDevice(uint16_t devid, int index, int devnum) {
  regs.r_ax = kFindDevice;
  regs.r_cx = devid;
  regs.r_dx = kVendorId;
  regs.r_si = uint16_t(index);
  dos::intr(0x1A, &regs);
  if (regs.r_flags & dos::kCarryFlag) return nullptr;
  device_record& d = Devices[devnum];
  d.bus_num = regs.r_bx & 0xFF;
  d.slot_num = regs.r_bx >> 8;
  d.device_id = devid;
  d.device_index = uint16_t(index);
  return &d;
}

uint32_t ReadConfigDword(uint16_t bx, int number) {
  r_ax = kReadConfigDword;
  r_bx = bx;
  r_di = uint16_t(number);
  dos::Regs32 cpu{};
  cpu.eax = r_ax;
  cpu.ebx = r_bx;
  cpu.edi = r_di;
  dos::int86_32(0x1A, cpu);
  r_dx = uint16_t(cpu.edx);
  r_cx = uint16_t(cpu.ecx);
  r_ecx = cpu.ecx;
  // Below version 0x200 the value comes in two halves: DX 0x1234 and CX 0x5678 give 0x12345678.
  // pci_ver starts at 0, so this form applies until it is set.
  if (pci_ver < 0x200) return uint32_t(r_dx) << 16 | r_cx;
  return r_ecx;
}

uint32_t GetConfigRegister(int number) {
  return ReadConfigDword(selected_bx(), number);
}

// Writes to the device that bus_num and slot_num select at the time of the call, so both must be
// set beforehand.
void SetConfigRegister(int number, uint32_t value) {
  r_ax = kWriteConfigDword;
  r_bx = selected_bx();
  r_di = uint16_t(number);
  dos::Regs32 cpu{};
  cpu.eax = r_ax;
  cpu.ebx = r_bx;
  cpu.edi = r_di;
  // The same version split as in ReadConfigDword, with the high half in DX and the low half in CX.
  if (pci_ver < 0x200) {
    r_dx = uint16_t(value >> 16);
    r_cx = uint16_t(value);
    cpu.edx = r_dx;
    cpu.ecx = r_cx;
  } else {
    r_ecx = value;
    cpu.ecx = r_ecx;
  }
  dos::int86_32(0x1A, cpu);
}

// An id outside 1 to 4 gives "Unknown", never null; the strings are literals and must not be
// freed.
const char* DevID2Str(int id) {
  switch (id) {
    case 1:
      return "VYX Alder";
    case 2:
      return "VYX Birch";
    case 3:
      return "VYX Cedar";
    case 4:
      return "VYX Damson";
    default:
      return "Unknown";
  }
}
