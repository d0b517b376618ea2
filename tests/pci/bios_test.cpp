// The BIOS services as the program calls them, against the platform's
// INT 1Ah over a fake machine.
#include <gtest/gtest.h>

#include <cstdio>

#include "PCI/pci.h"
#include "tests/pci/fake_pci.h"

namespace pcitest {
namespace {

using dos::PciBiosKind;

struct ClassCase {
  const char* name;
  PciBiosKind kind;
  uint16_t version;
  const char* message;
};

// The 16-bit BIOS also answers the full signature in EDX: its marks still
// decide. The unknown one has "PC" in DX, so it gets the second message.
const ClassCase kClasses[] = {
    {"Full32", PciBiosKind::k32, 0x200, ""},
    {"Marks16", PciBiosKind::k16, 0x100, ""},
    {"None", PciBiosKind::kNone, 0, "\n\n\n***** NO PCI BIOS Found!!!! *****\n\n\n"},
    {"Unknown", PciBiosKind::kUnknown, 0, "\n\n\n***** NO KNOWN PCI BIOS Found!!!! *****\n\n\n"},
};

void PrintTo(const ClassCase& c, std::ostream* os) {
  *os << c.name;
}

class BiosClass : public PciTest, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(BiosClass, InstallationCheckClassifies) {
  dos::set_pci_bios_kind(GetParam().kind);
  uint16_t version = 0xFFFF;
  Output run = capture("", [&] { version = GetPCIBIOSVersion(); });
  EXPECT_EQ(version, GetParam().version);
  EXPECT_EQ(run.err, GetParam().message);
  EXPECT_EQ(run.out, "");

