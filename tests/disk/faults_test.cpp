// Each fault option, seen from the initiator's side of the bus.
#include <gtest/gtest.h>

#include "disk_fixture.h"

namespace {

using namespace sim::disk;
using namespace disk_test;

// One row of the table below: a fault, the command it is tied to (kAny for no tie), what the
// initiator sends, and what it must then see. The check gets the disk besides the Result because
// some effects show only after the run, in pending() or connected(). It is a plain function
// pointer, so a row's lambda can capture nothing and works from its two arguments.
struct FaultCase {
  const char* name;
  Fault fault;
  // A tied fault must stay silent for other commands: ParityTiedToAnotherCommand sets kRead but
  // sends INQUIRY (0x12), and expects no parity error.
  FaultCommand command;
  Bytes cdb;
  // IDENTIFY decides whether the disk may disconnect: 0xC0 allows it, 0x80 does not. The same
  // kReselectPhase fault on a one-block READ therefore gives a reselection with the first and a
  // plain transfer with the second.
  Bytes msg_out;
  void (*check)(const Result&, Disk&);
};

// clang-format off
const FaultCase kFaultCases[] = {
    {"ParityOnRead", Fault::kParity, FaultCommand::kAny, cdb6(0x08, 0, 2), {0xC0}, [](const Result& r, Disk&) { EXPECT_TRUE(r.parity); EXPECT_TRUE(r.completed); }},
    {"ParityNotOnCommandsWithoutDataIn", Fault::kParity, FaultCommand::kAny, cdb6(0x00, 0, 0), {0xC0}, [](const Result& r, Disk&) { EXPECT_FALSE(r.parity); }},
    {"ParityTiedToAnotherCommand", Fault::kParity, FaultCommand::kRead, cdb6(0x12, 0, 36), {0xC0}, [](const Result& r, Disk&) { EXPECT_FALSE(r.parity); }},
    {"ParityOnStatusWhenAskedForTur", Fault::kParity, FaultCommand::kTestUnitReady, cdb6(0x00, 0, 0), {0xC0}, [](const Result& r, Disk&) { EXPECT_TRUE(r.parity); }},
    {"ResetDuringCommand", Fault::kReset, FaultCommand::kAny, cdb6(0x08, 0, 4), {0xC0}, [](const Result& r, Disk& d) { EXPECT_TRUE(r.dropped); EXPECT_EQ(r.data_in.size(), 1024u); sim::Action a = d.pending(r.end); EXPECT_EQ(a.kind, sim::Action::kBusReset); EXPECT_EQ(a.at, r.end); d.action_done(true, a.at); EXPECT_EQ(d.pending(a.at).kind, sim::Action::kNone); }},
    {"DropMidData", Fault::kDrop, FaultCommand::kAny, cdb6(0x08, 0, 4), {0xC0}, [](const Result& r, Disk& d) { EXPECT_TRUE(r.dropped); EXPECT_EQ(r.data_in.size(), 1024u); EXPECT_FALSE(d.connected()); EXPECT_EQ(d.pending(r.end).kind, sim::Action::kNone); }},
    {"DropWithoutData", Fault::kDrop, FaultCommand::kAny, cdb6(0x00, 0, 0), {0xC0}, [](const Result& r, Disk&) { EXPECT_TRUE(r.dropped); EXPECT_EQ(r.log, "mo cmd free"); }},
    {"StallMidData", Fault::kStall, FaultCommand::kAny, cdb6(0x08, 0, 4), {0xC0}, [](const Result& r, Disk&) { EXPECT_TRUE(r.stalled); EXPECT_EQ(r.data_in.size(), 1024u); }},
    {"StallMidInquiry", Fault::kStall, FaultCommand::kInquiry, cdb6(0x12, 0, 36), {0xC0}, [](const Result& r, Disk&) { EXPECT_TRUE(r.stalled); EXPECT_EQ(r.data_in.size(), 18u); }},
    {"ReservedPhaseAfterCommand", Fault::kReservedPhase, FaultCommand::kAny, cdb6(0x08, 0, 1), {0xC0}, [](const Result& r, Disk&) { EXPECT_EQ(r.log, "mo cmd res4"); }},
    {"EarlyComplete", Fault::kEarlyComplete, FaultCommand::kAny, cdb6(0x12, 0, 36), {0xC0}, [](const Result& r, Disk&) { EXPECT_EQ(r.log, "mo cmd din mi:00 st mi:00 free"); EXPECT_TRUE(r.completed); }},
    {"ExtendedLengthTwo", Fault::kExtLength, FaultCommand::kAny, cdb6(0x00, 0, 0), kSyncMsg, [](const Result& r, Disk&) { EXPECT_EQ(r.msg_in, (Bytes{0x01, 0x02, 0x01, 0x28, 0x00})); }},
    {"ReselectIntoDataIn", Fault::kReselectPhase, FaultCommand::kAny, cdb6(0x08, 0, 1), {0xC0}, [](const Result& r, Disk&) { EXPECT_EQ(r.log, "mo cmd mi:02 mi:04 free resel din st mi:00 free"); EXPECT_EQ(r.data_in.size(), 512u); }},
    {"ReselectIntoJunkWithoutData", Fault::kReselectPhase, FaultCommand::kAny, cdb6(0x00, 0, 0), {0xC0}, [](const Result& r, Disk&) { EXPECT_EQ(r.log, "mo cmd mi:04 free resel din st mi:00 free"); }},
    {"ReselectPhaseNeedsDisconnectPrivilege", Fault::kReselectPhase, FaultCommand::kAny, cdb6(0x08, 0, 1), {0x80}, [](const Result& r, Disk&) { EXPECT_EQ(r.log, "mo cmd din st mi:00 free"); }},
    {"StatusThenDataIn", Fault::kStatusPhase, FaultCommand::kAny, cdb6(0x00, 0, 0), {0xC0}, [](const Result& r, Disk&) { EXPECT_EQ(r.log, "mo cmd st din mi:00 free"); }},
    {"HangAfterDisconnect", Fault::kHang, FaultCommand::kAny, cdb6(0x08, 0, 1), {0xC0}, [](const Result& r, Disk& d) { EXPECT_EQ(r.trouble, "disconnected and never came back"); EXPECT_EQ(d.pending(r.end + 3'600'000'000'000ull).kind, sim::Action::kNone); }},
};
// clang-format on

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class Faults : public testing::TestWithParam<FaultCase> {};

// Each row gets a disk of its own, so a command left dropped or stalled cannot affect the next
// row.
TEST_P(Faults, AsTheInitiatorSeesThem) {
  const FaultCase& c = GetParam();
  DiskOptions o = quiet();
  o.fault = c.fault;
  o.fault_command = c.command;
  auto d = test_disk(o, 1 << 20);
  Exchange x;
  x.cdb = c.cdb;
  x.msg_out = c.msg_out;
  // Caps each data request below the 2048 bytes of the 4-block READs. Those rows expect the fault
  // after 1024 bytes, half the transfer, just as the 36-byte INQUIRY stalls after 18.
  x.block = 512;
  auto r = run(*d, x);
  // Must follow the run: it attaches the finished phase log to any expectation that fails inside
  // the check.
  SCOPED_TRACE(r.log);
  c.check(r, *d);
}

// The row's name becomes the last part of the test's name, so googletest needs it unique among the
// rows and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Disk, Faults, testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Acts as the bus by hand: pending() offers the action, action_done() reports whether it was
// carried out. The times passed in never go backwards.
TEST(Faults, SelectHostAtPowerOnAndAfterEachCommand) {
  DiskOptions o = quiet();
  o.fault = Fault::kSelectHost;
  auto d = test_disk(o, 1 << 20);
  sim::Action a = d->pending(100);
  EXPECT_EQ(a.kind, sim::Action::kSelectHost);
  d->action_done(false, 100);  // the bus was busy: tried again later
  a = d->pending(100);
  EXPECT_EQ(a.kind, sim::Action::kSelectHost);
  // The retry has to lie strictly later, or a bus that jumps from action to action would try again
  // at the same moment.
  EXPECT_GT(a.at, 100u);
  d->action_done(true, a.at);
  EXPECT_TRUE(d->connected());
  // Having selected the host, the disk asks for nothing and lets the bus go, which leaves it free
  // to be selected by the run below.
  EXPECT_EQ(d->next(a.at).kind, sim::Request::kBusFree);
  EXPECT_EQ(d->pending(a.at).kind, sim::Action::kNone);
  // Once per completed command.
  Exchange x;
  x.cdb = cdb6(0x00, 0, 0);
  auto r = run(*d, x, a.at);
  EXPECT_TRUE(r.completed);
  // The completed command arms the fault again, although the power-on action was already used up.
  EXPECT_EQ(d->pending(r.end).kind, sim::Action::kSelectHost);
  // Selected for a command before the bus carried the action out: the stale
  // action must not disturb the command.
  ASSERT_TRUE(d->select(true, r.end));
  // Reports the action as done after the disk has been selected. At power-on the same call led to
  // a bus free; here the message, command and status phases must follow in order.
  d->action_done(true, r.end);
  uint8_t identify = 0xC0, tur[6] = {};
  EXPECT_EQ(d->receive(&identify, 1, false, r.end), 1u);
  EXPECT_EQ(d->next(r.end).phase, sim::Phase::kCommand);
  // Six zero bytes are a TEST UNIT READY, which moves no data, so status comes next.
  EXPECT_EQ(d->receive(tur, 6, false, r.end), 6u);
  EXPECT_EQ(d->next(r.end).phase, sim::Phase::kStatus);
}

// Tied to a command, select-host strikes only after that command: not at
// power-on, not after a bus reset, not after other commands.
TEST(Faults, SelectHostTiedToACommandWaitsForIt) {
  DiskOptions o = quiet();
  o.fault = Fault::kSelectHost;
  o.fault_command = FaultCommand::kRead;
  auto d = test_disk(o, 1 << 20);
  EXPECT_EQ(d->pending(0).kind, sim::Action::kNone);
  d->bus_reset(10);
  EXPECT_EQ(d->pending(10).kind, sim::Action::kNone);
  Exchange x;
  x.cdb = cdb6(0x00, 0, 0);
  auto r = run(*d, x, 10);
  // An assertion, since the missing action proves nothing unless the other command really
  // completed.
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(d->pending(r.end).kind, sim::Action::kNone);
  // READ(6) of one block, the command the fault is tied to; the same disk now has to offer the
  // action.
  x.cdb = cdb6(0x08, 0, 1);
  r = run(*d, x, r.end);
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(d->pending(r.end).kind, sim::Action::kSelectHost);
}

}  // namespace
