// The stored script against scripted targets: every interrupt code it has,
// each from the bus situation that causes it.
#include <gtest/gtest.h>

#include "tests/sim/sim_fixture.h"

namespace simtest {
namespace {

// Each TEST_P on this fixture runs twice, once per access mode passed to the Rig, with the same
// expected values. A difference between port and window access to the registers therefore fails
// exactly one of the two runs.
class BothAccessModes : public ::testing::TestWithParam<Rig::Access> {};

TEST_P(BothAccessModes, SelfTestRaisesDoneInit) {
  Rig rig(GetParam());
  // No target is attached, since the code comes from the script alone. It stops at 0x008, one
  // two-word instruction past its start at 0.
  Stop s = rig.run(0x000);
  EXPECT_EQ(s.dstat, 0x04);
  EXPECT_EQ(s.code, 0x00000001u);
  EXPECT_EQ(s.offset, 0x008u);
}

// The target sends 1536 bytes in a single DATA IN phase, and the script splits them over three
// table entries of eight bytes each, one 512-byte block per entry.
TEST_P(BothAccessModes, ThreeBlockReadFillsEntries38To48AndLeaves50InWord101) {
  Rig rig(GetParam());
  auto data = pattern(3 * 512, 0x11);
  T* t = rig.attach(2, command_steps({T::in(Phase::kDataIn, data)}));
  rig.device(2);
  std::memcpy(mem(kCmd), "\x08\x00\x00\x10\x03\x00", 6);  // READ(6) block 16, 3 blocks
  Stop s = rig.command();

  EXPECT_EQ(s.dstat, 0x04);
  EXPECT_EQ(s.code, 0u);  // ok
  EXPECT_EQ(s.offset, 0x258u);
  EXPECT_EQ(std::memcmp(mem(kData), data.data(), data.size()), 0);
  // 3 * 512 is 0x600, so this is the first byte a fourth block would overwrite.
  EXPECT_EQ(mem(kData + 0x600)[0], 0);  // entry 0x50 untouched
  // Word 101 is the second word of the DATA IN move at offset 0x190 (0x190 / 4 + 1). The script
  // advances it by one entry after each move: 0x38 + 3 * 8 = 0x50.
  EXPECT_EQ(rig.word(101), 0x50u);
  // Word 77 is the matching counter for writes, which a read must leave at the first entry.
  EXPECT_EQ(rig.word(77), 0x38u);
  EXPECT_TRUE(t->selected_with_atn());
  // 0xC0 is IDENTIFY for logical unit 0 with the bit that allows the target to disconnect.
  EXPECT_EQ(t->received(Phase::kMessageOut), std::vector<uint8_t>{0xC0});
  EXPECT_EQ(t->received(Phase::kCommand),
            (std::vector<uint8_t>{0x08, 0x00, 0x00, 0x10, 0x03, 0x00}));
  EXPECT_EQ(mem(kStatus)[0], 0x00);
  EXPECT_EQ(mem(kMsgIn)[0], 0x00);
  EXPECT_EQ(rig.read(kScntl3), 0x33);
  EXPECT_FALSE(t->is_connected());
  EXPECT_EQ(rig.read(kBusLines), 0);
}

// The target takes 1024 bytes in one phase, while the two blocks in memory carry different
// patterns, so a repeated or swapped entry shows up in what it received.
TEST_P(BothAccessModes, TwoBlockWriteSendsEachEntryInTurn) {
  Rig rig(GetParam());
  T* t = rig.attach(0, command_steps({T::out(Phase::kDataOut, 1024)}));
  std::memcpy(mem(kData), pattern(512, 1).data(), 512);
  std::memcpy(mem(kData + 0x200), pattern(512, 2).data(), 512);
  Stop s = rig.command();
  EXPECT_EQ(s.code, 0u);
  auto expect = pattern(512, 1);
  auto second = pattern(512, 2);
  expect.insert(expect.end(), second.begin(), second.end());
  EXPECT_EQ(t->received(Phase::kDataOut), expect);
  // Two entries used: 0x38 + 2 * 8 = 0x48.
  EXPECT_EQ(rig.word(77), 0x48u);
}

INSTANTIATE_TEST_SUITE_P(Access, BothAccessModes,
                         ::testing::Values(Rig::Access::kPorts, Rig::Access::kWindow),
                         [](const auto& info) {
                           // GoogleTest needs these names to be unique within the suite. Every
                           // mode other than kPorts is called Window here, so a third mode needs a
                           // name of its own.
                           return info.param == Rig::Access::kPorts ? "Ports" : "Window";
                         });

TEST(StoredScript, CounterCarriesIntoScratchA1WhenTheLowByteWraps) {
  Rig rig;
  rig.attach(0, command_steps({T::in(Phase::kDataIn, pattern(2, 0))}));
  // The entry's length equals what the target sends; a longer entry would end in a phase mismatch
  // instead of completing.
  rig.entry(0xF8, 2, kData);
  rig.start(0x08);
  // Set between start() and wait(), because the data phase has to begin from this value. Adding 8
  // to 0xF8 wraps the low byte to 0x00, and the carry must make the whole counter 0x0100.
  rig.set_word(101, 0x00F8);  // the counter just below a carry
  Stop s = rig.wait();
  EXPECT_EQ(s.code, 0u);
  EXPECT_EQ(rig.word(101), 0x0100u);
}

TEST(StoredScript, SynchronousReplyIsStoredAndTheRunGoesOn) {
  Rig rig;
  auto steps = command_steps({T::in(Phase::kDataIn, {1, 2, 3, 4})});
  // Goes in right after the first step, MESSAGE OUT, so the reply arrives before the target asks
  // for the command. The bytes are an extended message of length 3: code 0x01 (synchronous
  // transfer), period 0x32, offset 0x08.
  steps.insert(steps.begin() + 1, T::in(Phase::kMessageIn, {0x01, 0x03, 0x01, 0x32, 0x08}));
  T* t = rig.attach(0, steps);
  rig.entry(0x38, 4, kData);
  Stop s = rig.command();
  EXPECT_EQ(s.code, 0u);
  // The script stores the length byte apart from the three bytes that follow it, which go to
  // kSyncIn.
  EXPECT_EQ(mem(kExtMsg)[0], 3);
  EXPECT_EQ(mem(kSyncIn)[0], 0x01);
  EXPECT_EQ(mem(kSyncIn)[1], 0x32);
  EXPECT_EQ(mem(kSyncIn)[2], 0x08);
  EXPECT_EQ(mem(kData)[3], 4);
  // All six command bytes arriving after the reply shows that the script went back to the phase
  // dispatch.
  EXPECT_EQ(t->received(Phase::kCommand).size(), 6u);
}

TEST(StoredScript, SavePointersRejectAndRestoreAreAcceptedUnchanged) {
  Rig rig;
  rig.attach(0, command_steps({T::in(Phase::kMessageIn, {0x02}), T::in(Phase::kMessageIn, {0x07}),
                               T::in(Phase::kMessageIn, {0x03}), T::in(Phase::kDataIn, {9})}));
  rig.entry(0x38, 1, kData);
  Stop s = rig.command();
  EXPECT_EQ(s.code, 0u);
  EXPECT_EQ(mem(kData)[0], 9);
  // The three messages leave the counter alone. Only the data move advances it, by a whole entry
  // even for a single byte: 0x38 + 8 = 0x40.
  EXPECT_EQ(rig.word(101), 0x40u);
}

// The command takes two runs. The first selects the target, sits through its disconnection and
// stops with 0xFF09 once it reselects; the second enters at 0x10, past the selection, because the
// connection is already up.
TEST(StoredScript, DisconnectAndReselectionResumeFromTheFirstEntry) {
  Rig rig;
  auto data = pattern(512, 5);
  rig.attach(1, {T::out(Phase::kMessageOut, 1), T::out(Phase::kCommand, 6),
                 T::in(Phase::kMessageIn, {0x04}), T::disconnect(), T::reselect(5000000),
                 T::in(Phase::kMessageIn, {0x81}), T::in(Phase::kDataIn, data),
                 T::in(Phase::kStatus, {0}), T::in(Phase::kMessageIn, {0}), T::disconnect()});
  rig.device(1);
  Stop s = rig.run(0x08);
  EXPECT_EQ(s.code, 0xFF09u);
  EXPECT_EQ(mem(kMsgIn)[0], 0x81);  // the IDENTIFY of the reselection
  // Times are in nanoseconds, so the target stays away for 5 ms.
  EXPECT_GE(rig.machine.now(), 5000000u);
  EXPECT_LE(s.polls, 3);
  s = rig.run(0x10);
  EXPECT_EQ(s.dstat, 0x04) << int(s.sist0) << " " << int(s.sist1) << " " << std::hex << s.offset;
  EXPECT_EQ(s.code, 0u);
  EXPECT_EQ(std::memcmp(mem(kData), data.data(), 512), 0);
}

// A bus situation and the interrupt code the script answers it with.
struct CodeCase {
  const char* name;
  std::vector<Step> steps;  // of the target at id 0
  uint32_t code;
  // Whether the chip still holds ACK when the script stops, as it does when the script gives up in
  // the middle of a message.
  bool ack_held;
  // Acts on its own timeline, independently of the target at id 0.
  std::vector<Step> other;  // of a second target at id 4, if any
};

class InterruptCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(InterruptCodes, ArriveFromTheirBusSituation) {
  const CodeCase& c = GetParam();
  Rig rig;
  // Attached even when the case lists no steps, so id 0 is always present on the bus.
  rig.attach(0, c.steps);
  if (!c.other.empty()) rig.attach(4, c.other);
  Stop s = rig.run(0x08);
  EXPECT_EQ(s.dstat, 0x04);
  EXPECT_EQ(s.code, c.code);
  EXPECT_EQ(rig.chip().ack_held(), c.ack_held);
}

// Some cases differ in one detail. After a reselection, STATUS gives 0xFF04 but MESSAGE IN gives
// 0xFF09. A second target that selects the chip at time 0 gets in before the script's own
// selection (0xFF06); at 3 ms it finds the script waiting for a reselection (0xFF07).
INSTANTIATE_TEST_SUITE_P(
    StoredScript, InterruptCodes,
    ::testing::Values(
        CodeCase{
            "err1_reserved_phase", {kMsgOutStep, T::in(Phase::kReserved5, {0})}, 0xFF01, false, {}},
        CodeCase{"err2_command_complete_out_of_place",
                 {kMsgOutStep, kCmdStep, T::in(Phase::kMessageIn, {0x00})},
                 0xFF02,
                 false,
                 {}},
        CodeCase{"err2_identify_out_of_place",
                 {kMsgOutStep, T::in(Phase::kMessageIn, {0x80})},
                 0xFF02,
                 false,
                 {}},
        CodeCase{"err3_extended_length_2",
                 {kMsgOutStep, T::in(Phase::kMessageIn, {0x01, 0x02, 0x03, 0x01})},
                 0xFF03,
                 true,
                 {}},
        CodeCase{"err4_reselected_not_in_message_in",
                 {kMsgOutStep, kCmdStep, T::in(Phase::kMessageIn, {0x04}), T::disconnect(),
                  T::reselect(1000), T::in(Phase::kStatus, {0})},
                 0xFF04,
                 false,
                 {}},
        CodeCase{"err5_data_after_status",
                 {kMsgOutStep, kCmdStep, T::in(Phase::kStatus, {0}), T::in(Phase::kDataIn, {1})},
                 0xFF05,
                 false,
                 {}},
        CodeCase{"err6_selected_before_selecting", {}, 0xFF06, false, {T::select_host(0)}},
        CodeCase{"err7_selected_while_waiting_for_reselection",
                 {kMsgOutStep, kCmdStep, T::in(Phase::kMessageIn, {0x04}), T::disconnect()},
                 0xFF07,
                 false,
                 {T::select_host(3000000)}},
        CodeCase{"err9_reselected",
                 {kMsgOutStep, kCmdStep, T::in(Phase::kMessageIn, {0x04}), T::disconnect(),
                  T::reselect(1000), T::in(Phase::kMessageIn, {0x80})},
                 0xFF09,
                 false,
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace simtest

namespace simtest {
namespace {

// Writes down each event the observer hears of, with its time.
struct Recorder : sim::BusObserver {
  // Runs parallel to times: note() appends to both, so events[i] happened at times[i].
  std::vector<std::string> events;
  std::vector<uint64_t> times;
  // Counted rather than noted, which keeps the event list to bus events and conditions.
  int instructions = 0;
  void note(uint64_t t, std::string e) {
    times.push_back(t);
    events.push_back(std::move(e));
  }
  void arbitration(int, uint64_t t, int id) override { note(t, "arb " + std::to_string(id)); }
  void selection(int, uint64_t t, int i, int tg, bool atn, bool ok) override {
    // A successful selection with ATN reads "sel 7>0 atn"; " none" is added when ok is false.
    note(t, "sel " + std::to_string(i) + ">" + std::to_string(tg) + (atn ? " atn" : "") +
                (ok ? "" : " none"));
  }
  void reselection(int, uint64_t t, int tg, int) override {
    note(t, "resel " + std::to_string(tg));
  }
  void connection_setting(int, uint64_t t, uint8_t, uint8_t sx) override {
    // Numbers are written in decimal, so the setting 0x18 appears as "setting 24".
    note(t, "setting " + std::to_string(sx));
  }
  void transfer(int, uint64_t t, Phase p, const uint8_t*, std::size_t n) override {
    note(t, "xfer " + std::to_string(int(p)) + ":" + std::to_string(n));
  }
  void bus_free(int, uint64_t t, bool expected) override {
    note(t, expected ? "free" : "free unexpected");
  }
  void bus_reset(int, uint64_t t, int by) override { note(t, "reset " + std::to_string(by)); }
  void condition(int, uint64_t t, int reg, uint8_t bit) override {
    note(t, "cond " + std::to_string(reg) + ":" + std::to_string(bit));
  }
  void instruction(int, uint64_t, uint32_t, const uint32_t*, int) override { ++instructions; }
  // Asks for the per-instruction calls that the count above depends on.
  bool wants_instructions() const override { return true; }
};

TEST(Observer, HearsEveryBusEventInTimeOrder) {
  Rig rig;
  Recorder rec;
  rig.machine.set_observer(&rec);
  rig.attach(0, {T::out(Phase::kMessageOut, 1), T::out(Phase::kCommand, 6),
                 T::in(Phase::kMessageIn, {0x04}), T::disconnect(), T::reselect(1000),
                 T::in(Phase::kMessageIn, {0x80})});
  rig.device(0, 0x18);
  uint64_t before = rig.chip().instructions();
  Stop s = rig.run(0x08);
  ASSERT_EQ(s.code, 0xFF09u);
  // Phases appear by number: 6 is MESSAGE OUT, 2 COMMAND and 7 MESSAGE IN. The bus going free
  // counts as expected because the target sent DISCONNECT (0x04) first. The last entry is the
  // script's interrupt, DSTAT bit 0x04.
  EXPECT_EQ(rec.events,
            (std::vector<std::string>{"arb 7", "sel 7>0 atn", "setting 24", "xfer 6:1", "xfer 2:6",
                                      "xfer 7:1", "free", "resel 0", "xfer 7:1", "cond 12:4"}));
  // Equal times are allowed, since several events can fall on the same instant.
  for (std::size_t i = 1; i < rec.times.size(); ++i) EXPECT_LE(rec.times[i - 1], rec.times[i]);
  EXPECT_GE(uint64_t(rec.instructions), rig.chip().instructions() - before);
  // The recorder is declared after the rig and so destroyed before it; detaching it keeps the
  // machine from holding a pointer to a dead object.
  rig.machine.set_observer(nullptr);
}

}  // namespace
}  // namespace simtest
