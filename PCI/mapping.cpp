// Device choice and register mapping: finds the controller functions, lets
// the operator choose one and sets the register-access globals so that
// read_reg and write_reg reach it.
//
// Where the start-up could go more than one way:
// - No controller found: one line says so and the program ends with status
//   1, as its other fatal start-up failures do; no answer could be in range.
// - More functions than Devices holds: the first 10 are listed and one line
//   says that more were found; the scan never writes past the table.
// - An answer that is not a number: the line is dropped, the bell prompt
//   comes again; end of input ends the program (status 1).
// - Memory decoding only, base below 1 MiB: the window follows the
//   function's memory base, as SetAddress sets it for the memory window, but
//   without the base register's four indicator bits (GetMemoryBase keeps
//   them in `off`; as an offset they would put every access beside its
//   register).
// - Memory decoding only, base at or above 1 MiB: real mode cannot reach it.
//   The function is reached through the I/O base the BIOS gave it, with its
//   I/O decoding switched on, and one line on standard error says so. One
//   the BIOS gave no I/O base (0) gets a free block, as below.
// - No choice drives another function: where the I/O base the program would
//   use (the BIOS's, or its own 0x4000 for a function with no decoding) is
//   one that another listed function decodes, the next free 256-port block
//   above 0x4000 is given to the chosen function instead.
// - SetAddressMode is left out: nothing calls it.
#include <cstdio>
#include <cstring>

#include "PCI/pci.h"
#include "TOOLS/tools.h"
#include "platform/console.h"
#include "platform/dosrt.h"
#include "platform/pcibios.h"

namespace {

constexpr int kFirstDeviceId = 1;
constexpr int kLastDeviceId = 4;
constexpr uint32_t kCommandIo = 0x0001;
constexpr uint32_t kCommandMemory = 0x0002;
// I/O space, bus master, parity error response, SERR# enable.
constexpr uint32_t kCommandOwnMapping = 0x0145;
constexpr uint32_t kOwnIoBase = 0x4000;
constexpr uint32_t kIoBlock = 0x100;  // the 256 ports of one register block
constexpr uint32_t kFirstMegabyte = 0x00100000;
// The memory base register's low four bits: memory indicator, type and
// prefetchable. They are no part of the address.
constexpr uint32_t kMemoryIndicatorBits = 0xF;
// Exit status of the program's fatal start-up failures.
constexpr int kFatalStatus = 1;

// True when the BIOS knows one more function with `id` at `index`, or any
// function with a later device id: asked without touching Devices, once the
// table is full.
bool MoreVYXDevices(int id, int index) {
  for (; id <= kLastDeviceId; ++id, index = 0) {
    dos::REGPACK probe = {};
    probe.r_ax = kFindDevice;
    probe.r_cx = uint16_t(id);
    probe.r_dx = kVendorId;
    probe.r_si = uint16_t(index);
    dos::intr(0x1A, &probe);
    if (!(probe.r_flags & dos::kCarryFlag)) return true;
  }
  return false;
}

// Fills Devices in the order id 1..4, BIOS index within each id; stops at
// the end of the table. Returns the entries filled; `more` tells whether
// functions were left out.
uint16_t ScanDevices(bool& more) {
  int n = 0;
  more = false;
  for (int id = kFirstDeviceId; id <= kLastDeviceId; ++id) {
    for (int index = 0;; ++index) {
      if (n == kMaxDevices) {
        more = MoreVYXDevices(id, index);
        return uint16_t(n);
      }
      if (FindVYXDevice(uint16_t(id), index, n) == nullptr) break;
      ++n;
    }
  }
  return uint16_t(n);
}

// Reads the part number; false at end of input. A line that does not start
// with a number is thrown away and counts as out of range.
bool ReadChoice(bool& valid) {
  int got = dos::scanf_d(dev_index);
  if (got == EOF) return false;
  if (got == 0) {
    dos::flush_input();
    valid = false;
    return true;
  }
  valid = dev_index >= 0 && dev_index < int(num_devices);
  return true;
}

[[noreturn]] void NoChoice() {
  std::printf("\nNo part was chosen: end of input.\n");
  dos::exit(kFatalStatus);
}

uint16_t FindBx(int dev_num) {
  const device_record& d = Devices[dev_num];
  return uint16_t((d.slot_num & 0xFF) << 8 | (d.bus_num & 0xFF));
}

// True when a listed function other than `devnum` decodes the 256-port block
// at `base`: ports there would reach that function, not the chosen one.
bool IoBaseTaken(int devnum, uint32_t base) {
  for (int i = 0; i < int(num_devices); ++i) {
    if (i == devnum || !(ReadConfigDword(FindBx(i), 0x04) & kCommandIo)) continue;
    if ((GetIOBase(i) & 0xFF00) == (base & 0xFF00)) return true;
  }
  return false;
}

// `wanted`, or the first block above it that no other listed function
// decodes; `wanted` itself when every block is taken (nothing better exists).
uint32_t FreeIoBase(int devnum, uint32_t wanted) {
  for (uint32_t base = wanted; base <= 0xFF00; base += kIoBlock)
    if (!IoBaseTaken(devnum, base)) return base;
  return wanted;
}

// The BIOS left the function with no usable decoding: give it the fixed I/O
// base, switch on I/O decoding and bus mastering, and use ports.
void MapIoSpace(int devnum, uint32_t cmd_reg) {
  const uint32_t base = FreeIoBase(devnum, kOwnIoBase);
  std::fflush(stdout);
  std::fprintf(stderr,
               "\n\n\n***** WARNING: BIOS DID NOT MAP %s as either I/O or MEMORY!!! *****\n\n\n",
               DevID2Str(Devices[dev_index].device_id));
  std::fprintf(stderr, "Mapping device at I/O %04x ... \n\n\n", unsigned(base));
  MEM_MAP = 0;
  SetConfigRegister(0x10, base);
  SetConfigRegister(0x04, cmd_reg | kCommandOwnMapping);
  SetAddress(devnum);
  // "/n" and no line end: the prompt has always read so, and logs of the
  // program and our transcripts hold it. Not a typo to correct.
  std::printf("Hit any key/n");
  dos::getch();
}

// Memory decoding only, below the first megabyte: the window at the base,
// its indicator bits left out of the offset.
void MapMemoryWindow(int devnum) {
  MEM_MAP = 1;
  SetAddress(devnum);
  off = uint16_t(off & ~kMemoryIndicatorBits);
  TARN_SEG = off;
}

// Memory decoding only, at or above the first megabyte, which real mode
// cannot reach: use the function's own I/O base and turn its I/O decoding
// on. The status half of the command register goes back as it was read.
void UseIoBaseInstead(int devnum, uint32_t cmd_reg, uint32_t mem_addr) {
  uint32_t base = GetIOBase(devnum) & 0xFFFF;
  // A base of 0 is one the BIOS never assigned.
  const char* why = base == 0                   ? " (it has no I/O base of its own)"
                    : IoBaseTaken(devnum, base) ? " (its own I/O base is another part's)"
                                                : "";
  const bool own = *why != '\0';
  if (own) base = FreeIoBase(devnum, kOwnIoBase);
  std::fflush(stdout);
  std::fprintf(stderr,
               "The memory base %08lx of %s lies above the first megabyte: using I/O %04x%s.\n",
               static_cast<unsigned long>(mem_addr), DevID2Str(Devices[dev_index].device_id),
               unsigned(base), why);
  if (own) SetConfigRegister(0x10, base);
  SetConfigRegister(0x04, cmd_reg | kCommandIo);
  MEM_MAP = 0;
  SetAddress(devnum);
}

}  // namespace

