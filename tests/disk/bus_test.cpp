// The disk on the bus: messages, synchronous negotiation, disconnection and
// reselection, FORMAT UNIT timing, and each fault option.
#include <gtest/gtest.h>

#include "disk_fixture.h"

namespace {

using namespace sim::disk;
using namespace disk_test;

constexpr uint64_t kSize = 1 << 20;

struct SdtrCase {
  const char* name;
  SyncMode mode;
  uint8_t min_factor, max_offset;
  uint8_t ask_factor, ask_offset;
  Bytes reply;
};

const SdtrCase kSdtrCases[] = {
    {"SlowerThanAsked", SyncMode::kOffer, 50, 8, 0x28, 8, {0x01, 0x03, 0x01, 50, 8}},
    {"AsSlowAsAsked", SyncMode::kOffer, 50, 8, 100, 15, {0x01, 0x03, 0x01, 100, 8}},
    {"FasterTargetKeepsAsked", SyncMode::kOffer, 25, 16, 0x28, 8, {0x01, 0x03, 0x01, 0x28, 8}},
    {"AsynchronousAsked", SyncMode::kOffer, 50, 8, 0x28, 0, {0x01, 0x03, 0x01, 50, 0}},
    {"NotOffered", SyncMode::kNo, 0, 0, 0x28, 8, {0x07}},
    {"Refused", SyncMode::kReject, 0, 0, 0x28, 8, {0x07}},
};

void PrintTo(const SdtrCase& c, std::ostream* os) {
  *os << c.name;
}

class Sdtr : public testing::TestWithParam<SdtrCase> {};

TEST_P(Sdtr, AnswerThenTheCommand) {
  const SdtrCase& c = GetParam();
  DiskOptions o = quiet();
  o.sync = c.mode;
  o.sync_factor = c.min_factor;
  o.sync_offset = c.max_offset;
  auto d = test_disk(o, kSize);
  auto r = run(*d, command(cdb6(0x00, 0, 0), {0x80, 0x01, 0x03, 0x01, c.ask_factor, c.ask_offset}));
  ASSERT_TRUE(r.completed) << r.trouble;
  EXPECT_EQ(r.status, kGood);
  Bytes expect = c.reply;
  expect.push_back(0x00);  // COMMAND COMPLETE
  EXPECT_EQ(r.msg_in, expect);
  EXPECT_EQ(r.log.substr(0, 3), "mo ");
  // A reply nobody refused is the agreement; a rejected request leaves none.
  const bool replied = c.reply.size() == 5;
  EXPECT_EQ(d->agreement().factor, replied ? c.reply[3] : 0);
  EXPECT_EQ(d->agreement().offset, replied ? c.reply[4] : 0);
}

// SCSI-2's refusal of an SDTR reply: ATN raised before ACK of the reply's
// last byte goes, and MESSAGE REJECT as the first message out. The disk
// then asks for that message before the command, and only such a refusal
// makes the agreement asynchronous.
TEST(SdtrRefusal, OnlyARejectAsTheFirstMessageOutRefusesTheReply) {
  struct Case {
    const char* name;
    bool atn;             // raised with the reply's last byte
    Bytes msg_out;        // sent when the disk asks for it
    uint8_t offset_left;  // the agreement's offset afterwards
  };
  const Case cases[] = {
      {"NotRefused", false, {}, 8},
      {"Rejected", true, {0x07}, 0},
      {"NoOperationFirst", true, {0x08, 0x07}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiskOptions o = quiet();
    o.sync = SyncMode::kOffer, o.sync_factor = 191, o.sync_offset = 8;
    auto d = test_disk(o, kSize);
    ASSERT_TRUE(d->select(true, 0));
    ASSERT_EQ(d->next(0).phase, sim::Phase::kMessageOut);
    ASSERT_EQ(d->receive(kSyncMsg.data(), kSyncMsg.size(), false, 0), kSyncMsg.size());
    Bytes reply;
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(d->next(0).phase, sim::Phase::kMessageIn);
      uint8_t b = 0;
      bool parity = false;
      ASSERT_EQ(d->send(&b, 1, parity, 0), 1u);
      reply.push_back(b);
      if (i == 4 && c.atn) d->attention(true, 0);
      d->ack_released(0);
    }
    EXPECT_EQ(reply, (Bytes{0x01, 0x03, 0x01, 191, 8}));
    if (c.atn) {
      ASSERT_EQ(d->next(0).phase, sim::Phase::kMessageOut);
      EXPECT_EQ(d->receive(c.msg_out.data(), c.msg_out.size(), false, 0), c.msg_out.size());
    }
    EXPECT_EQ(d->next(0).phase, sim::Phase::kCommand);
    EXPECT_EQ(d->agreement().offset, c.offset_left);
    // A bus reset ends any agreement.
    d->bus_reset(0);
    EXPECT_EQ(d->agreement().offset, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Disk, Sdtr, testing::ValuesIn(kSdtrCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A message the disk does not understand is refused at once: MESSAGE
// REJECT before the target takes another byte of the block (an extended
// message at its code byte), then the command goes on.
TEST(Messages, UnsupportedOnesAreRejectedAtOnceAndTheCommandGoesOn) {
  struct Case {
    Bytes msg_out;
    int rejects;
    std::size_t taken;
  };
  const Case cases[] = {
      {{0xC0, 0x01, 0x02, 0x03, 0x01}, 1, 4},     // WIDE DATA TRANSFER REQUEST, at its code
      {{0xC0, 0x01, 0x05, 0x01, 0, 0, 0}, 1, 4},  // SDTR with a wrong length
      {{0xC0, 0x23, 0x05}, 1, 3},                 // a two-byte message
      {{0xC0, 0x05, 0x08}, 1, 2},                 // INITIATOR DETECTED ERROR
      {{0xC0, 0x00, 0x0F}, 1, 2},                 // COMMAND COMPLETE; the rest is not taken
      {{0xC0, 0xC0}, 1, 2},                       // a second IDENTIFY
      {{0xC0, 0x01, 0x03, 0x01}, 1, 4},           // an SDTR cut short by the end of ATN
      {{0xC0, 0x08, 0x07}, 0, 3},                 // NO OPERATION, MESSAGE REJECT: understood
  };
  for (const Case& c : cases) {
    auto d = test_disk(quiet(), kSize);
    auto r = run(*d, command(cdb6(0x00, 0, 0), c.msg_out));
    ASSERT_TRUE(r.completed) << r.trouble;
    Bytes expect(c.rejects, 0x07);
    expect.push_back(0x00);
    EXPECT_EQ(r.msg_in, expect) << r.log;
    EXPECT_EQ(r.msg_out_taken, c.taken) << r.log;
    EXPECT_EQ(r.status, kGood);
  }
}

// A message-out block of a 16 MiB move filled with refused messages moves
// one of them; one full of SDTRs gets whole answers while they fit in the
// target's 16 bytes of message storage, and the command still goes on.
TEST(Messages, AFloodOfMessagesGetsBoundedWholeReplies) {
  Bytes rejected(16 << 20, 0x05), sdtrs = {0xC0};
  rejected[0] = 0xC0;
  for (int i = 0; i < 5; ++i) sdtrs.insert(sdtrs.end(), {0x01, 0x03, 0x01, 50, 8});
  DiskOptions o = quiet();
  o.sync = SyncMode::kOffer, o.sync_factor = 50, o.sync_offset = 8;
  auto d = test_disk(o, kSize);
  auto r = run(*d, command(cdb6(0x00, 0, 0), rejected));
  ASSERT_TRUE(r.completed) << r.trouble;
  EXPECT_EQ(r.msg_out_taken, 2u);
  EXPECT_EQ(r.msg_in, (Bytes{0x07, 0x00}));
  r = run(*d, command(cdb6(0x00, 0, 0), sdtrs));
  ASSERT_TRUE(r.completed) << r.trouble;
  Bytes expect;
  for (int i = 0; i < 3; ++i) expect.insert(expect.end(), {0x01, 0x03, 0x01, 50, 8});
  expect.push_back(0x00);
  EXPECT_EQ(r.msg_in, expect);
  EXPECT_EQ(r.status, kGood);
}

TEST(Messages, AbortAndBusDeviceReset) {
  auto d = test_disk(quiet(), kSize);
  auto aborted = run(*d, command(cdb6(0x00, 0, 0), {0xC0, 0x06}));
  EXPECT_TRUE(aborted.dropped);
  EXPECT_EQ(aborted.status, -1);
  EXPECT_EQ(run(*d, command(cdb6(0x00, 0, 0))).status, kGood);

  DiskOptions o;
  o.unit_attention = true;
  auto d2 = test_disk(o, kSize);
  run(*d2, command(cdb6(0x03, 0, 18)));  // takes the power-on attention
  EXPECT_EQ(run(*d2, command(cdb6(0x00, 0, 0))).status, kGood);
  EXPECT_TRUE(run(*d2, command(cdb6(0x00, 0, 0), {0x80, 0x0C})).dropped);
  auto after = run(*d2, command(cdb6(0x03, 0, 18)));
  EXPECT_EQ(after.data_in[12], 0x29);
}

TEST(Messages, LogicalUnitsOtherThanZero) {
  auto d = test_disk(quiet(), kSize);
  // IDENTIFY names the unit; the command block's LUN field is then ignored.
  auto inq = run(*d, command(cdb6(0x12, 0, 36), {0xC1}));
  EXPECT_EQ(inq.data_in[0], 0x7F);
  EXPECT_EQ(run(*d, command(cdb6(0x00, 0, 0), {0xC1})).status, kCheckCondition);
  EXPECT_EQ(run(*d, command(cdb6(0x03, 0, 18))).data_in[12], 0x25);
  EXPECT_EQ(run(*d, command(cdb6(0x00, 0, 0, 0x20), {0xC0})).status, kGood);
  // Without IDENTIFY the command block says it.
  Exchange no_atn = command(cdb6(0x12, 0, 36, 0x20));
  no_atn.atn = false;
  auto r = run(*d, no_atn);
  EXPECT_EQ(r.log.substr(0, 3), "cmd");
  EXPECT_EQ(r.data_in[0], 0x7F);
}

TEST(Disconnect, PointsPerReadAndWriteWithReselection) {
  struct Case {
    unsigned n;
    uint8_t blocks;
    std::vector<std::size_t> at;  // data bytes moved at each disconnection
  };
  const Case cases[] = {
      {1, 4, {0}},
      {2, 4, {0, 1024}},
      {3, 4, {0, 512, 1024}},
      {3, 1, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    for (uint8_t op : {0x08, 0x0A}) {
      DiskOptions o = quiet();
      o.disconnect = c.n;
      auto d = test_disk(o, kSize);
      Exchange x = command(cdb6(op, 10, c.blocks));
      x.data_out.assign(c.blocks * 512u, 0x33);
      x.block = 512;
      auto r = run(*d, x);
      ASSERT_TRUE(r.completed) << r.trouble;
      EXPECT_EQ(r.status, kGood);
      EXPECT_EQ(r.disconnect_at, c.at);
      EXPECT_EQ(r.reselections, int(c.n));
      for (uint64_t delay : r.reselect_delay) EXPECT_GE(delay, kReselectDelayNs);
      // SAVE DATA POINTER before each DISCONNECT; IDENTIFY after each reselection.
      const std::string round = "mi:02 mi:04 free resel mi:80";
      EXPECT_EQ(r.log.rfind("mo cmd " + round, 0), 0u) << r.log;
      std::size_t rounds = 0;
      for (auto p = r.log.find(round); p != std::string::npos; p = r.log.find(round, p + 1))
        ++rounds;
      EXPECT_EQ(rounds, c.n) << r.log;
    }
  }
  // No disconnect privilege: no disconnection.
  DiskOptions o = quiet();
  o.disconnect = 2;
  auto d = test_disk(o, kSize);
  auto r = run(*d, command(cdb6(0x08, 0, 4), {0x80}));
  EXPECT_EQ(r.disconnects, 0);
  EXPECT_EQ(r.data_in.size(), 2048u);
}

TEST(Disconnect, FormatTakesTimeInProportionAndDisconnectsWhenAllowed) {
  for (bool allowed : {true, false}) {
    TestImage* image = nullptr;
    auto d = test_disk(quiet(), 64 << 20, &image);
    image->bytes()[12345] = 0x77;
    auto r = run(*d, command(cdb6(0x04, 0, 0), {uint8_t(allowed ? 0xC0 : 0x80)}));
    ASSERT_TRUE(r.completed) << r.trouble;
    EXPECT_EQ(r.status, kGood);
    EXPECT_EQ(r.disconnects, allowed ? 1 : 0);
    if (allowed) {
      EXPECT_EQ(r.msg_in, (Bytes{0x04, 0x80, 0x00}));
    }
    EXPECT_GE(r.end, 3'000'000'000u);
    EXPECT_LE(r.end, 6'000'000'000u);
    EXPECT_EQ(image->bytes()[12345], 0);
  }
  auto small = test_disk(quiet(), 1 << 20);
  EXPECT_LT(run(*small, command(cdb6(0x04, 0, 0))).end, 100'000'000u);
}

TEST(Disconnect, SelectedAgainWhileDisconnectedAbortsBoth) {
  DiskOptions o = quiet();
  o.fault = Fault::kHang;
  auto d = test_disk(o, kSize);
  auto r = run(*d, command(cdb6(0x00, 0, 0)));
  EXPECT_EQ(r.trouble, "disconnected and never came back");
  EXPECT_EQ(d->pending(1'000'000'000).kind, sim::Action::kNone);
  auto next = run(*d, command(cdb6(0x03, 0, 18), {0x80}));
  EXPECT_EQ(next.status, kCheckCondition);
  auto sense = run(*d, command(cdb6(0x03, 0, 18), {0x80}));
  EXPECT_EQ(sense.data_in[2], kAbortedCommand);
  EXPECT_EQ(sense.data_in[12], 0x4E);
}

}  // namespace
