// The pass-through unit against a scripted link: what it works out and
// answers itself (expected lengths, autosense, readonly, resets, a lost
// link), and what it hands to the real unit. The real target is in
// tgtd_test.cpp and the transcript cases.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "sim/disk/expected_transfer.h"
#include "sim/disk/passthrough_unit.h"
#include "sim/disk/scsi_link.h"

namespace {

using namespace sim::disk;

// A link that records what it is sent and answers from a queue (GOOD with
// zero-filled data when the queue is empty).
class ScriptedLink : public ScsiLink {
 public:
  struct Sent {
    std::vector<uint8_t> cdb;
    LinkCommand::Dir dir;
    std::size_t length;
    std::vector<uint8_t> data_out;
  };
  struct Answer {
    uint8_t status = kGood;
    std::vector<uint8_t> data;
    std::vector<uint8_t> sense;
    bool drop = false;  // the connection fails instead
  };

  std::vector<Sent> sent;
  std::deque<Answer> answers;
  int resets = 0;
  bool fail_reset = false;
  int* closes = nullptr;  // counts close(), outliving the link
  bool fail_close = false;

  bool command(const LinkCommand& cmd, LinkReply& reply) override {
    Sent s{{cmd.cdb, cmd.cdb + cmd.cdb_length}, cmd.dir, cmd.length, {}};
    if (cmd.dir == LinkCommand::kOut) s.data_out.assign(cmd.data, cmd.data + cmd.length);
    sent.push_back(s);
    Answer a;
    if (!answers.empty()) {
      a = answers.front();
      answers.pop_front();
    }
    if (a.drop) {
      failure_ = "the connection to the target was lost";
      return false;
    }
    reply = {};
    reply.status = a.status;
    reply.sense = a.sense;
    if (cmd.dir == LinkCommand::kIn) {
      std::size_t n = std::min(cmd.length, a.data.size());
      std::copy(a.data.begin(), a.data.begin() + std::ptrdiff_t(n), cmd.data);
      reply.data_in = a.status == kGood && a.data.empty() ? cmd.length : n;
      if (a.status == kGood && a.data.empty()) std::fill(cmd.data, cmd.data + cmd.length, 0);
    }
    return true;
  }
  bool close() override {
    if (closes != nullptr) ++*closes;
    if (fail_close) failure_ = "the target did not answer the logout for 1 s";
    return !fail_close;
  }
  bool reset_unit() override {
    ++resets;
    if (fail_reset) failure_ = "the connection to the target was lost (at a LUN reset)";
    return !fail_reset;
  }
  const std::string& failure() const override { return failure_; }
  const std::string& name() const override { return name_; }

