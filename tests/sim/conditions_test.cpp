// Every condition the chip reports, each from the situation that causes it,
// and the next command afterwards still working.
#include <gtest/gtest.h>

#include "tests/sim/sim_fixture.h"

namespace simtest {
namespace {

constexpr uint32_t kCustom = 0x22000;  // where hand-written scripts go

struct ConditionCase {
  const char* name = "";
  std::vector<Step> steps = {};  // of the target at id 0, before its next command
  int reg = 0;                   // DSTAT, SIST0 or SIST1
  uint8_t bit = 0;
  int id = 0;                        // the id the stored script selects
  std::vector<uint32_t> words = {};  // a script of its own instead, at kCustom
  uint8_t gp_timer = 0;
};

class Conditions : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(Conditions, ArriseFromTheirSituationAndTheNextCommandWorks) {
  const ConditionCase& c = GetParam();
  Rig rig;
  auto steps = c.steps;
  steps.push_back(T::end());
  auto next = command_steps();
  steps.insert(steps.end(), next.begin(), next.end());
  T* t = rig.attach(0, steps);
  rig.device(c.id);
  if (c.gp_timer) rig.write(kGpTimer, c.gp_timer);
  Stop s;
  if (c.words.empty()) {
    s = rig.run(0x08);
  } else {
    std::memcpy(mem(kCustom), c.words.data(), 4 * c.words.size());
    rig.start_at(kCustom);
    s = rig.wait();
  }
  EXPECT_LE(s.polls, 3);
  EXPECT_EQ(s.dstat, c.reg == kDstat ? c.bit : 0);
  EXPECT_EQ(s.sist0, c.reg == kSist0 ? c.bit : 0);
  EXPECT_EQ(s.sist1, c.reg == kSist1 ? c.bit : 0);
  EXPECT_FALSE(rig.chip().running());

