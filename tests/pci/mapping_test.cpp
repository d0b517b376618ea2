// The scan, the operator's choice and the register mapping, against the
// platform's BIOS over a fake machine.
#include <gtest/gtest.h>

#include "PCI/pci.h"
#include "TOOLS/tools.h"
#include "platform/console.h"
#include "tests/pci/fake_pci.h"

namespace pcitest {
namespace {

// Sixteen characters with the carriage return, the length the tail checks in the Mapping tests cut
// off.
const char kPrompt[] = "\rChoose a part: ";
const char kRetry[] = "\a\rChoose a part: ";

// The other vendor's function has id 3 as well, yet it neither shows in the list nor takes an
// index: the Cedar at function 2 is still DeviceIndex 0. The two id-1 parts come first although
// one of them was added last.
TEST_F(PciTest, ListsByDeviceIdThenIndexAndSelectsTheAnswer) {
  pci.add_controller(1, 0x3, 0xD801);
  pci.add(0x8086, 3, 0, 0x10, 0x3, 0xB001, 0);
  pci.add_controller(3, 0x3, 0xE801);
  pci.add_controller(1, 0x3, 0xC001);
  Output run = capture("2\n", [] { HostDependentInit(); });
  EXPECT_EQ(run.out,
            "BIOS Version = 200\n"
            "The following parts were located:\n"
            "0\tVYX Alder DeviceIndex 0\tIO ADDR=d800\n"
            "1\tVYX Alder DeviceIndex 1\tIO ADDR=c000\n"
            "2\tVYX Cedar DeviceIndex 0\tIO ADDR=e800\n" +
                std::string(kPrompt));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(num_devices, 3);
  EXPECT_EQ(dev_index, 2);
  // The halves are crossed: bus_num holds the devfn, here 0x18, and slot_num the bus, here 0.
  EXPECT_EQ(bus_num, pci.functions[2].devfn);
  EXPECT_EQ(slot_num, 0);
  EXPECT_EQ(MEM_MAP, 0);
  EXPECT_EQ(TARN_SEG, 0xE800);
}

TEST_F(PciTest, PromptRepeatsUntilAnAnswerInRange) {
  for (int i = 0; i < 3; ++i) pci.add_controller(2);
  int chosen = -1;
  // Past the end, negative, not a number (the whole line goes, its 2 too).
  Output run = capture("3\n-1\nabc 2\n1\n9\n", [&] { chosen = ChooseDevice(); });
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(run.exit_status, -1);
  // One first prompt and three retries, for 3, -1 and the line "abc 2"; the answer 1 adds no
  // further prompt.
  std::string tail = std::string(kPrompt) + kRetry + kRetry + kRetry;
  // Checked first, because the subtraction in the next line would wrap around on a shorter output.
  ASSERT_GE(run.out.size(), tail.size());
  EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
  // The answer in range ended the prompt: the next line is still unread.
  int16_t next = 0;
  EXPECT_EQ(dos::scanf_d(next), 1);
  EXPECT_EQ(next, 9);
}

TEST_F(PciTest, SingleControllerIsStillListedAndAsked) {
  pci.add_controller(4);
  Output run = capture("0\n", [] { ChooseDevice(); });
  EXPECT_EQ(run.out,
            "The following parts were located:\n"
            "0\tVYX Damson DeviceIndex 0\tIO ADDR=d800\n" +
                std::string(kPrompt));
}

// With one part listed, 7 is out of range and brings the retry prompt. The input then runs out,
// which has to end the program with status 1 instead of prompting forever.
TEST_F(PciTest, EndOfInputAtThePromptEndsTheProgram) {
  pci.add_controller(1);
  Output run = capture("7\n", [] { HostDependentInit(); });
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.out.find(std::string(kPrompt) + kRetry + "\nNo part was chosen: end of input.\n"),
            std::string::npos)
      << run.out;
}

// The only function has a matching device id but another vendor, so the list stays empty. The exit
// comes before any mapping, which is why MEM_MAP and TARN_SEG still show the same defaults as
// without a BIOS.
TEST_F(PciTest, NoControllerSaysSoAndEnds) {
  pci.add(0x8086, 1, 0, 0x08, 0x3, 0xD801, 0);
  Output run = capture("0\n", [] { HostDependentInit(); });
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "BIOS Version = 200\nNo VYX SCSI part was located.\n");
  EXPECT_EQ(MEM_MAP, 1);
  EXPECT_EQ(TARN_SEG, 0xD800);
}

