// The register block: reset, read-to-clear conditions, the start of the
// script processor, and register operations inside scripts.
#include <gtest/gtest.h>

#include "sim/chip/instruction_cache.h"
#include "tests/sim/sim_fixture.h"

namespace simtest {
namespace {

constexpr uint32_t kCustom = 0x22000;
constexpr uint32_t kInt42[2] = {0x98080000, 0x42};

Stop run_words(Rig& rig, std::vector<uint32_t> words) {
  words.insert(words.end(), std::begin(kInt42), std::end(kInt42));
  std::memcpy(mem(kCustom), words.data(), 4 * words.size());
  rig.start_at(kCustom);
  return rig.wait();
}

TEST(Registers, SoftwareResetClearsEverythingAndStopsTheProcessor) {
  Rig rig;
  rig.write(kScratchA, 0x5A);
  rig.write(0x50, 0x33);  // plain storage
  EXPECT_EQ(rig.read(0x50), 0x33);
  rig.write(kSelTimeout, 0);
  rig.device(3);
  rig.start(0x08);  // waits for ever for an absent id
  ASSERT_TRUE(rig.chip().running());
  rig.write(kIstat, 0x40);
  EXPECT_EQ(rig.read(kIstat), 0x40);  // held in reset while the bit is set
  rig.write(kIstat, 0x00);
  EXPECT_FALSE(rig.chip().running());
  EXPECT_EQ(rig.read(kScratchA), 0);
  EXPECT_EQ(rig.read(0x50), 0);
  EXPECT_EQ(rig.read32(kDsa), 0u);
  EXPECT_EQ(rig.read(kChipId), 0);
  EXPECT_EQ(rig.read(kIstat), 0);
}

TEST(Registers, ConditionsClearOnReadAndIstatSummarisesThem) {
  Rig rig;
  rig.read(kSist0);  // the start-up bus reset
  rig.start(0x000);
  rig.machine.delay_ms(1);
  EXPECT_EQ(rig.read(kIstat) & 0x03, 0x01);
  EXPECT_EQ(rig.read(kSist0), 0);  // reading the other one changes nothing
  EXPECT_EQ(rig.read(kIstat) & 0x03, 0x01);
  EXPECT_EQ(rig.read(kDstat), 0x04);
  EXPECT_EQ(rig.read(kDstat), 0x00);
  EXPECT_EQ(rig.read(kIstat) & 0x03, 0);
  EXPECT_EQ(rig.read32(kSave), 1u);
}

TEST(Registers, WritingTheLastScriptPtrByteRestartsEvenWhileRunning) {
  Rig rig;
  rig.attach(0, {T::out(Phase::kMessageOut, 1), T::out(Phase::kCommand, 6),
                 T::in(Phase::kMessageIn, {0x04}), T::disconnect()});
  rig.start(0x08);
  EXPECT_EQ(rig.read(kIstat) & 0x03, 0);  // in WAIT RESELECT for good
  EXPECT_EQ(rig.read32(kScriptPtr) - kScript, 0x0E0u);
  rig.write(kScriptPtr, 0x00);  // the first three bytes change nothing yet
  EXPECT_TRUE(rig.chip().running());
  EXPECT_EQ(rig.read32(kScriptPtr) - kScript, 0x0E0u);
  Stop s = rig.run(0x000);
  EXPECT_EQ(s.code, 1u);
}

struct RegisterOpCase {
  const char* name = "";
  uint32_t word = 0;  // first word; the second is 0
  uint8_t before = 0;
  int reg = 0;  // where the result shows
  uint8_t expect = 0;
};

class RegisterOps : public ::testing::TestWithParam<RegisterOpCase> {};

TEST_P(RegisterOps, ComputeIntoTheirDestination) {
  const RegisterOpCase& c = GetParam();
  Rig rig;
  rig.write(kScratchA, c.before);
  rig.write(kFirstByte, 0x0F);
  Stop s = run_words(rig, {c.word, 0});
  EXPECT_EQ(s.code, 0x42u);
  EXPECT_EQ(rig.read(c.reg), c.expect);
}

INSTANTIATE_TEST_SUITE_P(
    Script, RegisterOps,
    ::testing::Values(RegisterOpCase{"load", 0x78345500, 0x12, kScratchA, 0x55},
                      RegisterOpCase{"or", 0x7A340300, 0x50, kScratchA, 0x53},
                      RegisterOpCase{"xor", 0x7B34FF00, 0x0F, kScratchA, 0xF0},
                      RegisterOpCase{"and", 0x7C340300, 0x56, kScratchA, 0x02},
                      RegisterOpCase{"add_wraps", 0x7E340900, 0xF8, kScratchA, 0x01},
                      RegisterOpCase{"into_first_byte", 0x72340100, 0x40, kFirstByte, 0x41},
                      RegisterOpCase{"from_first_byte", 0x6E341000, 0x00, kScratchA, 0x1F}),
    [](const auto& info) { return std::string(info.param.name); });

struct IllegalCase {
  const char* name = "";
  uint32_t word = 0;
};

class IllegalWords : public ::testing::TestWithParam<IllegalCase> {};

TEST_P(IllegalWords, StopAtTheirOwnAddress) {
  Rig rig;
  Stop s = run_words(rig, {0x78340000, 0, GetParam().word, 0});
  EXPECT_EQ(s.dstat, 0x01);
  EXPECT_EQ(s.offset, kCustom + 8 - kScript);
}

INSTANTIATE_TEST_SUITE_P(Script, IllegalWords,
                         ::testing::Values(IllegalCase{"indirect_block_move", 0x38000000},
                                           IllegalCase{"block_move_without_move_bit", 0x00000000},
                                           IllegalCase{"shift_operator", 0x79340000},
                                           IllegalCase{"transfer_op_4", 0xA0080000},
                                           IllegalCase{"register_op_on_istat", 0x7A144000},
                                           IllegalCase{"register_op_on_script_ptr", 0x782F0000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Script, CallReturnAndMaskedDataCompare) {
  Rig rig;
  rig.write(kFirstByte, 0x5A);
  // 00 CALL +0x10 (to 18)         08 INT 0x42 (skipped by the test's check)
  // 10 (unused)                   18 JUMP abs 30 if data 0x50 mask 0x0F
  // 20 INT 0x99 (not reached)     28 -
  // 30 RETURN                     -> 08
  uint32_t words[] = {0x88880000,     0x00000010, 0x98080000, 0x42, 0, 0,          0x800C0F50,
                      kCustom + 0x30, 0x98080000, 0x99,       0,    0, 0x90080000, 0};
  std::memcpy(mem(kCustom), words, sizeof words);
  rig.start_at(kCustom);
  Stop s = rig.wait();
  EXPECT_EQ(s.code, 0x42u);
  EXPECT_EQ(rig.read32(0x1C), kCustom + 8);  // TEMP holds the return address
}

// Decoded instructions are kept by address; a word rewritten after its
// instruction ran must run as rewritten, whether the host or the script's
// own memory move wrote it, and with or without instructions reported.
class PatchedWords : public ::testing::TestWithParam<bool> {};

TEST_P(PatchedWords, RunAsPatched) {
  struct Listed : sim::BusObserver {
    bool wants_instructions() const override { return true; }
  } listed;
  Rig rig;
  if (GetParam()) rig.machine.set_observer(&listed);
  // 00 SCRATCHA0 = 0x11 (rewritten to = 0x22 by the move at 18)
  // 08 SCSI_FIRST_BYTE = SCRATCHA0 OR 0
  // 10 JUMP abs 30 IF DATA 0x22
  // 18 MEMORY MOVE 4 bytes from kPatch to 00
  // 24 JUMP abs 00                 30 INT 0x42
  const uint32_t kPatch = kCustom + 0x100;
  set_mem32(kPatch, 0x78342200);
  uint32_t words[] = {0x78341100,     0,          0x72340000, 0,       0x800C0022,
                      kCustom + 0x30, 0xC0000004, kPatch,     kCustom, 0x80080000,
                      kCustom,        0,          0x98080000, 0x42};
  std::memcpy(mem(kCustom), words, sizeof words);
  uint64_t before = rig.chip().instructions();
  rig.start_at(kCustom);
  Stop s = rig.wait();
  EXPECT_EQ(s.dstat, 0x04);
  EXPECT_EQ(s.code, 0x42u);
  EXPECT_EQ(rig.read(kScratchA), 0x22);
  EXPECT_EQ(rig.chip().instructions() - before, 9u);  // 5 before the move, 4 after
  // The host patches the INT's code between runs.
  set_mem32(kCustom + 0x34, 0x77);
  s = rig.run(kCustom - kScript);
  EXPECT_EQ(s.code, 0x77u);
  // And the jump's target: only the operand changes, the jump goes there.
  set_mem32(kCustom + 0x40, 0x98080000);
  set_mem32(kCustom + 0x44, 0x55);
  set_mem32(kCustom + 0x14, kCustom + 0x40);
  s = rig.run(kCustom - kScript);
  EXPECT_EQ(s.code, 0x55u);
  // And the move's destination, its third word: the move at 18 now writes
  // the jump's target at 28 (JUMP 00 becomes JUMP 30), not the word at 00.
  set_mem32(kCustom, 0x78341100);
  set_mem32(kPatch, kCustom + 0x30);
  set_mem32(kCustom + 0x20, kCustom + 0x28);
  s = rig.run(kCustom - kScript);
  EXPECT_EQ(s.dstat, 0x04);
  EXPECT_EQ(s.code, 0x77u);
  EXPECT_EQ(mem32(kCustom), 0x78341100u);
  rig.machine.set_observer(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Script, PatchedWords, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "listed" : "unlisted"; });

// The same words at two addresses that share one record slot: a relative
// jump goes on from where it stands.
TEST(Script, SameWordsElsewhereJumpFromThere) {
  Rig rig;
  // 00 JUMP +8 (to 10)   08 INT 0x11   10 INT 0x22
  const uint32_t words[] = {0x80880000, 8, 0x98080000, 0x11, 0x98080000, 0x22};
  const uint32_t other = kCustom + sim::InstructionCache::kSpan;
  std::memcpy(mem(kCustom), words, sizeof words);
  std::memcpy(mem(other), words, sizeof words);
  set_mem32(other + 0x14, 0x33);
  EXPECT_EQ(rig.run(kCustom - kScript).code, 0x22u);
  EXPECT_EQ(rig.run(other - kScript).code, 0x33u);
  EXPECT_EQ(rig.run(kCustom - kScript).code, 0x22u);
}

TEST(Script, MisalignedAddressIsIllegal) {
  Rig rig;
  rig.start_at(kCustom + 2);
  Stop s = rig.wait();
  EXPECT_EQ(s.dstat, 0x01);
}

// Nothing answers there: a bus fault, and no byte of the host's own memory
// beyond the simulated one is read to find out (the cache looks first
// whether it has a record of the address).
TEST(Script, StartWhereNoMemoryIsIsABusFault) {
  for (uint32_t addr : {0x110000u, 0x7FFFFFF0u, 0xFFFFFFF0u}) {
    Rig rig;
    rig.start_at(addr);
    EXPECT_EQ(rig.wait().dstat, 0x20) << std::hex << addr;
  }
}

}  // namespace
}  // namespace simtest

namespace simtest {
namespace {

TEST(Script, DirectSelectWithoutAtnAndDirectBlockMoves) {
  Rig rig;
  T* t = rig.attach(3, {T::out(Phase::kCommand, 2), T::in(Phase::kStatus, {0x08})});
  mem(kCmd)[0] = 0x12;
  mem(kCmd)[1] = 0x34;
  // SELECT id 3 (no ATN, absolute alternative), MOVE 2 bytes COMMAND from
  // kCmd, MOVE 1 byte STATUS to kStatus, INT 0x42.
  Stop s = run_words(rig, {0x40030000, 0, 0x0A000002, kCmd, 0x0B000001, kStatus});
  EXPECT_EQ(s.code, 0x42u);
  EXPECT_FALSE(t->selected_with_atn());
  EXPECT_EQ(t->received(Phase::kCommand), (std::vector<uint8_t>{0x12, 0x34}));
  EXPECT_EQ(mem(kStatus)[0], 0x08);
}

TEST(Dma, AnotherControllersRegistersAreStorageOnly) {
  Rig rig;
  rig.machine.add_controller({.io_base = 0xE000, .mem_base = 0xD0000});
  sim::Controller& other = rig.machine.controller(1);
  set_mem32(kData, 0x40404040);
  // Into the other chip's SCRATCHA through its window: stored, nothing runs.
  Stop s = run_words(rig, {0xC0000004, kData, 0xD0034});
  EXPECT_EQ(s.code, 0x42u);
  EXPECT_EQ(other.peek(kScratchA), 0x40);
  // Into its ISTAT: refused, and the other chip is not reset.
  s = run_words(rig, {0xC0000001, kData, 0xD0014});
  EXPECT_EQ(s.dstat, 0x20);
  EXPECT_EQ(other.peek(kScratchA), 0x40);
  EXPECT_FALSE(other.running());
}

}  // namespace
}  // namespace simtest
