// PC BIOS PCI services (INT 1Ah, AH = B1h) and the software-interrupt helpers.
#pragma once

#include <cstdint>

namespace dos {

// Register pack of intr(): 16-bit registers only.
struct REGPACK {
  uint16_t r_ax, r_bx, r_cx, r_dx, r_bp, r_si, r_di, r_ds, r_es, r_flags;
};
constexpr uint16_t kCarryFlag = 0x0001;

// Issues software interrupt `intno` with the registers of `regs`, which
// receives the registers after the call.
void intr(int intno, REGPACK* regs);

// The processor's registers with 32-bit widths, for the calls that need them.
struct Regs32 {
  uint32_t eax, ebx, ecx, edx, esi, edi;
  uint16_t flags;
};
// Issues software interrupt `intno` with 32-bit registers loaded.
void int86_32(int intno, Regs32& regs);

// Which PCI BIOS the machine has (the --pci-bios option):
//   k32      the full signature "PCI " in EDX; configuration values in ECX
//   k16      DX = "PC", CL = 0x49, BH = 0x01; values split as DX:CX
//   kNone    no PCI services at all (carry set, DX untouched)
//   kUnknown DX = "PC" but neither the full signature nor the 16-bit marks
// Only INT 1Ah with AH = B1h is answered; other calls return the registers
// unchanged.
enum class PciBiosKind { k32, k16, kNone, kUnknown };
void set_pci_bios_kind(PciBiosKind kind);

// Tests: the installation check answers exactly these registers (the rest
// as the class would); nullptr puts the class's own answer back.
struct PciBiosPresent {
  uint32_t edx;
  uint8_t cl, bh;
};
void set_pci_bios_present_answer(const PciBiosPresent* answer);

}  // namespace dos
