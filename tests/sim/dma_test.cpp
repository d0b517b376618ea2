// The chip's DMA: what it may reach, what refuses it, and that a refused
// cycle ends the run in a bus fault without touching the chip or memory
// outside the address space.
#include <gtest/gtest.h>

#include "tests/sim/sim_fixture.h"

namespace simtest {
namespace {

constexpr uint32_t kCustom = 0x22000;
constexpr uint32_t kIo = 0xD800;    // the rig's I/O base
constexpr uint32_t kWin = 0xDFE00;  // and memory window
constexpr uint32_t kInt42[2] = {0x98080000, 0x42};

uint32_t dma_mode_or(uint8_t v) {
  return 0x7A380000u | uint32_t(v) << 8;  // DMA_MODE = DMA_MODE OR v
}

Stop run_words(Rig& rig, std::vector<uint32_t> words) {
  words.insert(words.end(), std::begin(kInt42), std::end(kInt42));
  std::memcpy(mem(kCustom), words.data(), 4 * words.size());
  rig.start_at(kCustom);
  return rig.wait();
}

struct DmaCase {
  const char* name = "";
  std::vector<uint32_t> words = {};
};

class RefusedDma : public ::testing::TestWithParam<DmaCase> {};

TEST_P(RefusedDma, EndsInABusFaultAndLeavesTheChipAsItWas) {
  Rig rig;
  uint8_t* guard = mem(dos::kMemSize);
  std::memset(guard, 0xA5, 16);
  rig.write(kScratchA, 0x5A);
  Stop s = run_words(rig, GetParam().words);
  EXPECT_EQ(s.dstat, 0x20);
  EXPECT_EQ(s.sist0 | s.sist1, 0);
  EXPECT_FALSE(rig.chip().running());
  EXPECT_EQ(rig.read(kScratchA), 0x5A);  // no reset happened
  for (int i = 0; i < 16; ++i) EXPECT_EQ(guard[i], 0xA5);
  EXPECT_EQ(rig.machine.pci_config_read(0, 0, 0x04) >> 16 & 0x2000, 0x2000u);  // master abort
  // And the chip goes on working.
  EXPECT_EQ(rig.run(0x000).code, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Chip, RefusedDma,
    ::testing::Values(
        DmaCase{"own_istat_through_ports", {dma_mode_or(0x10), 0, 0xC0000001, kData, kIo + 0x14}},
        DmaCase{"own_script_ptr_through_the_window", {0xC0000004, kData, kWin + 0x2C}},
        DmaCase{"own_scsi_ctl1", {0xC0000001, kData, kWin + 0x01}},
        DmaCase{"across_the_top_of_memory", {0xC0000020, kData, 0x10FFE0}},
        DmaCase{"from_beyond_the_top", {0xC0000004, 0x10FFF0, kData}},
        DmaCase{"wrapping_the_address_space", {0xC0000010, kData, 0xFFFFFFF8}},
        DmaCase{"unclaimed_port", {dma_mode_or(0x20), 0, 0xC0000004, 0x1234, kData}},
        DmaCase{"port_space_ends_at_64k", {dma_mode_or(0x10), 0, 0xC0000004, kData, 0xFFFE}},
        // DSA = 0xB0000, then a table-indirect move: its entry is in nothing.
        DmaCase{"table_in_adapter_space",
                {0x78100000, 0, 0x78110000, 0, 0x78120B00, 0, 0x78130000, 0, 0x1F000000, 8}},
        // JUMP into adapter space where nothing decodes.
        DmaCase{"script_fetch_from_nothing", {0x80080000, 0xC4000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Dma, ReachesScratchAThroughPortsAndWindowAsStorage) {
  Rig rig;
  set_mem32(kData, 0x11223344);
  Stop s = run_words(rig, {dma_mode_or(0x10), 0, 0xC0000004, kData, kIo + kScratchA,  // in
                           0x7C38CF00, 0,                                             // flags off
                           0xC0000004, kWin + kScratchA, kData + 4});                 // out
  EXPECT_EQ(s.code, 0x42u);
  EXPECT_EQ(rig.read32(kScratchA), 0x11223344u);
  EXPECT_EQ(mem32(kData + 4), 0x11223344u);
}

TEST(Dma, ReadsOfConditionRegistersClearNothing) {
  Rig rig;
  rig.start_at(0xC4000);  // a fetch from nothing: DSTAT 0x20 pending
  rig.machine.delay_ms(1);
  ASSERT_EQ(rig.chip().peek(kDstat), 0x20);
  uint8_t v = 0;
  ASSERT_TRUE(rig.chip().dma_read(kDstat, v));
  EXPECT_EQ(v, 0x20);
  EXPECT_EQ(rig.chip().peek(kDstat), 0x20);
  EXPECT_EQ(rig.read(kDstat), 0x20);
  EXPECT_EQ(rig.read(kDstat), 0x00);
}

TEST(Dma, IntoTheRunningScriptTakesEffectAtTheNextFetch) {
  Rig rig;
  // The move copies INT 0x77 over the INT 0x42 that follows it.
  uint32_t int77[2] = {0x98080000, 0x77};
  std::memcpy(mem(kData), int77, 8);
  Stop s = run_words(rig, {0xC0000008, kData, kCustom + 12});
  EXPECT_EQ(s.code, 0x77u);
}

TEST(Dma, BlockMoveIntoTheWindowGoesThroughTheBus) {
  Rig rig;
  // Message-in byte straight into SCRATCHA0 through the memory window.
  rig.attach(0, {T::out(Phase::kMessageOut, 1), T::in(Phase::kMessageIn, {0x3C})});
  rig.entry(0x08, 1, kWin + kScratchA);
  Stop s = rig.run(0x08);
  EXPECT_EQ(s.code, 0xFF02u);  // 0x3C is no message the script knows
  EXPECT_EQ(rig.read(kScratchA), 0x3C);
}

TEST(Dma, BlockMoveIntoNothingIsABusFault) {
  Rig rig;
  rig.attach(0, {T::out(Phase::kMessageOut, 1), T::in(Phase::kMessageIn, {0x3C})});
  rig.entry(0x08, 1, 0xC8000);
  Stop s = rig.run(0x08);
  EXPECT_EQ(s.dstat, 0x20);
  EXPECT_EQ(s.offset, 0x50u);
}

}  // namespace
}  // namespace simtest
