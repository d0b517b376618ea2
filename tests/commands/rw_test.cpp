// Block read and write: command blocks, the range and size refusals, data
// through the table's entries, disconnection, and a short data phase.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMANDS/commands.h"
#include "PCIEXP/script.h"
#include "tests/commands/bus_log.h"
#include "tests/support/scenario.h"

namespace {

using sim::Phase;
using sim::disk::DiskOptions;
using T = sim::ScriptedTarget;

dos::static_array<unsigned char, 11 * 1024> big;  // room for 11 blocks of 1024 bytes

const char kOk[] = "Script interrupt #00000000 was received.\nmsg_in = 0,  status = 0\n";

DiskOptions disk_of(uint32_t block, uint32_t blocks) {
  DiskOptions o = vyx_test::quiet_disk();
  o.block = block;
  o.size = uint64_t(block) * blocks;
  return o;
}

std::vector<uint8_t>& bytes_of(sim::disk::Disk& d) {
  return dynamic_cast<sim::disk::MemoryImage&>(*sim::disk::image_of(d)).bytes();
}

struct BlockCase {
  const char* name;
  int16_t read_cmd;
  uint32_t block;
  uint16_t number;
  std::vector<uint8_t> cdb;
};

class CommandBlock : public ::testing::TestWithParam<BlockCase> {};

// The target's capacity is small: it answers these with CHECK CONDITION,
// which still shows the block it received.
TEST_P(CommandBlock, AsTheTargetReceivedIt) {
  const BlockCase& c = GetParam();
  BusLog bus;
  vyx_test::Scenario s;
  s.machine().set_observer(&bus);
  s.attach_disk(0, disk_of(512, 2048));
  s.bring_up_attached(0, 0xFFFFFFFF, 512);
  EXPECT_EQ(d_rw(c.read_cmd, 0, c.block, c.number, big.ptr(), uint16_t(big.size())), 0);
  EXPECT_EQ(bus.commands, (std::vector<std::vector<uint8_t>>{c.cdb}));
  EXPECT_EQ(bus.messages_out, (std::vector<std::vector<uint8_t>>{{0xC0}}));
  s.machine().set_observer(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, CommandBlock,
    ::testing::Values(
        BlockCase{"Read6", 1, 0x12345, 2, {0x08, 0x01, 0x23, 0x45, 0x02, 0x00}},
        BlockCase{"Read6AtTheLimit", 1, 0x1FFFFF, 1, {0x08, 0x1F, 0xFF, 0xFF, 0x01, 0x00}},
        BlockCase{"Read10PastTheLimit",
                  1,
                  0x200000,
                  1,
                  {0x28, 0, 0x00, 0x20, 0x00, 0x00, 0, 0x00, 0x01, 0}},
        BlockCase{"Write10", 0, 0x400000, 1, {0x2A, 0, 0x00, 0x40, 0x00, 0x00, 0, 0x00, 0x01, 0}},
        BlockCase{"Write6", 0, 7, 11, {0x0A, 0x00, 0x00, 0x07, 0x0B, 0x00}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Transfer {
  const char* name;
  uint32_t blocklength;
  uint16_t number;
  bool past_the_end;  // ends one block beyond the last
  uint16_t buffer_size;
  int16_t result;
  const char* text;
};

class ReadWrite : public ::testing::TestWithParam<Transfer> {};

// Writes a pattern ending at (or past) the last block, then reads it back.
TEST_P(ReadWrite, EndingAtAndPastTheLastBlock) {
  const Transfer& t = GetParam();
  const uint32_t blocks = 64;
  BusLog bus;
  vyx_test::Scenario s;
  s.machine().set_observer(&bus);
  sim::disk::Disk& d = s.attach_disk(0, disk_of(t.blocklength, blocks));
  s.bring_up_attached(0, blocks - 1, uint16_t(t.blocklength));
  const uint32_t first = blocks - t.number + (t.past_the_end ? 1 : 0);
  const uint32_t bytes = t.number * t.blocklength;
  for (uint32_t i = 0; i < bytes; ++i) big[i] = uint8_t(i * 13 + i / t.blocklength);

  EXPECT_EQ(d_rw(0, 0, first, t.number, big.ptr(), t.buffer_size), t.result);
  EXPECT_EQ(s.output(), t.text);
  if (t.result != 0) {
    EXPECT_EQ(bus.selections, 0);
    s.machine().set_observer(nullptr);
    return;
  }
  std::vector<uint8_t>& image = bytes_of(d);
  for (uint32_t i = 0; i < bytes; ++i)
    ASSERT_EQ(image[first * t.blocklength + i], big[i]) << "written byte " << i;

  for (uint32_t i = 0; i < bytes; ++i) big[i] = 0;
  EXPECT_EQ(d_rw(1, 0, first, t.number, big.ptr(), t.buffer_size), 0);
  EXPECT_EQ(s.output(), kOk);
  for (uint32_t i = 0; i < bytes; ++i)
    ASSERT_EQ(big[i], image[first * t.blocklength + i]) << "read byte " << i;
  EXPECT_EQ(script[101], 0x38u + 8 * t.number);  // one entry per block
  s.machine().set_observer(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ReadWrite,
    ::testing::Values(Transfer{"One256", 256, 1, false, 5120, 0, kOk},
                      Transfer{"Ten256", 256, 10, false, 5120, 0, kOk},
                      Transfer{"Eleven256", 256, 11, false, 5120, 0, kOk},
                      Transfer{"One1024", 1024, 1, false, 5120, 0, kOk},
                      Transfer{"Ten1024", 1024, 10, false, 11264, 0, kOk},
                      Transfer{"Eleven1024", 1024, 11, false, 11264, 0, kOk},
                      Transfer{"One256Past", 256, 1, true, 5120, kRangeRefused, ""},
                      Transfer{"Ten256Past", 256, 10, true, 5120, kRangeRefused, ""},
                      Transfer{"Eleven256Past", 256, 11, true, 5120, kRangeRefused, ""},
                      Transfer{"One1024Past", 1024, 1, true, 5120, kRangeRefused, ""},
                      Transfer{"Ten1024Past", 1024, 10, true, 11264, kRangeRefused, ""},
                      Transfer{"Eleven1024Past", 1024, 11, true, 11264, kRangeRefused, ""},
                      Transfer{"Twelve256", 256, 12, false, 5120, kTooManyBlocks,
                               "Request refused: 12 blocks, at most 11 per command.\n"},
                      Transfer{"Ten1024OverTheBuffer", 1024, 10, false, 5120, kBufferTooSmall,
                               "Request refused: 10240 bytes, the buffer holds 5120.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A 64K-block disk is stored with block length 0; reading it with count-0
// entries would let its data overrun host memory.
TEST(ReadWrite, BlockLengthZeroIsRefused) {
  BusLog bus;
  vyx_test::Scenario s({}, "\n");
  s.machine().set_observer(&bus);
  s.attach_disk(0, disk_of(65536, 64));
  s.bring_up();
  get_drive_info();
  ASSERT_EQ(info[0].blocklength, 0);
  (void)s.output();
  const int selections = bus.selections;
  EXPECT_EQ(d_rw(1, 0, 0, 1, big.ptr(), uint16_t(big.size())), kNoBlockLength);
  EXPECT_EQ(d_rw(0, 0, 0, 1, big.ptr(), uint16_t(big.size())), kNoBlockLength);
  EXPECT_EQ(s.output(),
            "Request refused: drive 0 has no usable block length.\n"
            "Request refused: drive 0 has no usable block length.\n");
  EXPECT_EQ(bus.selections, selections);
  s.machine().set_observer(nullptr);
}

TEST(ReadWrite, NotAttachedAndNoBlocksSendNothing) {
  BusLog bus;
  vyx_test::Scenario s;
  s.machine().set_observer(&bus);
  s.attach_disk(0, disk_of(512, 64));
  s.bring_up();
  EXPECT_EQ(d_rw(1, 0, 0, 1, big.ptr(), uint16_t(big.size())), kNotAttached);
  info[0].attached = 1;
  info[0].lastblock = 63;
  info[0].blocklength = 512;
  EXPECT_EQ(d_rw(1, 0, 0, 0, big.ptr(), uint16_t(big.size())), kRangeRefused);
  EXPECT_EQ(d_rw(1, 0, 0xFFFFFFFF, 2, big.ptr(), uint16_t(big.size())),
            kRangeRefused);  // no wrap to block 0
  EXPECT_EQ(s.output(), "");
  EXPECT_EQ(bus.selections, 0);
  s.machine().set_observer(nullptr);
}

// The second disconnection comes after five blocks: the resumed run goes on
// with the sixth entry, in either direction.
TEST(ReadWrite, DisconnectingTransfersKeepTheirData) {
  DiskOptions o = disk_of(512, 64);
  o.disconnect = 2;
  vyx_test::Scenario s;
  sim::disk::Disk& d = s.attach_disk(0, o);
  s.bring_up_attached(0, 63, 512);
  const std::string two_reselections =
      "Script interrupt #0000ff09 was received.\ndisconnect\n"
      "Script interrupt #0000ff09 was received.\ndisconnect\n" +
      std::string(kOk);
  for (uint32_t i = 0; i < 5120; ++i) big[i] = uint8_t(i * 31 + i / 512);
  EXPECT_EQ(d_rw(0, 0, 20, 10, big.ptr(), uint16_t(big.size())), 0);
  EXPECT_EQ(s.output(), two_reselections);
  std::vector<uint8_t>& image = bytes_of(d);
  for (uint32_t i = 0; i < 5120; ++i) ASSERT_EQ(image[20 * 512 + i], big[i]) << "written " << i;

  for (uint32_t i = 0; i < 5120; ++i) image[30 * 512 + i] = uint8_t(i * 17 + i / 512);
  EXPECT_EQ(d_rw(1, 0, 30, 10, big.ptr(), uint16_t(big.size())), 0);
  EXPECT_EQ(s.output(), two_reselections);
  for (uint32_t i = 0; i < 5120; ++i) ASSERT_EQ(big[i], uint8_t(i * 17 + i / 512)) << "read " << i;
}

// A target that ends the data phase early: the mismatch is returned, the
// command is not resumed (the status byte is never read).
TEST(ReadWrite, ShortDataPhaseIsReturnedNotResumed) {
  vyx_test::Scenario s;
  sim::ScriptedTarget& t = s.attach_scripted(
      0, {T::out(Phase::kMessageOut, 1), T::out(Phase::kCommand, 6),
          T::in(Phase::kDataIn, std::vector<uint8_t>(100, 0xAB)), T::in(Phase::kStatus, {0x02}),
          T::in(Phase::kMessageIn, {0x00}), T::end()});
  s.bring_up_attached(0, 63, 512);
  EXPECT_EQ(d_rw(1, 0, 0, 1, big.ptr(), uint16_t(big.size())), 8);
  EXPECT_EQ(s.output(),
            "Phase mismatch at script address 198\nExpecting STATUS phase.\n"
            "msg_in = 0,  status = 0\n");
  EXPECT_EQ(big[99], 0xAB);
  EXPECT_EQ(t.selections(), 1);
}

// The report line shows the status and the last message byte in hex, as
// many digits as they need.
TEST(ReadWrite, ReportShowsStatusAndMessageInHex) {
  vyx_test::Scenario s;
  s.attach_scripted(0, {T::out(Phase::kMessageOut, 1), T::out(Phase::kCommand, 6),
                        T::in(Phase::kDataIn, std::vector<uint8_t>(512, 0x5A)),
                        T::in(Phase::kStatus, {0x18}), T::in(Phase::kMessageIn, {0xAB}), T::end()});
  s.bring_up_attached(0, 63, 512);
  EXPECT_EQ(d_rw(1, 0, 0, 1, big.ptr(), uint16_t(big.size())), 0);
  EXPECT_EQ(s.output(), "Script interrupt #00000000 was received.\nmsg_in = ab,  status = 18\n");
}

}  // namespace
