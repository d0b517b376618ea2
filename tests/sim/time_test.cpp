// Virtual time: polls that jump to the next event, data-phase time set by
// the synchronous setting, and when the machine is idle for good.
#include <gtest/gtest.h>

#include "tests/sim/sim_fixture.h"

namespace simtest {
namespace {

std::vector<Step> read_steps(std::size_t bytes) {
  return command_steps({T::in(Phase::kDataIn, pattern(bytes, 0))});
}

// Virtual time one 10-block read takes with this SYNC_XFER.
uint64_t read_time(uint8_t sync_xfer) {
  Rig rig;
  T* t = rig.attach(0, read_steps(5120));
  rig.device(0, sync_xfer);
  rig.data_blocks(10);
  uint64_t start = rig.machine.now();
  Stop s = rig.command();
  EXPECT_EQ(s.code, 0u);
  EXPECT_EQ(t->sync_xfer(), sync_xfer);
  return rig.machine.now() - start;
}

TEST(Time, SynchronousSettingShortensTheDataPhase) {
  uint64_t async = read_time(0x00);
  uint64_t fast = read_time(0x18);  // period code 1 (200 ns), offset 8
  uint64_t slow = read_time(0x98);  // period code 9 (520 ns)
  EXPECT_EQ(async - fast, 5120u * (250 - 200));
  EXPECT_EQ(slow - async, 5120u * (520 - 250));
  EXPECT_EQ(read_time(0x90), async);  // offset 0: asynchronous
}

TEST(Time, ALongTargetDelayEndsWithinAFewPolls) {
  Rig rig;
  rig.attach(0, command_steps({T::in(Phase::kDataIn, pattern(512, 0), 30000000000)}));  // 30 s
  rig.entry(0x38, 512, kData);
  Stop s = rig.run(0x08);
  EXPECT_EQ(s.code, 0u);
  EXPECT_LE(s.polls, 2);
  EXPECT_GE(rig.machine.now(), 30000000000u);
}

TEST(Time, TheClockFollowsTheChipThroughEveryWaitOfAPoll) {
  Rig rig;
  // Two waits in one poll's run: 3 ms before MESSAGE OUT, 4 ms before COMMAND.
  rig.attach(0, {T::out(Phase::kMessageOut, 1, 3000000), T::out(Phase::kCommand, 6, 4000000),
                 T::in(Phase::kMessageIn, {0x80})});
  uint64_t start = rig.machine.now();
  Stop s = rig.run(0x08);
  EXPECT_EQ(s.code, 0xFF02u);
  EXPECT_GE(rig.machine.now() - start, 7000000u);
  EXPECT_LT(rig.machine.now() - start, 7100000u);
}

// Found by the fuzzer: a condition left pending on another controller kept
// the clock from jumping for the one being polled.
TEST(Time, PollsJumpForTheirOwnControllerWhateverAnotherHasPending) {
  Rig rig;
  rig.machine.add_controller({.io_base = 0xE000, .mem_base = 0xD0000});
  for (int i = 0; i < 4; ++i) {
    rig.machine.io_write8(uint16_t(0xE000 + kScriptPtr + i), uint8_t((kScript) >> (8 * i)));
  }
  rig.machine.delay_ms(1);
  ASSERT_TRUE(rig.machine.controller(1).interrupt_pending());  // done_init, never read
  rig.device(5);
  Stop s = rig.run(0x08);
  EXPECT_EQ(s.sist1, 0x04);
  EXPECT_LE(s.polls, 3);
}

TEST(Time, IdleForeverOnlyWhenNothingCanHappen) {
  Rig rig;
  EXPECT_FALSE(rig.machine.idle_forever());  // the start-up reset is pending
  rig.read(kSist0);
  EXPECT_TRUE(rig.machine.idle_forever());  // stopped, nothing pending
  rig.machine.add_controller({.io_base = 0xE000, .mem_base = 0xD0000});

  T* t = rig.attach(0, {T::out(Phase::kMessageOut, 1), T::out(Phase::kCommand, 6),
                        T::in(Phase::kMessageIn, {0x04}), T::disconnect()});
  rig.start(0x08);
  EXPECT_EQ(rig.read(kIstat) & 0x03, 0);
  EXPECT_TRUE(rig.machine.idle_forever());  // WAIT RESELECT; nobody comes back
  t->add({T::reselect(1000)});
  rig.start(0x0E0);  // the WAIT RESELECT again, now that a reselection is due
  EXPECT_FALSE(rig.machine.idle_forever());
  EXPECT_EQ(rig.wait().sist0, 0x04);  // reselected; the target then leaves
  // Found by the fuzzer: a condition left unread on another controller must
  // not make a wait that nothing can end look busy.
  rig.machine.io_write8(0xE000 + kScriptPtr + 3, 0);  // runs from 0: an illegal word
  rig.machine.delay_ms(1);
  ASSERT_TRUE(rig.machine.controller(1).interrupt_pending());
  rig.start(0x0E0);
  EXPECT_EQ(rig.read(kIstat) & 0x03, 0);
  EXPECT_TRUE(rig.machine.idle_forever());
}

TEST(Time, DelayAndAccessesMoveTheClock) {
  Rig rig;
  uint64_t t0 = rig.machine.now();
  rig.machine.delay_ms(300);
  EXPECT_EQ(rig.machine.now() - t0, 300000000u);
  rig.read(kScratchA);
  EXPECT_GT(rig.machine.now(), t0 + 300000000u);
}

// A wall clock of the test's own: sleeping moves it on, and each reading
// costs the host a microsecond of its own time.
struct TestWall final : sim::WallClock {
  uint64_t now_ns() override { return t += 1000; }
  void sleep_ns(uint64_t ns) override {
    t += ns;
    slept += ns;
  }
  uint64_t t = 1'000'000'000;
  uint64_t slept = 0;
};

// --realtime: virtual time passes as fast as the wall clock, to within the
// pacing step (1 ms), through the program's own delay and through a long
// wait for the target alike; a host slower than the simulation is never
// held back further, and without pacing nothing sleeps.
TEST(Time, RealtimePacesEveryWaitToTheWallClock) {
  struct Case {
    const char* name;
    bool realtime;
    uint64_t stall_ns;  // the host stops for this long once pacing has begun
    bool paced;         // the wall clock keeps step with virtual time
  };
  const Case cases[] = {
      {"paced", true, 0, true},
      {"host behind the simulation", true, 10'000'000'000, false},
      {"not paced", false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.attach(0, command_steps({T::in(Phase::kDataIn, pattern(512, 0), 2'000'000'000)}));  // 2 s
    rig.entry(0x38, 512, kData);
    TestWall wall;
    rig.machine.set_realtime(c.realtime, &wall);
    const uint64_t v0 = rig.machine.now(), w0 = wall.t;
    wall.t += c.stall_ns;
    rig.machine.delay_ms(300);
    if (c.paced) {
      EXPECT_NEAR(double(wall.t - w0), 300e6, 1e6);
    }
    EXPECT_EQ(rig.run(0x08).code, 0u);
    const uint64_t virtual_ns = rig.machine.now() - v0;
    EXPECT_GE(virtual_ns, 2'300'000'000u);
    if (c.paced) {
      EXPECT_NEAR(double(wall.t - w0), double(virtual_ns), 1.1e6);
    } else {
      EXPECT_EQ(wall.slept, 0u);
    }
  }
}

TEST(Time, ATargetLeftConnectedGivesUpSoTheNextSelectionWorks) {
  Rig rig;
  T* t = rig.attach(
      0, {T::out(Phase::kMessageOut, 1), T::in(Phase::kMessageIn, {0x01, 0x05}), T::end()});
  t->add(command_steps());
  Stop s = rig.run(0x08);
  EXPECT_EQ(s.code, 0xFF03u);  // ACK still on the length byte
  EXPECT_TRUE(t->is_connected());
  uint64_t stopped = rig.machine.now();
  s = rig.run(0x08);
  EXPECT_EQ(s.code, 0u);
  EXPECT_EQ(t->abandons(), 1);
  EXPECT_GE(rig.machine.now() - stopped, sim::Controller::kTargetTimeoutNs);
}

}  // namespace
}  // namespace simtest