TEST_F(PciTest, TableHoldsTenAndTellsOfTheRest) {
  // Eleven of mixed ids; id 4 is the first function but is listed last.
  const uint16_t ids[] = {4, 1, 2, 1, 3, 1, 2, 4, 1, 3, 2};
  for (uint16_t id : ids) pci.add_controller(id);
  Output run = capture("9\n", [] { ChooseDevice(); });
  // By id the order is functions 1, 3, 5, 8 (id 1), 2, 6, 10 (id 2), 4, 9 (id 3), then 0 and 7 (id
  // 4). The tenth entry, number 9, is function 0; function 7 is the one left out.
  EXPECT_EQ(num_devices, 10);
  EXPECT_NE(run.out.find("9\tVYX Damson DeviceIndex 0\tIO ADDR=d800\n"
                         "More parts were found; only the first 10 are listed.\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("10\t"), std::string::npos);
  EXPECT_EQ(bus_num, pci.functions[0].devfn);

  // Exactly ten: nothing left out, nothing said.
  pci_reset();
  // Drops function 10, an id-2 part, so function 7 now fits as the tenth entry.
  pci.functions.pop_back();
  run = capture("0\n", [] { ChooseDevice(); });
  EXPECT_EQ(num_devices, 10);
  EXPECT_EQ(run.out.find("More parts"), std::string::npos);
}

TEST_F(PciTest, NoUsableBiosLeavesTheDefaultWindow) {
  pci.add_controller(1);
  for (auto kind : {dos::PciBiosKind::kNone, dos::PciBiosKind::kUnknown}) {
    pci_reset();
    pci.log.clear();
    dos::set_pci_bios_kind(kind);
    Output run = capture("k0\n", [] { HostDependentInit(); });
    EXPECT_EQ(run.out, "\nHit any key to continue\n");
    // This text is common to the messages for a missing and for an unknown BIOS, so one check
    // serves both kinds.
    EXPECT_NE(run.err.find("PCI BIOS Found!!!!"), std::string::npos);
    EXPECT_TRUE(pci.log.empty());
    EXPECT_EQ(MEM_MAP, 1);
    // D800:7E00 is linear 0xD8000 + 0x7E00 = 0xDFE00, the place of the default window.
    EXPECT_EQ(seg, 0xD800);
    EXPECT_EQ(off, 0x7E00);
    EXPECT_EQ(TARN_SEG, 0xD800);
    EXPECT_EQ(dos::getchar(), '0');  // the key wait took the k
  }
}

TEST_F(PciTest, OwnMappingKeepsTheOutputOrderAcrossStreams) {
  // No decode bits and no I/O base, so the program has to map the part itself. That path writes
  // its warning to standard error between texts on standard output, which makes it the one to
  // check for order on a merged stream.
  pci.add_controller(2, 0x0, 0x0000);
  Output run = capture(
      "0\nk", [] { HostDependentInit(); }, /*merged=*/true);
  EXPECT_EQ(run.out,
            "BIOS Version = 200\n"
            "The following parts were located:\n"
            "0\tVYX Birch DeviceIndex 0\tIO ADDR=0000\n"
            "\rChoose a part: "
            "\n\n\n***** WARNING: BIOS DID NOT MAP VYX Birch as either I/O or MEMORY!!! "
            "*****\n\n\n"
            "Mapping device at I/O 4000 ... \n\n\n"
            "Hit any key/n");
}

// How the command bits and base registers the BIOS left decide the mapping,
// in both register conventions.
enum class Writes {
  kNone,
  kOwnMapping,  // the warnings, the two writes and "Hit any key/n"
  kIoOn,        // memory above 1 MiB: one line, I/O decoding switched on
};
// One row: the registers as the BIOS left them, whether the I/O base accepts a write, then the
// globals and configuration writes expected. In memory mode tarn_seg is 0; in port mode seg and
// off stay at the default D800:7E00.
struct MapCase {
  const char* name;
  uint32_t command, bar0, bar1;
  bool bar0_writable;
  uint16_t mem_map, tarn_seg, seg, off;
  Writes writes;
};

// In memory mode the window's segment is the base divided by 16: 0xFF000 gives FF00:0000, and
// 0xDFE0A gives DFE0:0000 once its low four bits are gone. 0xFF000 still fits below the limit,
// while 0x100000 is the first base that falls back to ports. In the last row the base register
// ignores the write of 0x4000, so the expected TARN_SEG is the 0xE800 still in the register, not
// the value asked for.
const MapCase kMaps[] = {
    {"BothDecodesUsePorts", 0x3, 0xE801, 0xDFE00, true, 0, 0xE800, 0xD800, 0x7E00, Writes::kNone},
    {"IoOnly", 0x1, 0xD801, 0x0, true, 0, 0xD800, 0xD800, 0x7E00, Writes::kNone},
    {"MemoryBelow1MiB", 0x2, 0xD801, 0xFF000, true, 1, 0x0000, 0xFF00, 0x0000, Writes::kNone},
    {"MemoryAtD8000", 0x2, 0xD801, 0xD8000, true, 1, 0x0000, 0xD800, 0x0000, Writes::kNone},
    // The type bits "below 1 MiB" (2) and prefetchable (8) are no offset.
    {"MemoryTypeBitsLeftOut", 0x2, 0xD801, 0xDFE0A, true, 1, 0x0000, 0xDFE0, 0x0000, Writes::kNone},
    {"MemoryAt1MiBUsesItsPorts", 0x2, 0xD801, 0x100000, true, 0, 0xD800, 0xD800, 0x7E00,
     Writes::kIoOn},
    {"MemoryHighUsesItsPorts", 0x2, 0xE801, 0xFEBF0000, true, 0, 0xE800, 0xD800, 0x7E00,
     Writes::kIoOn},
    {"NoDecodeMapsPorts", 0x0, 0xD801, 0xDFE00, true, 0, 0x4000, 0xD800, 0x7E00,
     Writes::kOwnMapping},
    {"NoDecodeBaseStuck", 0x0, 0xE801, 0xDFE00, false, 0, 0xE800, 0xD800, 0x7E00,
     Writes::kOwnMapping},
};

struct MapParam {
  MapCase map;
  dos::PciBiosKind kind;
};

void PrintTo(const MapParam& p, std::ostream* os) {
  *os << p.map.name;
}

class Mapping : public PciTest, public ::testing::WithParamInterface<MapParam> {};

TEST_P(Mapping, SetsTheAccessGlobals) {
  const MapCase& c = GetParam().map;
  const bool narrow = GetParam().kind == dos::PciBiosKind::k16;
  dos::set_pci_bios_kind(GetParam().kind);
  pci.add_controller(3, 0x3, 0xC001);  // listed after the id-2 one
  // The flag is set through the returned reference at once, before another add could move the
  // function.
  pci.add_controller(2, c.command, c.bar0, c.bar1).bar0_writable = c.bar0_writable;
  Output run = capture("0\nk", [] { HostDependentInit(); });

  // The version line is 19 characters long, newline included.
  EXPECT_EQ(run.out.substr(0, 19), narrow ? "BIOS Version = 100\n" : "BIOS Version = 200\n");
  EXPECT_EQ(MEM_MAP, c.mem_map);
  EXPECT_EQ(TARN_SEG, c.tarn_seg);
  EXPECT_EQ(seg, c.seg);
  EXPECT_EQ(off, c.off);
  // The id-2 part was added second but is listed first, so answer 0 picks functions[1], at devfn
  // 0x10.
  const uint8_t devfn = pci.functions[1].devfn;
  switch (c.writes) {
    case Writes::kOwnMapping:
      // The order counts: the base is written before the command register turns decoding on. The
      // log shows the raw 0x4000, without the indicator bit the fake adds, and the command write
      // carries the status half 0x0200 along with the old command bits.
      EXPECT_EQ(pci.writes(),
                (std::vector<ConfigAccess>{{'w', 0, devfn, 0x10, 0x4000},
                                           {'w', 0, devfn, 0x04, 0x02000000 | c.command | 0x145}}));
      EXPECT_EQ(run.err,
                "\n\n\n***** WARNING: BIOS DID NOT MAP VYX Birch as either I/O or MEMORY!!! "
                "*****\n\n\nMapping device at I/O 4000 ... \n\n\n");
      EXPECT_EQ(run.out.substr(run.out.size() - 13), "Hit any key/n");
      break;
    case Writes::kIoOn: {
      // A single write: the part keeps its own I/O base, and only bit 0 is added to the command,
      // 0x2 becoming 0x3.
      EXPECT_EQ(pci.writes(),
                (std::vector<ConfigAccess>{{'w', 0, devfn, 0x04, 0x02000000 | c.command | 0x1}}));
      char line[128];
      std::snprintf(line, sizeof line,
                    "The memory base %08x of VYX Birch lies above the first megabyte: using "
                    "I/O %04x.\n",
                    unsigned(c.bar1), unsigned(c.tarn_seg));
      EXPECT_EQ(run.err, line);
      // The output ends with the prompt, so this path reports on standard error alone and asks for
      // no key.
      EXPECT_EQ(run.out.substr(run.out.size() - 16), kPrompt);
      break;
    }
    case Writes::kNone:
      EXPECT_TRUE(pci.writes().empty());
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.out.substr(run.out.size() - 16), kPrompt);
      break;
  }
}

// Crosses the nine rows with both BIOS kinds, 18 runs in all, because the 16-bit BIOS passes
// register values in two halves and the mapping must come out the same.
std::vector<MapParam> AllMaps() {
  std::vector<MapParam> all;
  for (auto kind : {dos::PciBiosKind::k32, dos::PciBiosKind::k16})
    for (const MapCase& c : kMaps) all.push_back({c, kind});
  return all;
}

// The suffix keeps the names apart, since each row runs twice and GoogleTest requires unique names
// within a suite.
INSTANTIATE_TEST_SUITE_P(Cases, Mapping, ::testing::ValuesIn(AllMaps()), [](const auto& info) {
  return std::string(info.param.map.name) +
         (info.param.kind == dos::PciBiosKind::k16 ? "_Bios16" : "_Bios32");
});

// The window leaves the memory base's indicator bits out, GetMemoryBase
// itself keeps them.
TEST_F(PciTest, MemoryBaseKeepsItsIndicatorBits) {
  pci.add_controller(1, 0x2, 0xD801, 0xDFE08);
  Output run = capture("0\n", [] { HostDependentInit(); });
  // Has to be checked before GetMemoryBase runs, because that call sets seg and off anew.
  EXPECT_EQ(off, 0u);
  // The result is segment and offset packed together: 0xDFE08 becomes DFE0:0008. The call leaves
  // the indicator bit 8 in off, so code that calls it after the mapping shifts the register window
  // by 8 bytes.
  EXPECT_EQ(GetMemoryBase(), 0xDFE00008u);
  EXPECT_EQ(seg, 0xDFE0u);
  EXPECT_EQ(off, 8u);
}

// No choice drives another part: where the I/O base the program would use
// is one another listed part decodes, the chosen part gets the next free
// block above 0x4000 instead.
struct SharedCase {
  // The registers are those of the third part; the rest is what the program should do about them.
  const char* name;
  uint32_t command, bar0, bar1;
  uint16_t tarn_seg;
  std::vector<ConfigAccess> writes;  // to the third part (devfn 0x18)
  const char* err;
};

class SharedPorts : public PciTest, public ::testing::WithParamInterface<SharedCase> {};

TEST_P(SharedPorts, ChosenPartGetsAFreeBlock) {
  const SharedCase& c = GetParam();
  pci.add_controller(1, 0x3, 0x4001);  // part 0 decodes 0x4000
  pci.add_controller(1, 0x3, 0x4101);  // part 1 decodes 0x4100
  // The third function, so devfn 0x18, and with the highest id also the last in the list: answer 2
  // picks it.
  pci.add_controller(2, c.command, c.bar0, c.bar1);
  // The k is for the key wait after the warning in the NoDecode case.
  Output run = capture("2\nk", [] { HostDependentInit(); });
  EXPECT_EQ(MEM_MAP, 0u);
  EXPECT_EQ(TARN_SEG, c.tarn_seg);
  EXPECT_EQ(pci.writes(), c.writes);
  EXPECT_EQ(run.err, c.err);
}

// With 0x4000 and 0x4100 taken, the next free block of 256 ports is 0x4200. The first three cases
// need it: no decoding at all, a base of 0x4100 that part 1 already decodes, and a base register
// of 0x0001, which is zero apart from its indicator bit. The last case has 0xE800 to itself, so
// its base register is left alone and only the command is written.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedPorts,
    ::testing::Values(
        SharedCase{"NoDecode",
                   0x0,
                   0xD801,
                   0xDFE00,
                   0x4200,
                   {{'w', 0, 0x18, 0x10, 0x4200}, {'w', 0, 0x18, 0x04, 0x02000145}},
                   "\n\n\n***** WARNING: BIOS DID NOT MAP VYX Birch as either I/O or MEMORY!!! "
                   "*****\n\n\nMapping device at I/O 4200 ... \n\n\n"},
        SharedCase{"MemoryHighOnAnotherPartsPorts",
                   0x2,
                   0x4101,
                   0xFE000000,
                   0x4200,
                   {{'w', 0, 0x18, 0x10, 0x4200}, {'w', 0, 0x18, 0x04, 0x02000003}},
                   "The memory base fe000000 of VYX Birch lies above the first megabyte: using "
                   "I/O 4200 (its own I/O base is another part's).\n"},
        SharedCase{"MemoryHighWithoutPorts",
                   0x2,
                   0x0001,
                   0xFE000000,
                   0x4200,
                   {{'w', 0, 0x18, 0x10, 0x4200}, {'w', 0, 0x18, 0x04, 0x02000003}},
                   "The memory base fe000000 of VYX Birch lies above the first megabyte: using "
                   "I/O 4200 (it has no I/O base of its own).\n"},
        SharedCase{"MemoryHighOnItsOwnPorts",
                   0x2,
                   0xE801,
                   0xFE000000,
                   0xE800,
                   {{'w', 0, 0x18, 0x04, 0x02000003}},
                   "The memory base fe000000 of VYX Birch lies above the first megabyte: using "
                   "I/O e800.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Bit 0 goes and bit 1 stays, 0xFFFFE803 giving 0xFFFFE802; the upper half must survive too.
// HostDependentInit does not run here, so the test sets pci_ver itself to choose the 32-bit
// register convention.
TEST_F(PciTest, IoBaseDropsOnlyTheIndicatorBit) {
  pci_ver = 0x200;
  pci.add_controller(1, 0x3, 0xFFFFE803);
  ASSERT_NE(FindVYXDevice(1, 0, 0), nullptr);
  EXPECT_EQ(GetIOBase(0), 0xFFFFE802u);
}

}  // namespace
}  // namespace pcitest