  rig.device(0);
  Stop after = rig.command();
  EXPECT_EQ(after.dstat, 0x04);
  EXPECT_EQ(after.code, 0u);
  EXPECT_FALSE(t->is_connected());
}

INSTANTIATE_TEST_SUITE_P(
    Chip, Conditions,
    ::testing::Values(
        ConditionCase{
            .name = "illegal_instruction", .reg = kDstat, .bit = 0x01, .words = {0xA0080000, 0}},
        ConditionCase{
            .name = "runaway_loop", .reg = kDstat, .bit = 0x02, .words = {0x80080000, kCustom}},
        // MEMORY MOVE 4 bytes into adapter space where nothing decodes.
        ConditionCase{.name = "dma_into_nothing",
                      .reg = kDstat,
                      .bit = 0x20,
                      .words = {0xC0000004, kData, 0xC0000}},
        ConditionCase{
            .name = "parity_error",
            .steps = {kMsgOutStep, kCmdStep, T::in_bad_parity(Phase::kDataIn, pattern(512, 0))},
            .reg = kSist0,
            .bit = 0x01},
        ConditionCase{.name = "target_resets_the_bus",
                      .steps = {kMsgOutStep, kCmdStep, T::in(Phase::kMessageIn, {0x04}),
                                T::disconnect(), T::reset_bus(2000000)},
                      .reg = kSist0,
                      .bit = 0x02},
        ConditionCase{.name = "dropped_connection",
                      .steps = {kMsgOutStep, kCmdStep, T::disconnect()},
                      .reg = kSist0,
                      .bit = 0x04},
        ConditionCase{.name = "short_data_phase",
                      .steps = {kMsgOutStep, kCmdStep, T::in(Phase::kDataIn, pattern(10, 0)),
                                T::in(Phase::kStatus, {0})},
                      .reg = kSist0,
                      .bit = 0x80},
        ConditionCase{.name = "stall",
                      .steps = {kMsgOutStep, kCmdStep, T::stall()},
                      .reg = kSist1,
                      .bit = 0x01},
        // DISCONNECT announced, then the target asks for STATUS instead of
        // freeing the bus: WAIT DISCONNECT never ends by itself.
        ConditionCase{.name = "keeps_the_bus_after_disconnect",
                      .steps = {kMsgOutStep, kCmdStep, T::in(Phase::kMessageIn, {0x04}),
                                T::in(Phase::kStatus, {0})},
                      .reg = kSist1,
                      .bit = 0x01},
        ConditionCase{
            .name = "general_purpose_timer",
            .steps = {kMsgOutStep, kCmdStep, T::in(Phase::kMessageIn, {0x04}), T::disconnect()},
            .reg = kSist1,
            .bit = 0x02,
            .gp_timer = 3},
        ConditionCase{.name = "absent_id", .reg = kSist1, .bit = 0x04, .id = 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhaseMismatch, PointsPastTheMoveShowsTheBusPhaseAndCanBeResumed) {
  Rig rig;
  T* t = rig.attach(
      0, {kMsgOutStep, kCmdStep, T::in(Phase::kDataIn, pattern(10, 3)),
          T::in(Phase::kStatus, {0x02}), T::in(Phase::kMessageIn, {0}), T::disconnect()});
  rig.entry(0x38, 36, kData);
  Stop s = rig.run(0x08);
  EXPECT_EQ(s.sist0, 0x80);
  EXPECT_EQ(s.offset, 0x198u);  // after the DATA IN move at 0x190
  EXPECT_EQ(s.lines & 7, 3);    // STATUS
  EXPECT_EQ(mem(kData)[9], pattern(10, 3)[9]);
  // The program discards the FIFO and goes on from the phase dispatch.
  rig.write(kChipTest3, rig.read(kChipTest3) | 0x04);
  EXPECT_EQ(rig.read(kChipTest3) & 0x04, 0);
  s = rig.run(0x10);
  EXPECT_EQ(s.code, 0u);
  EXPECT_EQ(mem(kStatus)[0], 0x02);
  EXPECT_EQ(t->abandons(), 0);
}

// Found by the fuzzer: a target that asks for DATA IN, sends nothing and
// leaves the bus.
TEST(EmptyPhase, ATargetThatMovesNothingAndLeaves) {
  Rig rig;
  rig.attach(0, {kMsgOutStep, kCmdStep, T::in(Phase::kDataIn, {})});
  Stop s = rig.run(0x08);
  EXPECT_EQ(s.sist0, 0x04);
  EXPECT_EQ(s.offset, 0x198u);
}

// A target that keeps asking for a phase and never moves a byte stalls.
class Mute : public T {
 public:
  using T::T;
  std::size_t send(uint8_t*, std::size_t, bool&, uint64_t) override { return 0; }
};

TEST(HandshakeTimer, ATargetThatRequestsAPhaseAndNeverMovesAByte) {
  Rig rig;
  rig.machine.attach(0, 0,
                     std::make_unique<Mute>(std::vector<Step>{
                         kMsgOutStep, kCmdStep, T::in(Phase::kDataIn, pattern(8, 0))}));
  Stop s = rig.run(0x08);
  EXPECT_EQ(s.sist1, 0x01);
  EXPECT_EQ(s.offset, 0x198u);
}

// A target that names a time no clock reaches has stopped; nothing wraps.
class Someday : public T {
 public:
  using T::T;
  sim::Request next(uint64_t) override { return {sim::Request::kPhase, Phase::kDataIn, ~0ull}; }
  sim::Action pending(uint64_t) override { return {sim::Action::kBusReset, ~0ull - 1}; }
};

TEST(HandshakeTimer, ATargetThatAsksForTheEndOfTime) {
  Rig rig;
  rig.machine.attach(0, 0, std::make_unique<Someday>());
  uint64_t start = rig.machine.now();
  Stop s = rig.run(0x08);
  EXPECT_EQ(s.sist1, 0x01);
  EXPECT_EQ(s.sist0, 0);  // and its reset "some day" never happens
  EXPECT_LT(rig.machine.now() - start, 10000000u);
}

TEST(SelectionTimeOut, TakesAQuarterSecondAndNoneWaitsForever) {
  Rig rig;
  rig.device(3);
  uint64_t before = rig.machine.now();
  Stop s = rig.run(0x08);
  EXPECT_EQ(s.sist1, 0x04);
  EXPECT_GE(rig.machine.now() - before, 250000000u);
  EXPECT_LT(rig.machine.now() - before, 251000000u);

  rig.write(kSelTimeout, 0);
  rig.start(0x08);
  EXPECT_EQ(rig.read(kIstat) & 0x03, 0);
  EXPECT_TRUE(rig.machine.idle_forever());
  EXPECT_TRUE(rig.chip().running());
}

TEST(BusReset, ByTheChipReachesEveryTargetAndIsReported) {
  Rig rig;
  T* a = rig.attach(0, {});
  T* b = rig.attach(6, {});
  rig.read(kSist0);
  rig.write(kCtl1, 0x08);
  rig.write(kCtl1, 0x00);
  EXPECT_EQ(a->resets(), 1);
  EXPECT_EQ(b->resets(), 1);
  EXPECT_EQ(rig.read(kIstat) & 0x02, 0x02);
  EXPECT_EQ(rig.read(kSist0), 0x02);
  EXPECT_EQ(rig.read(kIstat) & 0x03, 0);
}

TEST(BusReset, DuringACommandDropsTheConnection) {
  Rig rig;
  T* t = rig.attach(0, {kMsgOutStep, kCmdStep, T::in(Phase::kDataIn, pattern(512, 0), 50000000)});
  rig.start(0x08);
  rig.machine.delay_ms(10);  // the target is seeking
  rig.write(kCtl1, 0x08);
  Stop s = rig.wait();
  EXPECT_EQ(s.sist0, 0x02);
  EXPECT_FALSE(t->is_connected());
  EXPECT_EQ(s.istat & 0x08, 0);  // not connected
}

}  // namespace
}  // namespace simtest
