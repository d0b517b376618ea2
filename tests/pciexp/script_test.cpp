// The stored script against its own description tables, where the patched
// words go for each register-access mode, and placing the transfer table.
#include "PCIEXP/script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PCIEXP/siop.h"
#include "TOOLS/tools.h"
#include "platform/hardware.h"
#include "sim/chip/instruction.h"
#include "tests/pciexp/recording_bus.h"
#include "tests/support/scenario.h"

using dos::far_ptr;

namespace {

// Gives the word index of each instruction. Lengths vary, so the walk has to begin at word 0 and
// step by the length read from each first word; one wrong word would shift every later start. The
// last instruction may run past the end unnoticed here, which is why the caller checks where it
// stops.
std::vector<uint32_t> instruction_starts() {
  std::vector<uint32_t> starts;
  for (uint32_t n = 0; n < kScriptWords; n += sim::instruction_words(SCRIPT[n]))
    starts.push_back(n);
  return starts;
}

TEST(ScriptImage, HasItsInstructionCountAndEndsOnAnInstruction) {
  std::vector<uint32_t> starts = instruction_starts();
  EXPECT_EQ(starts.size(), INSTRUCTIONS);
  uint32_t last = starts.back();
  EXPECT_EQ(last + sim::instruction_words(SCRIPT[last]), uint32_t(kScriptWords));
  EXPECT_EQ(PATCHES, 0u);
}

// Every use site named in the tables holds the symbol's value in the stored
// image: a slip in copying the words or the tables shows here.
TEST(ScriptImage, UseSitesHoldTheirSymbolValues) {
  struct Symbol {
    const char* name;
    const uint32_t* sites;
    // Length of sites, whose elements are word indexes into SCRIPT, not byte offsets.
    int count;
    uint32_t value;
  };
  const Symbol symbols[] = {
      {"ok", A_ok_Used, 1, 0x00000000},         {"sendmsg", A_sendmsg_Used, 1, 0x00},
      {"done_init", A_done_init_Used, 1, 0x01}, {"rcvmsg", A_rcvmsg_Used, 3, 0x08},
      {"cmd_adr", A_cmd_adr_Used, 1, 0x10},     {"status_adr", A_status_adr_Used, 1, 0x20},
      {"ext_buf", A_ext_buf_Used, 1, 0x28},     {"sync_in", A_sync_in_Used, 1, 0x30},
      {"data_adr", A_data_adr_Used, 2, 0x38},   {"err1", A_err1_Used, 1, 0xFF01},
      {"err2", A_err2_Used, 1, 0xFF02},         {"err3", A_err3_Used, 1, 0xFF03},
      {"err4", A_err4_Used, 1, 0xFF04},         {"err5", A_err5_Used, 1, 0xFF05},
      {"err6", A_err6_Used, 1, 0xFF06},         {"err7", A_err7_Used, 1, 0xFF07},
      {"err9", A_err9_Used, 1, 0xFF09},         {"scratch_adr", A_scratch_adr_Used, 4, 0x000DFE34},
      {"in_offset", E_in_offset_Used, 2, 0},    {"out_offset", E_out_offset_Used, 2, 0},
  };
  for (const Symbol& s : symbols)
    for (int i = 0; i < s.count; ++i) EXPECT_EQ(SCRIPT[s.sites[i]], s.value) << s.name;
  // device is the table offset of the SELECT.
  const uint32_t select[2] = {SCRIPT[A_device_Used[0]], SCRIPT[A_device_Used[0] + 1]};
  // The offset is packed inside the SELECT word with other bits, so it can't be compared as a
  // whole word like the symbols above; decoding brings it out as count.
  const sim::Instruction in = sim::decode(select);
  EXPECT_EQ(in.op, sim::Op::kSelect);
  EXPECT_TRUE(in.table);
  EXPECT_EQ(in.count, 0x18u);
  EXPECT_EQ(std::string(Absolute_Names[15]), "scratch_adr");
  EXPECT_EQ(std::string(External_Names[2]), "out_offset");
}

// Jumps, calls and alternative addresses are relative to the next
// instruction and must land on an instruction of the script.
TEST(ScriptImage, EveryRelativeTargetLandsOnAnInstruction) {
  std::vector<uint32_t> starts = instruction_starts();
  // Takes a byte offset. Negative offsets and those past the end match no start, so they need no
  // range check.
  auto is_start = [&](int64_t byte) {
    for (uint32_t n : starts)
      if (int64_t(n) * 4 == byte) return true;
    return false;
  };
  int checked = 0;
  for (uint32_t n : starts) {
    // A two-word instruction at the very end has no third word, so zero stands in rather than
    // reading beyond the image.
    const uint32_t words[3] = {SCRIPT[n], SCRIPT[n + 1], n + 2 < kScriptWords ? SCRIPT[n + 2] : 0};
    const sim::Op op = sim::decode(words).op;
    if (op != sim::Op::kSelect && op != sim::Op::kWaitReselect && op != sim::Op::kJump &&
        op != sim::Op::kCall) {
      continue;
    }
    // The offset is signed and counts from 8 bytes past the instruction's start. At word 0,
    // 0xFFFFFFF8 is -8, giving 0 + 8 - 8 = 0, a jump to itself.
    int64_t target = int64_t(n) * 4 + 8 + int32_t(SCRIPT[n + 1]);
    EXPECT_TRUE(is_start(target)) << "instruction at 0x" << std::hex << n * 4;
    ++checked;
  }
  EXPECT_EQ(checked, 23);  // 19 jumps, 2 calls, the SELECT and WAIT RESELECT alternatives
}

// One register-access setting and what patching must produce. A mem_map of 1 selects the memory
// window at seg:off; the rows with 0 and 2 both use ports based at tarn_seg. scratch is the
// expected register address, 0x34 above the base in use.
struct PatchCase {
  const char* name;
  uint16_t mem_map, tarn_seg, seg, off;
  uint32_t scratch;
  bool moves_in_memory_space;  // the I/O-space ORs turned into OR 0x00
};

class Patching : public ::testing::TestWithParam<PatchCase> {
 protected:
  // The test writes globals, so they are reset even when an expectation fails, before the next
  // case runs.
  void TearDown() override {
    pciexp_reset();
    tools_reset();
  }
};

TEST_P(Patching, WordsDependOnlyOnPlaceAndMode) {
  const PatchCase& c = GetParam();
  MEM_MAP = c.mem_map;
  TARN_SEG = c.tarn_seg;
  seg = c.seg;
  off = c.off;
  script = far_ptr<uint32_t>(0x1234, 0x0000);  // physical 0x12340
  // Patching works on this copy. SCRIPT must stay as stored, because the expected words are taken
  // from it after the patch.
  std::memcpy(script.host(), SCRIPT.data(), kScriptWords * 4);
  patch_script();

  std::vector<uint32_t> expected(SCRIPT.data(), SCRIPT.data() + kScriptWords);
  // These words point back into the script copy: 0x12474 - 0x12340 = 0x134, or 308 bytes, which is
  // word 77. The next pair gives 0x194, or 404 bytes, word 101.
  expected[83] = expected[95] = 0x00012474;
  expected[107] = expected[119] = 0x000124D4;
  expected[84] = expected[94] = expected[108] = expected[118] = c.scratch;
  if (c.moves_in_memory_space)
    expected[80] = expected[89] = expected[104] = expected[113] = 0x7A380000;
  std::vector<uint32_t> words(script.host(), script.host() + kScriptWords);
  for (int n = 0; n < kScriptWords; ++n) EXPECT_EQ(words[n], expected[n]) << "word " << n;
}

// The two wrapping rows pin 16-bit arithmetic. Port 0xFFF0 + 0x34 comes to 0x0024, and offset
// 0xFFF0 + 0x34 wraps within its segment, so D000:0024 is 0xD0024 and not 0xE0024.
INSTANTIATE_TEST_SUITE_P(
    Modes, Patching,
    ::testing::Values(PatchCase{"PortsAtE800", 0, 0xE800, 0xD800, 0x7E00, 0x0000E834, false},
                      PatchCase{"PortsAtFFF0Wrap", 2, 0xFFF0, 0xD800, 0x7E00, 0x00000024, false},
                      PatchCase{"WindowD800_7E00", 1, 0xE800, 0xD800, 0x7E00, 0x000DFE34, true},
                      PatchCase{"WindowOffsetWraps", 1, 0xE800, 0xD000, 0xFFF0, 0x000D0024, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TransferTable, PlacedAlignedWithDsaAndTheReplyEntries) {
  RecordingBus bus;
  platform::install(&bus);
  tools_reset();
  pciexp_reset();
  dos::heap_reset();
  dos::heap_place_next(0x3006);  // misaligned by 2: my_malloc moves it to 0x3008
  std::string text;
  {
    vyx_test::StdoutCapture out;
    init_table();
    text = out.take();
  }
  EXPECT_EQ(text, "buffer_table address = 0100:3008\n");
  // The table's physical address goes out low byte first: 0100:3008 is 0x1000 + 0x3008 = 0x4008,
  // hence 08 40 00 00.
  EXPECT_EQ(
      bus.log,
      (std::vector<Access>{
          {'w', 0xDFE10, 0x08}, {'w', 0xDFE11, 0x40}, {'w', 0xDFE12, 0x00}, {'w', 0xDFE13, 0x00}}));
  EXPECT_EQ(buffer_table[ext_buf].count, 1u);
  EXPECT_EQ(buffer_table[ext_buf].address, ext_msg.ptr().phys());
  EXPECT_EQ(buffer_table[sync_in_entry].count, 3u);
  EXPECT_EQ(buffer_table[sync_in_entry].address, sync_in.ptr().phys());

  {
    vyx_test::StdoutCapture out;
    init_script();
    text = out.take();
  }
  EXPECT_EQ(script, SCRIPT.ptr());  // aligned in place: no copy
  EXPECT_EQ(text, "SCRIPT address = " + std::string(dos::far_text(SCRIPT.ptr()).c_str()) +
                      "\nsize = 616\n");
  // The platform was handed a pointer to the local bus, so it is detached before the bus goes out
  // of scope.
  platform::install(nullptr);
  pciexp_reset();
  dos::heap_reset();
}

}  // namespace

namespace {

TEST(TransferTable, ExhaustedHeapEndsTheProgram) {
  vyx_test::Scenario s;
  dos::heap_set_limit(100);  // less than the table needs
  // The program's exit arrives as a thrown ProgramExit carrying the status, so the test process
  // survives it. Reaching ADD_FAILURE means init_table came back despite the failed allocation.
  try {
    init_table();
    ADD_FAILURE() << "init_table returned";
  } catch (const vyx_test::ProgramExit& e) {
    EXPECT_EQ(e.status, 1);
  }
  EXPECT_EQ(s.output(), "Out of memory\n");
}

}  // namespace