uint16_t num_devices = 0;
int16_t dev_index = 0;

int ChooseDevice() {
  bool more = false;
  num_devices = ScanDevices(more);
  if (num_devices == 0) {
    // Nothing to choose from: no answer could ever be in range.
    std::printf("No VYX SCSI part was located.\n");
    dos::exit(kFatalStatus);
  }

  std::printf("The following parts were located:\n");
  for (int i = 0; i < int(num_devices); ++i)
    std::printf("%d\t%s DeviceIndex %x\tIO ADDR=%04x\n", i, DevID2Str(Devices[i].device_id),
                unsigned(Devices[i].device_index), unsigned(GetIOBase(i) & 0xFFFF));
  if (more) std::printf("More parts were found; only the first %d are listed.\n", kMaxDevices);

  std::printf("\rChoose a part: ");
  bool valid = false;
  if (!ReadChoice(valid)) NoChoice();
  while (!valid) {
    std::printf("\a\rChoose a part: ");
    if (!ReadChoice(valid)) NoChoice();
  }

  slot_num = Devices[dev_index].slot_num;
  bus_num = Devices[dev_index].bus_num;
  return dev_index;
}

uint32_t GetIOBase(int dev_num) {
  return ReadConfigDword(FindBx(dev_num), 0x10) & ~uint32_t(1);
}

uint32_t GetMemoryBase() {
  uint32_t v = GetConfigRegister(0x14);
  seg = uint16_t((v >> 4) & 0xFFFF);
  off = uint16_t(v & 0xF);  // indicator bits stay as read
  return uint32_t(seg) << 16 | off;
}

void SetAddress(int devnum) {
  if (MEM_MAP == 0)
    TARN_SEG = uint16_t(GetIOBase(devnum));
  else if (MEM_MAP == 1)
    TARN_SEG = uint16_t(GetMemoryBase());
}

void HostDependentInit() {
  pci_ver = GetPCIBIOSVersion();
  if (pci_ver == 0) {
    std::printf("\nHit any key to continue\n");
    dos::getch();
    return;
  }
  std::printf("BIOS Version = %02x\n", unsigned(pci_ver));

  int devnum = ChooseDevice();
  uint32_t cmd_reg = GetConfigRegister(0x04);

  if (cmd_reg & kCommandIo) {
    MEM_MAP = 0;
    SetAddress(devnum);
    return;
  }
  if (cmd_reg & kCommandMemory) {
    uint32_t mem_addr = GetConfigRegister(0x14);
    if (mem_addr < kFirstMegabyte)
      MapMemoryWindow(devnum);
    else
      UseIoBaseInstead(devnum, cmd_reg, mem_addr);
    return;
  }
  MapIoSpace(devnum, cmd_reg);
}

void pci_reset() {
  std::memset(Devices, 0, sizeof(Devices));
  bus_num = 0;
  slot_num = 0;
  pci_ver = 0;
  r_ax = r_bx = r_cx = r_dx = r_di = 0;
  r_ecx = r_edx = 0;
  regs = {};
  num_devices = 0;
  dev_index = 0;
}
