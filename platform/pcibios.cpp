// The PC BIOS's PCI services, INT 1Ah AH = B1h, answered from the machine's
// PCI configuration mechanism (platform::Hardware).
//
// Functions answered (AL):
//   01 installation check   -> EDX/DX signature, AH 0, BH.BL version, CL
//   02 find PCI device      CX device, DX vendor, SI index -> BX bus:devfn
//   0A read config dword    BX, DI -> the value (ECX, or DX:CX)
//   0D write config dword   BX, DI, the value (ECX, or DX:CX)
// Anything else in the B1h group answers "function not supported". Other
// interrupt vectors, and other AH values on 1Ah, return the registers as they
// came (a vector pointing at an IRET).
//
// The BIOS class decides the register convention. A 32-bit BIOS passes
// configuration values in ECX and leaves DX alone. A 16-bit BIOS touches only
// 16-bit halves: values travel as DX (high) : CX (low), and the upper halves
// of ECX and EDX stay as the caller loaded them.
#include "platform/pcibios.h"

#include "platform/hardware.h"

namespace dos {
namespace {

PciBiosKind bios_kind = PciBiosKind::k32;
bool present_override = false;
PciBiosPresent present_answer{};

// Return codes in AH (PCI BIOS conventions).
constexpr uint8_t kSuccessful = 0x00;
constexpr uint8_t kFuncNotSupported = 0x81;
constexpr uint8_t kBadVendorId = 0x83;
constexpr uint8_t kDeviceNotFound = 0x86;
constexpr uint8_t kBadRegisterNumber = 0x87;

constexpr uint32_t kSignature = 0x20494350;  // "PCI "
// Bound on the functions a find walks: every bus:devfn pair once.
constexpr int kMaxFunctions = 0x10000;

uint16_t lo16(uint32_t v) {
  return uint16_t(v & 0xFFFF);
}
void set_lo16(uint32_t& r, uint16_t v) {
  r = (r & 0xFFFF0000u) | v;
}
void set_lo8(uint32_t& r, uint8_t v) {
  r = (r & 0xFFFFFF00u) | v;
}
void set_hi8(uint32_t& r, uint8_t v) {
  r = (r & 0xFFFF00FFu) | uint32_t(v) << 8;
}

void finish(Regs32& r, uint8_t status) {
  set_hi8(r.eax, status);
  if (status == kSuccessful)
    r.flags &= uint16_t(~kCarryFlag);
  else
    r.flags |= kCarryFlag;
}

void installation_check(Regs32& r) {
  if (present_override) {
    r.edx = present_answer.edx;
    set_hi8(r.ebx, present_answer.bh);
    set_lo8(r.ecx, present_answer.cl);
    set_lo8(r.eax, 0x01);
    finish(r, kSuccessful);
    return;
  }
  switch (bios_kind) {
    case PciBiosKind::k32:
      r.edx = kSignature;
      set_lo16(r.ebx, 0x0210);  // version 2.10
      set_lo8(r.ecx, 0x00);     // last bus 0
      set_lo8(r.eax, 0x01);     // configuration mechanism #1
      finish(r, kSuccessful);
      return;
    case PciBiosKind::k16:
      // The 16-bit convention's marks: CL = 'I' after DX = "PC", version 1.
      // The upper half of EDX carries the rest of the signature as well, so
      // a caller that looks at the full signature first classifies it wrong.
      r.edx = kSignature;
      set_lo16(r.ebx, 0x0100);
      set_lo8(r.ecx, 0x49);
      set_lo8(r.eax, 0x01);
      finish(r, kSuccessful);
      return;
    case PciBiosKind::kUnknown:
      // "PC" in DX but neither the full signature nor both 16-bit marks
      // (CL has one of them).
      r.edx = 0x00004350;
      set_lo16(r.ebx, 0x0300);
      set_lo8(r.ecx, 0x49);
      set_lo8(r.eax, 0x01);
      finish(r, kSuccessful);
      return;
    case PciBiosKind::kNone:
      break;
  }
}

// The `index`-th function (0 first) carrying vendor and device id, in the
// order the machine lists its functions.
bool find_device(uint16_t device, uint16_t vendor, uint16_t index, uint8_t& bus, uint8_t& devfn) {
  platform::Hardware& hw = platform::hardware();
  int matches = 0;
  for (int i = 0; i < kMaxFunctions; ++i) {
    uint8_t b = 0, df = 0;
    if (!hw.pci_function(i, b, df)) return false;
    uint32_t id = hw.pci_config_read(b, df, 0x00);
    if (lo16(id) != vendor || uint16_t(id >> 16) != device) continue;
    if (matches++ == index) {
      bus = b;
      devfn = df;
      return true;
    }
  }
  return false;
}

bool bad_register(uint16_t reg) {
  return reg > 0xFC || (reg & 3) != 0;
}

void pci_service(Regs32& r) {
  if (bios_kind == PciBiosKind::kNone) {
    // No PCI BIOS: the B1h group is not there at all.
    r.flags |= kCarryFlag;
    return;
  }
  const bool wide = bios_kind != PciBiosKind::k16;
  const uint16_t bx = lo16(r.ebx);
  const uint16_t di = lo16(r.edi);
  switch (r.eax & 0xFF) {
    case 0x01:
      installation_check(r);
      return;
    case 0x02: {
      const uint16_t vendor = lo16(r.edx);
      if (vendor == 0xFFFF) return finish(r, kBadVendorId);
      uint8_t bus = 0, devfn = 0;
      if (!find_device(lo16(r.ecx), vendor, lo16(r.esi), bus, devfn))
        return finish(r, kDeviceNotFound);
      set_lo16(r.ebx, uint16_t(bus << 8 | devfn));
      return finish(r, kSuccessful);
    }
    case 0x0A: {
      if (bad_register(di)) return finish(r, kBadRegisterNumber);
      uint32_t v = platform::hardware().pci_config_read(uint8_t(bx >> 8), uint8_t(bx), uint8_t(di));
      if (wide) {
        r.ecx = v;
      } else {
        set_lo16(r.edx, uint16_t(v >> 16));
        set_lo16(r.ecx, lo16(v));
      }
      return finish(r, kSuccessful);
    }
    case 0x0D: {
      if (bad_register(di)) return finish(r, kBadRegisterNumber);
      uint32_t v = wide ? r.ecx : uint32_t(lo16(r.edx)) << 16 | lo16(r.ecx);
      platform::hardware().pci_config_write(uint8_t(bx >> 8), uint8_t(bx), uint8_t(di), v);
      return finish(r, kSuccessful);
    }
    default:
      return finish(r, kFuncNotSupported);
  }
}

}  // namespace

void set_pci_bios_kind(PciBiosKind kind) {
  bios_kind = kind;
}

void set_pci_bios_present_answer(const PciBiosPresent* answer) {
  present_override = answer != nullptr;
  if (answer != nullptr) present_answer = *answer;
}

void int86_32(int intno, Regs32& regs) {
  if (intno == 0x1A && (regs.eax >> 8 & 0xFF) == 0xB1) pci_service(regs);
}

void intr(int intno, REGPACK* regs) {
  Regs32 r{};
  r.eax = regs->r_ax;
  r.ebx = regs->r_bx;
  r.ecx = regs->r_cx;
  r.edx = regs->r_dx;
  r.esi = regs->r_si;
  r.edi = regs->r_di;
  r.flags = regs->r_flags;
  int86_32(intno, r);
  regs->r_ax = lo16(r.eax);
  regs->r_bx = lo16(r.ebx);
  regs->r_cx = lo16(r.ecx);
  regs->r_dx = lo16(r.edx);
  regs->r_si = lo16(r.esi);
  regs->r_di = lo16(r.edi);
  regs->r_flags = r.flags;
}

}  // namespace dos
