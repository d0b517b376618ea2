// The faults that cut an initiator's block move short (a phase mismatch on
// its side), the reselection that comes as a selection, and the fixed SDTR
// reply, seen from the initiator's side of the bus.
#include <gtest/gtest.h>

#include <algorithm>

#include "disk_fixture.h"

namespace {

using namespace sim::disk;
using namespace disk_test;
using sim::Phase;
using sim::Request;

std::unique_ptr<Disk> disk_with(Fault fault, FaultCommand command = FaultCommand::kAny,
                                TestImage** image = nullptr) {
  DiskOptions o = quiet();
  o.sync = SyncMode::kOffer;
  o.sync_factor = 50;
  o.sync_offset = 8;
  o.fault = fault;
  o.fault_command = command;
  return test_disk(o, 1 << 20, image);
}

Phase phase_now(Disk& d, uint64_t now = 0) {
  Request q = d.next(now);
  EXPECT_EQ(q.kind, Request::kPhase);
  return q.phase;
}

TEST(Mismatch, ShortMessageOutTakesOnlyTheIdentifyByte) {
  auto d = disk_with(Fault::kShortMsgOut);
  ASSERT_TRUE(d->select(true, 0));
  ASSERT_EQ(phase_now(*d), Phase::kMessageOut);
  EXPECT_EQ(d->receive(kSyncMsg.data(), kSyncMsg.size(), false, 0), 1u);
  EXPECT_EQ(phase_now(*d), Phase::kCommand);  // no SDTR reply: the request was never read
  // A one-byte message out is taken as usual.
  Exchange x;
  x.cdb = cdb6(0x00, 0, 0);
  d->abandon(0);
  Result r = run(*d, x);
  EXPECT_TRUE(r.completed) << r.log;
}

TEST(Mismatch, ShortSdtrReplyStopsAfterItsFirstByte) {
  auto d = disk_with(Fault::kShortSdtr);
  Exchange x;
  x.msg_out = kSyncMsg;
  x.cdb = cdb6(0x00, 0, 0);
  Result r = run(*d, x);
  EXPECT_EQ(r.log, "mo mi:01 cmd st mi:00 free");
}

TEST(Mismatch, CommandRetryAsksForTheWholeCommandAgainOnce) {
  auto d = disk_with(Fault::kCommandRetry, FaultCommand::kRead);
  const Bytes read = cdb6(0x08, 0, 1);
  ASSERT_TRUE(d->select(true, 0));
  ASSERT_EQ(phase_now(*d), Phase::kMessageOut);
  uint8_t identify = 0x80;
  d->receive(&identify, 1, false, 0);
  ASSERT_EQ(phase_now(*d), Phase::kCommand);
  EXPECT_EQ(d->receive(read.data(), read.size(), false, 0), 1u);
  ASSERT_EQ(phase_now(*d), Phase::kMessageIn);
  uint8_t m = 0;
  bool parity = false;
  ASSERT_EQ(d->send(&m, 1, parity, 0), 1u);
  EXPECT_EQ(m, 0x03);  // RESTORE POINTERS
  d->ack_released(0);
  ASSERT_EQ(phase_now(*d), Phase::kCommand);
  EXPECT_EQ(d->receive(read.data(), read.size(), false, 0), read.size());
  EXPECT_EQ(phase_now(*d), Phase::kDataIn);
  d->abandon(0);
  // Other commands are left alone.
  Exchange x;
  x.cdb = cdb6(0x00, 0, 0);
  EXPECT_TRUE(run(*d, x).completed);
}

TEST(Mismatch, ShortDataEndsHalfwayThroughTheFirstBlockWithAMediumError) {
  TestImage* image = nullptr;
  auto d = disk_with(Fault::kShortData, FaultCommand::kAny, &image);
  Exchange read;
  read.cdb = cdb6(0x08, 0, 2);
  read.block = 512;
  Result r = run(*d, read);
  EXPECT_EQ(r.log, "mo cmd din st mi:00 free");
  EXPECT_EQ(r.data_in.size(), 256u);
  EXPECT_EQ(r.status, 0x02);

  // A Write: the half block taken is not written.
  Exchange write;
  write.cdb = cdb6(0x0A, 3, 1);
  write.data_out.assign(512, 0xA5);
  write.block = 512;
  r = run(*d, write);
  EXPECT_EQ(r.data_out_taken, 256u);
  EXPECT_EQ(r.status, 0x02);
  uint8_t stored[512];
  ASSERT_TRUE(image->read(3 * 512, stored, sizeof stored));
  EXPECT_EQ(std::count(stored, stored + 512, 0), 512);

  // Without data there is nothing to cut.
  Exchange tur;
  tur.cdb = cdb6(0x00, 0, 0);
  r = run(*d, tur);
  EXPECT_TRUE(r.completed);
  EXPECT_EQ(r.status, 0x00);
}

TEST(ReselectAsSelect, SelectsTheControllerAndLosesTheCommand) {
  auto d = disk_with(Fault::kReselectAsSelect, FaultCommand::kRead);
  Exchange x;
  x.cdb = cdb6(0x08, 0, 1);
  Result r = run(*d, x);
  EXPECT_EQ(r.log, "mo cmd mi:02 mi:04");  // SAVE DATA POINTER, DISCONNECT
  sim::Action a = d->pending(r.end);
  ASSERT_EQ(a.kind, sim::Action::kSelectHost);
  EXPECT_GE(a.at, r.end + kReselectDelayNs);
  d->action_done(true, a.at);
  // Connected as an initiator with nothing to say: it lets go of the bus.
  EXPECT_EQ(d->next(a.at).kind, Request::kBusFree);
  EXPECT_EQ(d->pending(a.at).kind, sim::Action::kNone);
  // The next command is a fresh one.
  Exchange tur;
  tur.cdb = cdb6(0x00, 0, 0);
  EXPECT_TRUE(run(*d, tur, a.at + 1000000).completed);
}

TEST(SyncReply, AnswersEverySdtrWithTheFixedValues) {
  DiskOptions o = quiet();
  o.sync = SyncMode::kFixed;
  o.sync_factor = 25;
  o.sync_offset = 15;
  auto d = test_disk(o, 1 << 20);
  Exchange x;
  x.msg_out = kSyncMsg;
  x.cdb = cdb6(0x12, 0, 36);
  Result r = run(*d, x);
  ASSERT_TRUE(r.completed) << r.log;
  EXPECT_EQ(Bytes(r.msg_in.begin(), r.msg_in.begin() + 5), (Bytes{0x01, 0x03, 0x01, 25, 15}));
  EXPECT_EQ(r.data_in[7] & 0x10, 0x10);  // synchronous transfer offered
}

}  // namespace