 private:
  std::string failure_;
  std::string name_ = "iscsi://127.0.0.1:3260/iqn.test:lun/1";
};

std::vector<uint8_t> capacity(uint32_t last, uint32_t block) {
  return {uint8_t(last >> 24),  uint8_t(last >> 16),  uint8_t(last >> 8),  uint8_t(last),
          uint8_t(block >> 24), uint8_t(block >> 16), uint8_t(block >> 8), uint8_t(block)};
}

// Fixed-format sense with key, ASC and ASCQ.
std::vector<uint8_t> fixed_sense(uint8_t key, uint8_t asc, uint8_t ascq) {
  std::vector<uint8_t> s(18, 0);
  s[0] = 0x70;
  s[2] = key;
  s[7] = 10;
  s[12] = asc;
  s[13] = ascq;
  return s;
}

// What `run` writes to standard error.
template <typename Run>
std::string stderr_of(Run run) {
  std::FILE* err = std::tmpfile();
  if (err == nullptr) return "(no temporary file)";
  std::fflush(stderr);
  int saved = dup(fileno(stderr));
  dup2(fileno(err), fileno(stderr));
  run();
  std::fflush(stderr);
  dup2(saved, fileno(stderr));
  close(saved);
  std::rewind(err);
  char text[1024] = {};
  std::size_t n = std::fread(text, 1, sizeof text - 1, err);
  std::fclose(err);
  return std::string(text, n);
}

struct Fixture {
  ScriptedLink* link;
  std::unique_ptr<PassthroughUnit> unit;
};

// A unit on a link whose READ CAPACITY at start-up says `block`.
Fixture make_unit(DiskOptions options = {}, uint32_t block = 512) {
  auto link = std::make_unique<ScriptedLink>();
  ScriptedLink* raw = link.get();
  link->answers.push_back({kGood, capacity(2047, block), {}});
  Fixture f{raw, std::make_unique<PassthroughUnit>(options, std::move(link), "target 0")};
  raw->sent.clear();
  return f;
}

DiskOptions no_unit_attention() {
  DiskOptions o;
  o.unit_attention = false;
  return o;
}

TEST(ExpectedTransfer, WorkedOutFromTheCommandBlock) {
  struct Case {
    const char* name;
    std::vector<uint8_t> cdb;
    ExpectedTransfer::Outcome outcome;
    LinkCommand::Dir dir;
    uint64_t length;
  };
  using E = ExpectedTransfer;
  using L = LinkCommand;
  const Case cases[] = {
      {"test unit ready", {0x00, 0, 0, 0, 0, 0}, E::kKnown, L::kNone, 0},
      {"request sense 7", {0x03, 0, 0, 0, 7, 0}, E::kKnown, L::kIn, 7},
      {"format unit", {0x04, 0, 0, 0, 0, 0}, E::kKnown, L::kNone, 0},
      {"format unit with a list", {0x04, 0x10, 0, 0, 0, 0}, E::kBadField, L::kNone, 0},
      {"read6 2 blocks", {0x08, 0x01, 0x23, 0x45, 2, 0}, E::kKnown, L::kIn, 1024},
      {"read6 count 0 is 256", {0x08, 0, 0, 0, 0, 0}, E::kKnown, L::kIn, 256 * 512},
      {"write6", {0x0A, 0, 0, 0, 1, 0}, E::kKnown, L::kOut, 512},
      {"inquiry 36", {0x12, 0, 0, 0, 36, 0}, E::kKnown, L::kIn, 36},
      {"inquiry 16-bit", {0x12, 0, 0, 1, 0, 0}, E::kKnown, L::kIn, 256},
      {"mode sense6 0", {0x1A, 0, 0x3F, 0, 0, 0}, E::kKnown, L::kNone, 0},
      {"mode sense6 255", {0x1A, 0, 0x3F, 0, 255, 0}, E::kKnown, L::kIn, 255},
      {"read capacity", {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, E::kKnown, L::kIn, 8},
      {"read10 10", {0x28, 0, 0, 0, 0, 0, 0, 0, 10, 0}, E::kKnown, L::kIn, 5120},
      {"write10 257", {0x2A, 0, 0, 0, 0, 0, 0, 1, 1, 0}, E::kKnown, L::kOut, 257 * 512},
      {"verify without bytchk", {0x2F, 0, 0, 0, 0, 0, 0, 0, 8, 0}, E::kKnown, L::kNone, 0},
      {"verify with bytchk", {0x2F, 0x02, 0, 0, 0, 0, 0, 0, 8, 0}, E::kKnown, L::kOut, 4096},
      {"mode sense10 300", {0x5A, 0, 0x3F, 0, 0, 0, 0, 1, 0x2C, 0}, E::kKnown, L::kIn, 300},
      {"write buffer 24-bit", {0x3B, 0, 0, 0, 0, 0, 1, 0, 0, 0}, E::kKnown, L::kOut, 65536},
      {"report luns", {0xA0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, E::kKnown, L::kIn, 256},
      {"read16", {0x88, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0}, E::kKnown, L::kIn, 1536},
      {"read capacity16",
       {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0},
       E::kKnown,
       L::kIn,
       32},
      {"other service action in",
       {0x9E, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0},
       E::kUnknownOpcode,
       L::kNone,
       0},
      {"vendor opcode", {0xC0, 0, 0, 0, 0, 0}, E::kUnknownOpcode, L::kNone, 0},
      {"reassign blocks", {0x07, 0, 0, 0, 0, 0}, E::kUnknownOpcode, L::kNone, 0},
  };
  for (const Case& c : cases) {
    ExpectedTransfer t = expected_transfer(c.cdb.data(), 512);
    EXPECT_EQ(t.outcome, c.outcome) << c.name;
    EXPECT_EQ(t.dir, c.dir) << c.name;
    EXPECT_EQ(t.length, c.length) << c.name;
  }
  const uint8_t read10[10] = {0x28, 0, 0, 0, 0, 0, 0, 0, 2, 0};
  EXPECT_EQ(expected_transfer(read10, 4096).length, 8192u) << "blocks of the unit's length";
}

TEST(Passthrough, ForwardsCommandsWithTheirExpectedLength) {
  Fixture f = make_unit(no_unit_attention(), 4096);
  EXPECT_EQ(f.unit->block(), 4096u);
  const uint8_t read6[6] = {0x08, 0, 0, 5, 2, 0};
  Plan plan = f.unit->execute(read6, 0);
  ASSERT_EQ(f.link->sent.size(), 1u);
  EXPECT_EQ(f.link->sent[0].cdb, std::vector<uint8_t>(read6, read6 + 6));
  EXPECT_EQ(f.link->sent[0].dir, LinkCommand::kIn);
  EXPECT_EQ(f.link->sent[0].length, 8192u);
  EXPECT_TRUE(plan.medium);
  EXPECT_TRUE(plan.rw);
  EXPECT_EQ(plan.dir, Direction::kIn);
  EXPECT_EQ(plan.length, 8192u);
  EXPECT_EQ(plan.busy_ns, kPassthroughCommandNs);
  EXPECT_EQ(plan.command, FaultCommand::kRead);

  // A WRITE goes out once all its data is in, in one command.
  const uint8_t write10[10] = {0x2A, 0, 0, 0, 0, 7, 0, 0, 2, 0};
  plan = f.unit->execute(write10, 0);
  EXPECT_EQ(f.link->sent.size(), 1u) << "nothing sent before the data";
  EXPECT_EQ(plan.dir, Direction::kOut);
  EXPECT_EQ(plan.length, 8192u);
  std::vector<uint8_t> data(8192);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  EXPECT_TRUE(f.unit->write(plan, 0, data.data(), 4096));
  EXPECT_EQ(f.link->sent.size(), 1u);
  EXPECT_TRUE(f.unit->write(plan, 4096, data.data() + 4096, 4096));
  ASSERT_EQ(f.link->sent.size(), 2u);
  EXPECT_EQ(f.link->sent[1].length, 8192u);
  EXPECT_EQ(f.link->sent[1].data_out, data);
}

TEST(Passthrough, AnswersRequestSenseFromTheSenseThatCameWithTheStatus) {
  Fixture f = make_unit(no_unit_attention());
  // The target refuses a READ past the end, with its sense.
  f.link->answers.push_back({kCheckCondition, {}, fixed_sense(0x05, 0x21, 0x00)});
  const uint8_t read10[10] = {0x28, 0, 0, 0, 0x10, 0, 0, 0, 1, 0};
  Plan plan = f.unit->execute(read10, 0);
  EXPECT_EQ(plan.status, kCheckCondition);
  EXPECT_EQ(plan.transfer_length(), 0u);

  const uint8_t request_sense[6] = {0x03, 0, 0, 0, 7, 0};
  plan = f.unit->execute(request_sense, 0);
  EXPECT_EQ(f.link->sent.size(), 1u) << "answered here, not by the target";
  ASSERT_EQ(plan.data.size(), 7u);
  EXPECT_EQ(plan.data[0], 0x70);
  EXPECT_EQ(plan.data[2], 0x05);

  // Once read, the sense is gone: the next REQUEST SENSE is the target's.
  plan = f.unit->execute(request_sense, 0);
  EXPECT_EQ(f.link->sent.size(), 2u);

  // Any other command drops kept sense too.
  f.link->answers.push_back({kCheckCondition, {}, fixed_sense(0x05, 0x24, 0x00)});
  f.unit->execute(read10, 0);
  const uint8_t tur[6] = {};
  f.unit->execute(tur, 0);
  f.unit->execute(request_sense, 0);
  EXPECT_EQ(f.link->sent.size(), 5u);

  // Descriptor-format sense is given in fixed format.
  f.link->answers.push_back({kCheckCondition, {}, {0x72, 0x06, 0x29, 0x00, 0, 0, 0, 0}});
  f.unit->execute(tur, 0);
  const uint8_t request_sense18[6] = {0x03, 0, 0, 0, 18, 0};
  plan = f.unit->execute(request_sense18, 0);
  ASSERT_EQ(plan.data.size(), 18u);
  EXPECT_EQ(plan.data[0], 0x70);
  EXPECT_EQ(plan.data[2], 0x06);
  EXPECT_EQ(plan.data[12], 0x29);
}

TEST(Passthrough, RefusesLocallyWhatTheTargetMustNotSee) {
  struct Case {
    const char* name;
    bool readonly;
    std::vector<uint8_t> cdb;
    uint8_t key, asc;
  };
  const Case cases[] = {
      {"vendor opcode", false, {0xC1, 0, 0, 0, 0, 0}, 0x05, 0x20},
      {"format with a list", false, {0x04, 0x10, 0, 0, 0, 0}, 0x05, 0x24},
      {"write past the buffer limit",
       false,
       {0x8A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
       0x05,
       0x24},
      {"readonly write6", true, {0x0A, 0, 0, 0, 1, 0}, 0x07, 0x27},
      {"readonly write10", true, {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0x07, 0x27},
      {"readonly format", true, {0x04, 0, 0, 0, 0, 0}, 0x07, 0x27},
  };
  for (const Case& c : cases) {
    DiskOptions o = no_unit_attention();
    o.readonly = c.readonly;
    Fixture f = make_unit(o);
    Plan plan = f.unit->execute(c.cdb.data(), 0);
    EXPECT_EQ(plan.status, kCheckCondition) << c.name;
    EXPECT_TRUE(f.link->sent.empty()) << c.name;
    const uint8_t request_sense[6] = {0x03, 0, 0, 0, 18, 0};
    plan = f.unit->execute(request_sense, 0);
    ASSERT_EQ(plan.data.size(), 18u) << c.name;
    EXPECT_EQ(plan.data[2], c.key) << c.name;
    EXPECT_EQ(plan.data[12], c.asc) << c.name;
  }
}

TEST(Passthrough, ShowsOurBusAndReadonlyInTheDataItPasses) {
  DiskOptions o = no_unit_attention();
  o.readonly = true;
  o.sync = SyncMode::kOffer;
  Fixture f = make_unit(o);
  std::vector<uint8_t> inquiry(36, 0);
  inquiry[6] = 0x81;  // BQue, ADDR16
  inquiry[7] = 0x22;  // WBus16, CmdQue, no Sync
  f.link->answers.push_back({kGood, inquiry, {}});
  const uint8_t inq[6] = {0x12, 0, 0, 0, 36, 0};
  Plan plan = f.unit->execute(inq, 0);
  ASSERT_EQ(plan.data.size(), 36u);
  EXPECT_EQ(plan.data[6], 0x01) << "no basic queueing: our bus rejects queue tags";
  EXPECT_EQ(plan.data[7], 0x30) << "Sync as our bus offers it, no CmdQue";

  f.link->answers.push_back({kGood, {11, 0, 0, 8}, {}});
  const uint8_t sense6[6] = {0x1A, 0, 0x3F, 0, 4, 0};
  plan = f.unit->execute(sense6, 0);
  ASSERT_EQ(plan.data.size(), 4u);
  EXPECT_EQ(plan.data[2], 0x80) << "write-protected";
}

TEST(Passthrough, UnitAttentionsAndResets) {
  // Default: a power-on unit attention first (the target had none after login).
  Fixture f = make_unit();
  const uint8_t tur[6] = {};
  EXPECT_EQ(f.unit->execute(tur, 0).status, kCheckCondition);
  EXPECT_TRUE(f.link->sent.empty());
  EXPECT_EQ(f.unit->execute(tur, 0).status, kGood);

  // A reset is a LUN reset; the target's own unit attention then comes through.
  f.unit->reset();
  EXPECT_EQ(f.link->resets, 1);
  EXPECT_EQ(f.link->sent.size(), 1u);

  // A reset before the first command: one unit attention, the target's.
  f = make_unit();
  f.unit->reset();
  f.link->answers.push_back({kCheckCondition, {}, fixed_sense(0x06, 0x29, 0x00)});
  EXPECT_EQ(f.unit->execute(tur, 0).status, kCheckCondition);
  EXPECT_EQ(f.unit->execute(tur, 0).status, kGood);
  EXPECT_EQ(f.link->sent.size(), 2u);

  // unit-attention=no: the reset's unit attention is taken at once.
  f = make_unit(no_unit_attention());
  f.unit->reset();
  ASSERT_EQ(f.link->sent.size(), 1u);
  EXPECT_EQ(f.link->sent[0].cdb[0], 0x00);
}

TEST(Passthrough, LinkLostTakesTheUnitOffWithOneLine) {
  Fixture f = make_unit(no_unit_attention());
  f.link->answers.push_back({kGood, {}, {}, true});
  std::string text = stderr_of([&] {
    const uint8_t tur[6] = {};
    f.unit->execute(tur, 0);
    f.unit->execute(tur, 0);
    f.unit->reset();
  });
  EXPECT_TRUE(f.unit->lost());
  EXPECT_EQ(f.link->sent.size(), 1u) << "nothing more once lost";
  EXPECT_EQ(f.link->resets, 0);
  EXPECT_EQ(text,
            "vyxdiag: target 0 (iscsi://127.0.0.1:3260/iqn.test:lun/1): the connection to the "
            "target was lost; the target leaves the bus\n");
}

// A command that got no answer may still be carried out: where that
// matters, the line says its outcome is unknown, naming a WRITE's blocks.
TEST(Passthrough, ACommandWithoutAnswerHasAnUnknownOutcome) {
  struct Case {
    std::vector<uint8_t> cdb;
    const char* said;
  };
  const Case cases[] = {
      {{0x0A, 0, 0, 40, 1, 0},
       "; whether WRITE(6) of block 40 was carried out on the target is "
       "unknown"},
      {{0x2A, 0, 0, 0, 0, 7, 0, 0, 2, 0},
       "; whether WRITE(10) of blocks 7 to 8 was carried out "
       "on the target is unknown"},
      {{0x04, 0, 0, 0, 0, 0}, "; whether FORMAT UNIT was carried out on the target is unknown"},
      {{0x08, 0, 0, 40, 1, 0}, ""},  // a READ changes nothing
  };
  for (const Case& c : cases) {
    Fixture f = make_unit(no_unit_attention());
    f.link->answers.push_back({kGood, {}, {}, true});
    std::string text = stderr_of([&] {
      Plan plan = f.unit->execute(c.cdb.data(), 0);
      std::vector<uint8_t> data(plan.length);
      if (plan.dir == Direction::kOut) f.unit->write(plan, 0, data.data(), data.size());
    });
    EXPECT_TRUE(f.unit->lost());
    EXPECT_EQ(text,
              "vyxdiag: target 0 (iscsi://127.0.0.1:3260/iqn.test:lun/1): the connection "
              "to the target was lost" +
                  std::string(c.said) + "; the target leaves the bus\n");
  }
}

// The session ends with the unit; a logout the target does not answer is
// told, and a lost link is not closed at all (nothing more is sent to it).
TEST(Passthrough, EndsTheSessionAndSaysWhenTheLogoutGetsNoAnswer) {
  Fixture f = make_unit(no_unit_attention());
  ScriptedLink* link = f.link;
  link->fail_close = true;
  std::string text = stderr_of([&] { f.unit.reset(); });
  EXPECT_EQ(text,
            "vyxdiag: target 0 (iscsi://127.0.0.1:3260/iqn.test:lun/1): the target did not "
            "answer the logout for 1 s\n");

  f = make_unit(no_unit_attention());
  int closes = 0;
  f.link->closes = &closes;
  f.link->answers.push_back({kGood, {}, {}, true});
  text = stderr_of([&] {
    const uint8_t tur[6] = {};
    f.unit->execute(tur, 0);
    f.unit.reset();
  });
  EXPECT_EQ(closes, 0);
}

// A target may send its buffer and then reject the command: only what the
// status, the sense and the residual say was moved reaches the bus.
TEST(Passthrough, MovesOnlyTheDataTheCommandReallyMoved) {
  std::vector<uint8_t> medium_error_at_101 = fixed_sense(0x03, 0x11, 0x00);
  medium_error_at_101[0] |= 0x80;  // VALID
  medium_error_at_101[6] = 101;
  std::vector<uint8_t> medium_error_no_info = fixed_sense(0x03, 0x11, 0x00);
  std::vector<uint8_t> medium_error_at_104 = medium_error_at_101;
  medium_error_at_104[6] = 104;  // not a block of the command
  std::vector<uint8_t> deferred = medium_error_at_101;
  deferred[0] = 0xF1;
  // Descriptor format with an information descriptor naming block 101.
  const std::vector<uint8_t> descriptor = {0x72, 0x03, 0x11, 0x00, 0, 0, 0, 12, 0x00, 0x0A,
                                           0x80, 0,    0,    0,    0, 0, 0, 0,  0,    101};
  struct Case {
    const char* name;
    uint8_t status;
    std::vector<uint8_t> sense;
    std::size_t sent;   // bytes the target put in the buffer
    std::size_t moved;  // bytes on the bus
  };
  const Case cases[] = {
      {"good", kGood, {}, 1024, 1024},
      {"good with a residual", kGood, {}, 512, 512},
      {"unit attention", kCheckCondition, fixed_sense(0x06, 0x29, 0x00), 1024, 0},
      {"illegal request", kCheckCondition, fixed_sense(0x05, 0x21, 0x00), 1024, 0},
      {"not ready", kCheckCondition, fixed_sense(0x02, 0x04, 0x00), 1024, 0},
      {"data protect", kCheckCondition, fixed_sense(0x07, 0x27, 0x00), 1024, 0},
      {"medium error at the second block", kCheckCondition, medium_error_at_101, 1024, 512},
      {"medium error, descriptor format", kCheckCondition, descriptor, 1024, 512},
      {"medium error, residual short of the failing block", kCheckCondition, medium_error_at_101,
       256, 0},
      {"medium error without information", kCheckCondition, medium_error_no_info, 1024, 0},
      {"medium error outside the transfer", kCheckCondition, medium_error_at_104, 1024, 0},
      {"deferred medium error", kCheckCondition, deferred, 1024, 0},
      {"recovered error", kCheckCondition, fixed_sense(0x01, 0x17, 0x00), 1024, 1024},
      {"check condition without sense", kCheckCondition, {}, 1024, 0},
      {"busy", 0x08, {}, 1024, 0},
      {"reservation conflict", 0x18, {}, 1024, 0},
  };
  const uint8_t read10[10] = {0x28, 0, 0, 0, 0, 100, 0, 0, 2, 0};  // blocks 100 and 101
  for (const Case& c : cases) {
    Fixture f = make_unit(no_unit_attention());
    std::vector<uint8_t> stale(c.sent);
    for (std::size_t i = 0; i < stale.size(); ++i) stale[i] = uint8_t(i * 5 + 1);
    f.link->answers.push_back({c.status, stale, c.sense});
    Plan plan = f.unit->execute(read10, 0);
    EXPECT_EQ(plan.status, c.status) << c.name;
    EXPECT_EQ(plan.transfer_length(), c.moved) << c.name;
    EXPECT_EQ(plan.dir, c.moved > 0 ? Direction::kIn : Direction::kNone) << c.name;
    std::vector<uint8_t> got(c.moved);
    if (c.moved > 0) {
      ASSERT_TRUE(f.unit->read(plan, 0, got.data(), got.size())) << c.name;
      EXPECT_TRUE(std::equal(got.begin(), got.end(), stale.begin())) << c.name;
    }
    EXPECT_FALSE(f.unit->read(plan, c.moved, got.data(), 1)) << c.name << ": no byte beyond";
  }

  // Data that is not medium data follows the same rule.
  Fixture f = make_unit(no_unit_attention());
  f.link->answers.push_back(
      {kCheckCondition, std::vector<uint8_t>(36, 0xEE), fixed_sense(0x05, 0x24, 0x00)});
  const uint8_t inquiry[6] = {0x12, 0, 0, 0, 36, 0};
  Plan plan = f.unit->execute(inquiry, 0);
  EXPECT_EQ(plan.status, kCheckCondition);
  EXPECT_TRUE(plan.data.empty());
  EXPECT_EQ(plan.dir, Direction::kNone);
}

// An allocation length of 0 moves nothing and is no error: answered here,
// since a target may fail on it (tgtd 1.0.85 dies of MODE SENSE).
TEST(Passthrough, AllocationLengthZeroIsAnsweredWithoutTheTarget) {
  const std::vector<std::vector<uint8_t>> answered_here = {
      {0x1A, 0, 0x3F, 0, 0, 0},                                // MODE SENSE(6)
      {0x5A, 0, 0x3F, 0, 0, 0, 0, 0, 0, 0},                    // MODE SENSE(10)
      {0x12, 0, 0, 0, 0, 0},                                   // INQUIRY
      {0x03, 0, 0, 0, 0, 0},                                   // REQUEST SENSE
      {0x4D, 0, 0, 0, 0, 0, 0, 0, 0, 0},                       // LOG SENSE
      {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // READ CAPACITY(16)
      {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},                 // REPORT LUNS
  };
  for (const auto& cdb : answered_here) {
    Fixture f = make_unit(no_unit_attention());
    Plan plan = f.unit->execute(cdb.data(), 0);
    EXPECT_EQ(plan.status, kGood) << int(cdb[0]);
    EXPECT_EQ(plan.dir, Direction::kNone) << int(cdb[0]);
    EXPECT_TRUE(f.link->sent.empty()) << int(cdb[0]);
  }
  // A transfer length of 0 is the target's to answer.
  const std::vector<std::vector<uint8_t>> sent_on = {
      {0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // READ(10) of no blocks
      {0x15, 0, 0, 0, 0, 0},              // MODE SELECT(6) of no parameters
  };
  for (const auto& cdb : sent_on) {
    Fixture f = make_unit(no_unit_attention());
    f.unit->execute(cdb.data(), 0);
    EXPECT_EQ(f.link->sent.size(), 1u) << int(cdb[0]);
  }
  // A pending unit attention still comes first.
  Fixture f = make_unit();
  const uint8_t sense6[6] = {0x1A, 0, 0x3F, 0, 0, 0};
  EXPECT_EQ(f.unit->execute(sense6, 0).status, kCheckCondition);
}

// READ CAPACITY(10) says FFFFFFFFh both for no blocks and for too many to
// state; READ CAPACITY(16) tells which, for the line.
TEST(Passthrough, RefusesAUnitReadCapacityTenCannotState) {
  std::vector<uint8_t> rc16_empty(32, 0xFF);  // last block 2^64 - 1: none
  std::fill(rc16_empty.begin() + 8, rc16_empty.end(), 0);
  std::vector<uint8_t> rc16_large(32, 0);
  rc16_large[3] = 0x01;  // 2^32 blocks and more
  struct Case {
    const char* name;
    ScriptedLink::Answer rc16;
    const char* failure;
  };
  const Case cases[] = {
      {"no blocks", {kGood, rc16_empty, {}}, "the logical unit has no blocks"},
      {"too many blocks",
       {kGood, rc16_large, {}},
       "the logical unit has more blocks than READ CAPACITY(10) can state (4294967295 or more)"},
      {"no READ CAPACITY(16)",
       {kCheckCondition, {}, fixed_sense(0x05, 0x20, 0x00)},
       "the logical unit has more blocks than READ CAPACITY(10) can state (4294967295 or more)"},
  };
  for (const Case& c : cases) {
    auto link = std::make_unique<ScriptedLink>();
    ScriptedLink* raw = link.get();
    link->answers.push_back({kGood, capacity(0xFFFFFFFF, 512), {}});
    link->answers.push_back(c.rc16);
    PassthroughUnit unit({}, std::move(link), "target 0");
    EXPECT_TRUE(unit.lost()) << c.name;
    EXPECT_EQ(unit.failure(), c.failure) << c.name;
    ASSERT_EQ(raw->sent.size(), 2u) << c.name;
    EXPECT_EQ(raw->sent[1].cdb[0], 0x9E) << c.name;
  }
  Fixture f = make_unit({}, 512);  // capacity(2047, 512)
  EXPECT_FALSE(f.unit->lost());
}

// A unit deleted on the target answers every command with LOGICAL UNIT NOT
// SUPPORTED: gone as a dropped connection is, with one line.
TEST(Passthrough, AUnitTheTargetNoLongerHasLeavesTheBus) {
  Fixture f = make_unit(no_unit_attention());
  f.link->answers.push_back(
      {kCheckCondition, std::vector<uint8_t>(512, 0xEE), fixed_sense(0x05, 0x25, 0x00)});
  Plan plan;
  std::string text = stderr_of([&] {
    const uint8_t read6[6] = {0x08, 0, 0, 0, 1, 0};
    plan = f.unit->execute(read6, 0);
    f.unit->execute(read6, 0);
  });
  EXPECT_TRUE(f.unit->lost());
  EXPECT_EQ(plan.transfer_length(), 0u);
  EXPECT_EQ(f.link->sent.size(), 1u) << "nothing more once gone";
  EXPECT_EQ(text,
            "vyxdiag: target 0 (iscsi://127.0.0.1:3260/iqn.test:lun/1): the logical unit is gone "
            "(LOGICAL UNIT NOT SUPPORTED); the target leaves the bus\n");
}

TEST(IscsiUrl, CredentialNeverShown) {
  const std::pair<const char*, const char*> cases[] = {
      {"iscsi://127.0.0.1/iqn.a:b/1", "iscsi://127.0.0.1/iqn.a:b/1"},
      {"iscsi://u%p@127.0.0.1:3261/iqn.a:b/1", "iscsi://127.0.0.1:3261/iqn.a:b/1"},
      {"iscsi://u%p@ss/w@rd@host/iqn.a:b/1", "iscsi://host/iqn.a:b/1"},
      {"iscsi://user@host/iqn.a:b/0", "iscsi://host/iqn.a:b/0"},
      // The target's side of a mutual login, in libiscsi's arguments.
      {"iscsi://host/iqn.a:b/1?target_user=t&target_password=a@b/c", "iscsi://host/iqn.a:b/1"},
      {"iscsi://u%p@host/iqn.a:b/1?header_digest=crc32c&target_password=x&iser",
       "iscsi://host/iqn.a:b/1?header_digest=crc32c&iser"},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(iscsi_url_without_credential(url), shown);
  EXPECT_EQ(iscsi_url_credentials("iscsi://u%p@h/i/1?target_user=t&x=1&target_password=s"),
            (std::vector<std::string>{"u%p@", "?target_user=t", "&target_password=s"}));
}

// A LUN is 0 to 255, in decimal: libiscsi sends one byte of it and wraps
// what does not fit, so "257" or "4294967297" would reach LUN 1.
TEST(IscsiUrl, LunFromZeroTo255Only) {
  const std::pair<const char*, int> good[] = {
      {"iscsi://h/iqn.a:b/0", 0},       {"iscsi://h/iqn.a:b/1", 1},
      {"iscsi://h/iqn.a:b/007", 7},     {"iscsi://h/iqn.a:b/255?header_digest=none", 255},
      {"iscsi://u%p/w@h/iqn.a:b/3", 3},
  };
  for (const auto& [url, expected] : good) {
    int lun = -1;
    EXPECT_TRUE(iscsi_url_lun(url, lun)) << url;
    EXPECT_EQ(lun, expected) << url;
  }
  for (const char* url :
       {"iscsi://h/iqn.a:b/256", "iscsi://h/iqn.a:b/257", "iscsi://h/iqn.a:b/4294967297",
        "iscsi://h/iqn.a:b/-1", "iscsi://h/iqn.a:b/ 1", "iscsi://h/iqn.a:b/0x1",
        "iscsi://h/iqn.a:b/", "iscsi://h/iqn.a:b/99999999999999999999", "iscsi:h"}) {
    int lun = -1;
    EXPECT_FALSE(iscsi_url_lun(url, lun)) << url;
    EXPECT_EQ(lun, -1) << url;
  }
}

}  // namespace
