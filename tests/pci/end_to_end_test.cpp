// Every PCI set-up the command line can describe, run from the BIOS call to
// a 3-block read: the program finds the chosen controller, maps it, brings
// it up, probes its bus and reads the right disk, in whichever register
// access mode the mapping chose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMANDS/commands.h"
#include "OS/os.h"
#include "PCI/pci.h"
#include "PCIEXP/siop.h"
#include "TOOLS/tools.h"
#include "sim/disk/disk.h"
#include "tests/support/scenario.h"

namespace {

using dos::PciBiosKind;

sim::ControllerConfig Controller(uint16_t device, uint16_t io = 0xD800, uint32_t mem = 0xDFE00,
                                 const char* decode = "both") {
  sim::ControllerConfig c;
  c.device_id = device;
  c.io_base = io;
  c.mem_base = mem;
  c.io_decode = std::string(decode) == "both" || std::string(decode) == "io";
  c.mem_decode = std::string(decode) == "both" || std::string(decode) == "mem";
  return c;
}

// Controller c's disk sits at SCSI id c % 7 and holds bytes that name the
// controller, the block and the position in it.
int DiskId(int c) {
  return c % 7;
}
uint8_t Pattern(int c, uint32_t block, uint32_t i) {
  return uint8_t(0x11 * (c + 1) + block * 13 + i);
}
constexpr uint32_t kBlocks = 2048;
constexpr uint32_t kBlockLength = 512;

void AttachPatternDisk(sim::Machine& machine, int c) {
  sim::disk::DiskOptions options = vyx_test::small_disk();
  auto image = std::make_unique<sim::disk::MemoryImage>(options.size);
  for (uint32_t b = 0; b < kBlocks; ++b)
    for (uint32_t i = 0; i < kBlockLength; ++i)
      image->bytes()[b * kBlockLength + i] = Pattern(c, b, i);
  std::string error;
  auto disk = sim::disk::make_disk(options, std::move(image), error);
  ASSERT_TRUE(disk) << error;
  machine.attach(c, DiskId(c), std::move(disk));
}

struct PciSetup {
  const char* name;
  PciBiosKind bios;
  std::vector<sim::ControllerConfig> controllers;
  std::string input;  // the part answer (if asked) and the keys of the waits
  int chosen;         // the controller whose bus the program must drive
  uint16_t mem_map;
  uint16_t tarn_seg;  // port mode: the I/O base in use
  uint32_t window;    // memory-window mode: physical address of register 0
};

// Eleven functions of mixed ids. Listed: id 1 (functions 1 3 5 8), id 2
// (2 6 10), id 3 (4 9), id 4 (0); function 7 is left out. Entry 6 is
// function 10, the last one.
std::vector<sim::ControllerConfig> Eleven() {
  const uint16_t ids[] = {4, 1, 2, 1, 3, 1, 2, 4, 1, 3, 2};
  std::vector<sim::ControllerConfig> v;
  for (int c = 0; c < 11; ++c)
    v.push_back(Controller(ids[c], uint16_t(0x1000 + 0x100 * c), 0xC0000 + 0x100 * c));
  return v;
}

// clang-format off
const PciSetup kSetups[] = {
    {"Bios32", PciBiosKind::k32, {Controller(1)}, "0\nk", 0, 0, 0xD800, 0},
    {"Bios16", PciBiosKind::k16, {Controller(2)}, "0\nk", 0, 0, 0xD800, 0},
    // No usable BIOS: the built-in window at 0xDFE00 is where the default
    // controller's window lies.
    {"NoBios", PciBiosKind::kNone, {Controller(1)}, "kk", 0, 1, 0xD800, 0xDFE00},
    {"UnknownBios", PciBiosKind::kUnknown, {Controller(1)}, "kk", 0, 1, 0xD800, 0xDFE00},
    {"DecodeIo", PciBiosKind::k32, {Controller(1, 0xD800, 0xDFE00, "io")}, "0\nk", 0, 0, 0xD800, 0},
    {"IoBaseE800", PciBiosKind::k16, {Controller(3, 0xE800)}, "0\nk", 0, 0, 0xE800, 0},
    {"DecodeMem", PciBiosKind::k32, {Controller(1, 0xD800, 0xDFE00, "mem")}, "0\nk", 0, 1, 0, 0xDFE00},
    {"DecodeMemElsewhere16", PciBiosKind::k16, {Controller(4, 0xD800, 0xE0000, "mem")}, "0\nk", 0, 1, 0, 0xE0000},
    // The memory base's type bits (below 1 MiB, prefetchable) are no offset.
    {"DecodeMemTypeBits", PciBiosKind::k32, {Controller(1, 0xD800, 0xDFE0A, "mem")}, "0\nk", 0, 1, 0, 0xDFE00},
    // Memory beyond real mode's reach: the function's own ports.
    {"DecodeMemAt1MiB", PciBiosKind::k32, {Controller(1, 0xD800, 0x100000, "mem")}, "0\nk", 0, 0, 0xD800, 0},
    {"DecodeMemHigh16", PciBiosKind::k16, {Controller(2, 0xD800, 0xFEBF0000, "mem")}, "0\nk", 0, 0, 0xD800, 0},
    {"DecodeNone", PciBiosKind::k32, {Controller(1, 0xD800, 0xDFE00, "none")}, "0\nkk", 0, 0, 0x4000, 0},
    {"DecodeNone16", PciBiosKind::k16, {Controller(1, 0xE000, 0xDFE00, "none")}, "0\nkk", 0, 0, 0x4000, 0},
    {"TwoSameIdSecond", PciBiosKind::k32, {Controller(1, 0xD800, 0xDFE00), Controller(1, 0xE000, 0xE0000)}, "1\nk", 1, 0, 0xE000, 0},
    // Listed by id: the second function (id 1) comes first.
    {"TwoMixedIdsSecondFunction", PciBiosKind::k32, {Controller(3, 0xD800, 0xDFE00), Controller(1, 0xE000, 0xE0000)}, "0\nk", 1, 0, 0xE000, 0},
    {"TwoMixedIdsFirstFunction", PciBiosKind::k16, {Controller(3, 0xD800, 0xDFE00), Controller(1, 0xE000, 0xE0000)}, "1\nk", 0, 0, 0xD800, 0},
    {"TwoSecondMemoryOnly", PciBiosKind::k32, {Controller(1, 0xD800, 0xDFE00), Controller(1, 0xE000, 0xE0000, "mem")}, "1\nk", 1, 1, 0, 0xE0000},
    // Another part already decodes 0x4000: the chosen one never lands there.
    {"MemHighBesidePorts4000", PciBiosKind::k32, {Controller(1, 0x4000, 0xDFE00), Controller(2, 0xD800, 0xFE000000, "mem")}, "1\nk", 1, 0, 0xD800, 0},
    {"NoDecodeBesidePorts4000", PciBiosKind::k32, {Controller(1, 0x4000, 0xDFE00), Controller(2, 0xD800, 0xE0000, "none")}, "1\nkk", 1, 0, 0x4100, 0},
    {"ElevenLastFunction", PciBiosKind::k32, Eleven(), "6\nk", 10, 0, 0x1A00, 0},
};
// clang-format on

void PrintTo(const PciSetup& s, std::ostream* os) {
  *os << s.name;
}

class EndToEnd : public ::testing::TestWithParam<PciSetup> {};

TEST_P(EndToEnd, ProbesAndReadsTheChosenControllersDisk) {
  const PciSetup& s = GetParam();
  vyx_test::Scenario scenario(s.controllers[0], s.input);
  sim::Machine& machine = scenario.machine();
  for (std::size_t c = 1; c < s.controllers.size(); ++c) machine.add_controller(s.controllers[c]);
  for (int c = 0; c < machine.controllers(); ++c) AttachPatternDisk(machine, c);
  dos::set_pci_bios_kind(s.bios);

  HostDependentInit();
  ASSERT_EQ(MEM_MAP, s.mem_map);
  if (s.mem_map == 1)
    EXPECT_EQ(dos::linear(seg, off), s.window);
  else
    EXPECT_EQ(TARN_SEG, s.tarn_seg);

  init_system();
  const int id = DiskId(s.chosen);
  for (int i = 0; i < kTargets; ++i) {
    EXPECT_EQ(info[i].attached, i == id ? 1 : 0) << "id " << i;
  }
  EXPECT_EQ(info[id].lastblock, kBlocks - 1);
  EXPECT_EQ(info[id].blocklength, kBlockLength);

  ASSERT_EQ(d_rw(1, int16_t(id), 5, 3, buffer.ptr(), uint16_t(buffer.size())), 0);
  for (uint32_t b = 0; b < 3; ++b)
    for (uint32_t i = 0; i < kBlockLength; ++i)
      ASSERT_EQ(buffer[b * kBlockLength + i], Pattern(s.chosen, 5 + b, i))
          << "block " << 5 + b << " byte " << i;
  dos::set_pci_bios_kind(PciBiosKind::k32);
}

INSTANTIATE_TEST_SUITE_P(Setups, EndToEnd, ::testing::ValuesIn(kSetups),
                         [](const auto& info) { return std::string(info.param.name); });

// A window the built-in one misses, and no BIOS to say where it is: the
// program says so, and the probe finds nothing instead of hanging.
TEST(EndToEndFailure, NoBiosAndAWindowElsewhereFindsNoDisk) {
  vyx_test::Scenario scenario(Controller(1, 0xD800, 0xE0000), "kk");
  AttachPatternDisk(scenario.machine(), 0);
  dos::set_pci_bios_kind(PciBiosKind::kNone);
  HostDependentInit();
  init_system();
  for (int i = 0; i < kTargets; ++i) EXPECT_EQ(info[i].attached, 0) << "id " << i;
  EXPECT_NE(scenario.all_output().find("\nHit any key to continue\n"), std::string::npos);
  dos::set_pci_bios_kind(PciBiosKind::k32);
}

}  // namespace