  // The banner written before stays before the message on a merged console.
  run = capture(
      "",
      [] {
        std::printf("banner\n");
        GetPCIBIOSVersion();
      },
      /*merged=*/true);
  EXPECT_EQ(run.out, std::string("banner\n") + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BiosClass, ::testing::ValuesIn(kClasses),
                         [](const auto& info) { return std::string(info.param.name); });

// The classification rules one register at a time: DX first, then both
// 16-bit marks, then the full signature.
TEST_F(PciTest, ClassificationLooksAtDxThenTheMarksThenEdx) {
  struct Answer {
    dos::PciBiosPresent present;
    uint16_t version;
    const char* message;  // "" or the tail that tells which
  };
  const char kNoBios[] = "\n\n\n***** NO PCI BIOS Found!!!! *****\n\n\n";
  const char kNoKnown[] = "\n\n\n***** NO KNOWN PCI BIOS Found!!!! *****\n\n\n";
  const Answer answers[] = {
      {{0x20494350, 0x00, 0x02}, 0x200, ""},
      {{0x20494350, 0x49, 0x01}, 0x100, ""},  // marks beat the signature
      {{0x00004350, 0x49, 0x01}, 0x100, ""},  // marks alone
      {{0x20494350, 0x49, 0x02}, 0x200, ""},  // one mark is none
      {{0x20494350, 0x00, 0x01}, 0x200, ""},
      {{0x00004350, 0x49, 0x02}, 0, kNoKnown},
      {{0x00004350, 0x00, 0x01}, 0, kNoKnown},
      {{0x20494351, 0x49, 0x01}, 0, kNoBios},  // DX decides first
      {{0x4350FFFF, 0x49, 0x01}, 0, kNoBios},
  };
  for (const Answer& a : answers) {
    dos::set_pci_bios_present_answer(&a.present);
    uint16_t version = 0xFFFF;
    Output run = capture("", [&] { version = GetPCIBIOSVersion(); });
    EXPECT_EQ(version, a.version) << std::hex << a.present.edx << " " << int(a.present.cl) << " "
                                  << int(a.present.bh);
    EXPECT_EQ(run.err, a.message) << std::hex << a.present.edx;
  }
  dos::set_pci_bios_present_answer(nullptr);
}

TEST_F(PciTest, SixteenBitBiosSplitsValuesAsDxHighCxLow) {
  dos::set_pci_bios_kind(PciBiosKind::k16);
  pci_ver = 0x100;
  pci.add_controller(1);
  ASSERT_NE(FindVYXDevice(1, 0, 0), nullptr);
  bus_num = Devices[0].bus_num;
  slot_num = Devices[0].slot_num;

  SetConfigRegister(0x10, 0x4000);
  EXPECT_EQ(r_dx, 0x0000);
  EXPECT_EQ(r_cx, 0x4000);
  EXPECT_EQ(pci.writes(), (std::vector<ConfigAccess>{{'w', 0, 0x08, 0x10, 0x4000}}));

  pci.functions[0].config[0x20 / 4] = 0x12345678;
  EXPECT_EQ(GetConfigRegister(0x20), 0x12345678u);
  EXPECT_EQ(r_dx, 0x1234);
  EXPECT_EQ(r_cx, 0x5678);
  SetConfigRegister(0x24, 0xCAFEF00D);
  EXPECT_EQ(pci.functions[0].config[0x24 / 4], 0xCAFEF00Du);
}

TEST_F(PciTest, ThirtyTwoBitBiosPassesValuesInEcx) {
  pci_ver = 0x200;
  pci.add_controller(1);
  ASSERT_NE(FindVYXDevice(1, 0, 0), nullptr);
  bus_num = Devices[0].bus_num;
  slot_num = Devices[0].slot_num;

  pci.functions[0].config[0x20 / 4] = 0x12345678;
  EXPECT_EQ(GetConfigRegister(0x20), 0x12345678u);
  EXPECT_EQ(r_ecx, 0x12345678u);
  SetConfigRegister(0x24, 0xCAFEF00D);
  EXPECT_EQ(pci.functions[0].config[0x24 / 4], 0xCAFEF00Du);
}

TEST_F(PciTest, FoundFunctionKeepsCrossedHalvesAndGetsItsBxBack) {
  pci_ver = 0x200;
  pci.add(0x1000, 2, 0x01, 0x08, 0x3, 0xD801, 0);  // bus 1, device 1, function 0
  device_record* d = FindVYXDevice(2, 0, 4);
  ASSERT_EQ(d, &Devices[4]);
  EXPECT_EQ(Devices[4].bus_num, 0x08);
  EXPECT_EQ(Devices[4].slot_num, 0x01);
  EXPECT_EQ(Devices[4].device_id, 2);
  EXPECT_EQ(Devices[4].device_index, 0);

  bus_num = Devices[4].bus_num;
  slot_num = Devices[4].slot_num;
  pci.log.clear();
  GetConfigRegister(0x04);
  EXPECT_EQ(r_bx, 0x0108);
  ASSERT_EQ(pci.log.size(), 1u);
  EXPECT_EQ(pci.log[0].bus, 0x01);
  EXPECT_EQ(pci.log[0].devfn, 0x08);
}

TEST_F(PciTest, FindCountsOnlyTheVendorsFunctionsWithThatId) {
  pci.add(0x8086, 1, 0, 0x00, 0x3, 0, 0);  // another maker's device 1
  pci.add_controller(3);
  pci.add_controller(1);
  pci.add_controller(1);
  ASSERT_NE(FindVYXDevice(1, 1, 0), nullptr);
  EXPECT_EQ(Devices[0].bus_num, pci.functions[3].devfn);
  EXPECT_EQ(Devices[0].device_index, 1);

  // One past the last match: not found, the entry keeps what it held.
  Devices[1] = {0xAA, 0xBB, 0xCC, 0xDD};
  EXPECT_EQ(FindVYXDevice(1, 2, 1), nullptr);
  EXPECT_EQ(Devices[1].bus_num, 0xAA);
  EXPECT_EQ(Devices[1].slot_num, 0xBB);
  EXPECT_EQ(Devices[1].device_id, 0xCC);
  EXPECT_EQ(Devices[1].device_index, 0xDD);
  EXPECT_EQ(FindVYXDevice(2, 0, 1), nullptr);
}

TEST(DevID2Str, NamesTheFourIdsAndNothingElse) {
  const std::pair<int, const char*> cases[] = {
      {1, "VYX Alder"}, {2, "VYX Birch"}, {3, "VYX Cedar"}, {4, "VYX Damson"},
      {0, "Unknown"},   {5, "Unknown"},   {-1, "Unknown"},  {0x101, "Unknown"}};
  for (const auto& [id, name] : cases) EXPECT_STREQ(DevID2Str(id), name) << "id " << id;
}

// What the platform's BIOS refuses: carry set, a PCI BIOS return code in AH.
TEST_F(PciTest, BiosRefusesUnknownCallsAndBadRegisters) {
  pci.add_controller(1);
  struct Call {
    uint16_t ax, bx, cx, dx, di;
    uint8_t ah;
  };
  const Call calls[] = {
      {0xB1FF, 0, 0, 0, 0, 0x81},           // no such function
      {0xB102, 0, 1, 0xFFFF, 0, 0x83},      // bad vendor id
      {0xB102, 0, 9, 0x1000, 0, 0x86},      // no such device
      {0xB10A, 0x0008, 0, 0, 0x02, 0x87},   // register not dword aligned
      {0xB10D, 0x0008, 0, 0, 0x100, 0x87},  // register outside the space
  };
  for (const Call& c : calls) {
    dos::Regs32 r{};
    r.eax = c.ax;
    r.ebx = c.bx;
    r.ecx = c.cx;
    r.edx = c.dx;
    r.edi = c.di;
    dos::int86_32(0x1A, r);
    EXPECT_TRUE(r.flags & dos::kCarryFlag) << std::hex << c.ax;
    EXPECT_EQ(r.eax >> 8 & 0xFF, c.ah) << std::hex << c.ax;
  }
  EXPECT_TRUE(pci.writes().empty());

  // Without a PCI BIOS nothing answers, and other vectors change nothing.
  dos::REGPACK p{};
  p.r_ax = 0xB101;
  p.r_dx = 0x1234;
  dos::intr(0x13, &p);
  EXPECT_EQ(p.r_ax, 0xB101);
  EXPECT_EQ(p.r_flags, 0);
  dos::set_pci_bios_kind(PciBiosKind::kNone);
  dos::intr(0x1A, &p);
  EXPECT_EQ(p.r_dx, 0x1234);
  EXPECT_TRUE(p.r_flags & dos::kCarryFlag);
}

}  // namespace
}  // namespace pcitest
