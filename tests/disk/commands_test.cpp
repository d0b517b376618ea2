// Each command's data and sense against the SCSI-2 formats, block ranges at
// the end of the medium, and every opcode with random command bytes.
#include "sim/scsi/commands.h"

#include <gtest/gtest.h>

#include <random>

#include "disk_fixture.h"
#include "sim/disk/expected_transfer.h"

namespace {

using namespace sim::disk;
using namespace disk_test;

// Expected values in both case tables depend on this size: the last block is 2047, which READ
// CAPACITY gives as 0x07FF, and with 2048-byte blocks there are 512 of them, so it gives 0x01FF.
// The fuzz test uses a smaller medium of its own.
constexpr uint64_t kSize = 1 << 20;  // 2048 blocks of 512

// Runs one command and checks only that it completed. The failure is not fatal, so callers still
// get the Result and judge the status themselves.
Result ask(Disk& d, Bytes cdb, bool atn = true) {
  Exchange x;
  x.cdb = std::move(cdb);
  x.atn = atn;
  auto r = run(d, x);
  EXPECT_TRUE(r.completed) << r.trouble;
  return r;
}

// The sense data REQUEST SENSE returns now.
Bytes sense_now(Disk& d) {
  // Reading the sense also clears it, so a caller that needs several fields keeps the returned
  // bytes. The 18 asked for are 8 header bytes and 10 additional ones.
  return ask(d, cdb6(0x03, 0, 18)).data_in;
}

// The additional length 31 counts what follows byte 4: 36 bytes in all, 8 of header and 28 of
// text. The text fields are padded with spaces to 8, 16 and 4 characters, so the blanks matter.
// `flags7` is 0x10 when the disk claims synchronous transfer.
Bytes inquiry_bytes(uint8_t flags7) {
  Bytes b = {0x00, 0x00, 0x02, 0x02, 31, 0, 0, flags7};
  for (char c : std::string("VYXSIM  VIRTUAL DISK    1.0 ")) b.push_back(uint8_t(c));
  return b;
}

// `expect` picks out single bytes, while `exact` compares the whole reply and is skipped when
// empty. `length` is checked in every case; `key` and `asc` count only when the status is CHECK
// CONDITION.
struct FormatCase {
  const char* name;
  DiskOptions options;
  Bytes cdb;
  uint8_t status;
  std::size_t length;                       // data bytes sent
  std::vector<std::pair<int, int>> expect;  // {offset, value} of the data
  Bytes exact;                              // the whole data, when given
  uint8_t key = 0, asc = 0;                 // sense after CHECK CONDITION
};

// Lets a table row change a quiet disk's options in place. The lambdas must capture nothing, or
// they would not convert to a plain function pointer.
DiskOptions with(void (*f)(DiskOptions&)) {
  DiskOptions o = quiet();
  f(o);
  return o;
}

// clang-format off
const FormatCase kFormatCases[] = {
    {"TurReady", quiet(), cdb6(0x00, 0, 0), kGood, 0, {}, {}},
    {"TurNotReady", with([](DiskOptions& o) { o.ready = false; }), cdb6(0x00, 0, 0), kCheckCondition, 0, {}, {}, kNotReady, 0x04},
    {"InquiryStandard", quiet(), cdb6(0x12, 0, 36), kGood, 36, {}, inquiry_bytes(0x00)},
    {"InquirySyncOffered", with([](DiskOptions& o) { o.sync = SyncMode::kOffer, o.sync_factor = 50, o.sync_offset = 8; }), cdb6(0x12, 0, 36), kGood, 36, {}, inquiry_bytes(0x10)},
    {"InquirySyncRejectStillClaims", with([](DiskOptions& o) { o.sync = SyncMode::kReject; }), cdb6(0x12, 0, 36), kGood, 36, {{7, 0x10}}, {}},
    {"InquiryAllocationFive", quiet(), cdb6(0x12, 0, 5), kGood, 5, {{4, 31}}, {}},
    {"InquiryLengthOption", with([](DiskOptions& o) { o.inquiry_length = 20; }), cdb6(0x12, 0, 36), kGood, 20, {{4, 31}}, {}},
    {"InquiryNotReadyStillAnswers", with([](DiskOptions& o) { o.ready = false; }), cdb6(0x12, 0, 36), kGood, 36, {}, {}},
    {"InquiryVitalProductData", quiet(), {0x12, 0x01, 0x00, 0, 36, 0}, kCheckCondition, 0, {}, {}, kIllegalRequest, 0x24},
    {"ReadCapacity", quiet(), cdb10(0x25, 0, 0), kGood, 8, {}, {0, 0, 0x07, 0xFF, 0, 0, 0x02, 0}},
    {"ReadCapacity2048", with([](DiskOptions& o) { o.block = 2048; }), cdb10(0x25, 0, 0), kGood, 8, {}, {0, 0, 0x01, 0xFF, 0, 0, 0x08, 0}},
    {"ReadCapacityAddressWithoutPmi", quiet(), cdb10(0x25, 5, 0), kCheckCondition, 0, {}, {}, kIllegalRequest, 0x24},
    {"ModeSense6AllPages",
     quiet(),
     {0x1A, 0, 0x3F, 0, 255, 0},
     kGood,
     100,
     {{0, 99},    {1, 0},     {2, 0},     {3, 8},                              // header
      {5, 0x00},  {6, 0x08},  {7, 0x00},  {9, 0x00},  {10, 0x02}, {11, 0x00},  // descriptor
      {12, 0x01}, {13, 0x0A}, {14, 0xC0}, {24, 0x02}, {25, 0x0E}, {40, 0x03},  // pages 1-3
      {41, 0x16}, {52, 0x02}, {53, 0x00}, {64, 0x04}, {65, 0x16}, {68, 3},     // 512 B, 3 cyl
      {69, 16},   {88, 0x08}, {89, 0x0A}, {90, 0x00}},                         // caching: WCE 0
     {}},
    {"ModeSense6Truncated", quiet(), {0x1A, 0, 0x3F, 0, 4, 0}, kGood, 4, {{0, 99}, {3, 8}}, {}},
    {"ModeSense6AllocationZero", quiet(), {0x1A, 0, 0x3F, 0, 0, 0}, kGood, 0, {}, {}},
    {"ModeSense6ReadOnly", with([](DiskOptions& o) { o.readonly = true; }), {0x1A, 0, 0x08, 0, 255, 0}, kGood, 24, {{0, 23}, {2, 0x80}, {12, 0x08}}, {}},
    {"ModeSense6NoDescriptor", quiet(), {0x1A, 0x08, 0x03, 0, 255, 0}, kGood, 28, {{0, 27}, {3, 0}, {4, 0x03}, {5, 0x16}, {16, 0x02}, {17, 0x00}}, {}},
    {"ModeSense6Changeable", quiet(), {0x1A, 0, 0x41, 0, 255, 0}, kGood, 24, {{12, 0x01}, {13, 0x0A}, {14, 0}, {15, 0}}, {}},
    {"ModeSense6Default", quiet(), {0x1A, 0, 0x81, 0, 255, 0}, kGood, 24, {{14, 0xC0}, {15, 1}}, {}},
    {"ModeSense6Saved", quiet(), {0x1A, 0, 0xC1, 0, 255, 0}, kCheckCondition, 0, {}, {}, kIllegalRequest, 0x39},
    {"ModeSense6UnknownPage", quiet(), {0x1A, 0, 0x05, 0, 255, 0}, kCheckCondition, 0, {}, {}, kIllegalRequest, 0x24},
    {"ModeSense10AllPages", quiet(), {0x5A, 0, 0x3F, 0, 0, 0, 0, 0x01, 0x2C, 0}, kGood, 104, {{0, 0}, {1, 102}, {3, 0}, {6, 0}, {7, 8}, {16, 0x01}, {100, 0x00}}, {}},
    {"ModeSense10Truncated", quiet(), {0x5A, 0, 0x3F, 0, 0, 0, 0, 0, 10, 0}, kGood, 10, {{1, 102}}, {}},
    {"RequestSenseNothing", quiet(), cdb6(0x03, 0, 18), kGood, 18, {}, {0x70, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"RequestSenseSevenBytes", quiet(), cdb6(0x03, 0, 7), kGood, 7, {{0, 0x70}}, {}},
    {"RequestSenseNotReady", with([](DiskOptions& o) { o.ready = false; }), cdb6(0x03, 0, 18), kGood, 18, {{2, kNotReady}, {12, 0x04}}, {}},
    {"UnknownOpcode", quiet(), {0x02, 0, 0, 0, 0, 0}, kCheckCondition, 0, {}, {}, kIllegalRequest, 0x20},
    // Groups 3, 6 and 7 have no length of their own: the opcode alone is
    // taken before the refusal.
    {"VendorSpecificOpcodeAlone", quiet(), {0xC1}, kCheckCondition, 0, {}, {}, kIllegalRequest, 0x20},
    {"LinkedCommand", quiet(), {0x00, 0, 0, 0, 0, 0x01}, kCheckCondition, 0, {}, {}, kIllegalRequest, 0x24},
    {"WriteReadOnly", with([](DiskOptions& o) { o.readonly = true; }), cdb6(0x0A, 0, 1), kCheckCondition, 0, {}, {}, kDataProtect, 0x27},
    {"FormatWithParameterList", quiet(), {0x04, 0x10, 0, 0, 0, 0}, kCheckCondition, 0, {}, {}, kIllegalRequest, 0x24},
    {"FormatReadOnly", with([](DiskOptions& o) { o.readonly = true; }), cdb6(0x04, 0, 0), kCheckCondition, 0, {}, {}, kDataProtect, 0x27},
    {"Read10RelativeAddress", quiet(), cdb10(0x28, 0, 1, 0x01), kCheckCondition, 0, {}, {}, kIllegalRequest, 0x24},
};
// clang-format on

void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << c.name;
}

class Formats : public testing::TestWithParam<FormatCase> {};

TEST_P(Formats, DataAndSense) {
  const FormatCase& c = GetParam();
  auto d = test_disk(c.options, kSize);
  auto r = ask(*d, c.cdb);
  EXPECT_EQ(r.status, c.status);
  // Fatal, because the loop below indexes data_in by the offsets in the table.
  ASSERT_EQ(r.data_in.size(), c.length);
  if (!c.exact.empty()) {
    EXPECT_EQ(r.data_in, c.exact);
  }
  for (auto [at, v] : c.expect) EXPECT_EQ(r.data_in[at], v) << "byte " << at;
  if (c.status == kCheckCondition) {
    Bytes s = sense_now(*d);
    EXPECT_EQ(s[0] & 0x7F, 0x70);
    EXPECT_EQ(s[2], c.key);
    EXPECT_EQ(s[12], c.asc);
    // The first read cleared the sense. A disk that is not ready reports that state again, with no
    // failed command needed in between.
    EXPECT_EQ(sense_now(*d)[2], c.options.ready ? kNoSense : kNotReady) << "sense not cleared";
  }
}

INSTANTIATE_TEST_SUITE_P(Disk, Formats, testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Page 5 is unknown, and the page code sits in byte 2 of the command block, so that is where the
// field pointer in sense bytes 16 and 17 must lead.
TEST(Sense, InvalidFieldPointsAtTheByte) {
  auto d = test_disk(quiet(), kSize);
  ask(*d, {0x1A, 0, 0x05, 0, 255, 0});
  Bytes s = sense_now(*d);
  EXPECT_EQ(s[15], 0xC0);  // SKSV, in the command block
  EXPECT_EQ(s[17], 2);
}

TEST(UnitAttention, InquiryPassesRequestSenseClearsOthersMeetItOnce) {
  auto d = test_disk({}, kSize);
  // INQUIRY is answered without using up the attention, which is why the sense read next still has
  // it. That read clears it, and TEST UNIT READY then passes.
  EXPECT_EQ(ask(*d, cdb6(0x12, 0, 36)).status, kGood);
  Bytes s = sense_now(*d);
  EXPECT_EQ(s[2], kUnitAttention);
  EXPECT_EQ(s[12], 0x29);
  EXPECT_EQ(ask(*d, cdb6(0x00, 0, 0)).status, kGood);

  // The reset raises a new attention. READ CAPACITY fails on it once, and the same command
  // succeeds after the sense was read.
  d->bus_reset(0);
  EXPECT_EQ(ask(*d, cdb10(0x25, 0, 0)).status, kCheckCondition);
  EXPECT_EQ(sense_now(*d)[12], 0x29);
  EXPECT_EQ(ask(*d, cdb10(0x25, 0, 0)).status, kGood);

  auto quiet_disk = test_disk(quiet(), kSize);
  EXPECT_EQ(ask(*quiet_disk, cdb6(0x00, 0, 0)).status, kGood);
}

// `info` is the address the command asked for, not the first block that is missing: 9 blocks from
// 2040 run to 2048, yet the sense names 2040. A refused command moves no data, so `blocks` is 0
// there.
struct RangeCase {
  const char* name;
  Bytes cdb;
  uint8_t status;
  std::size_t blocks;  // blocks sent or taken
  uint32_t info = 0;   // sense information on CHECK CONDITION
};

// clang-format off
const RangeCase kRangeCases[] = {
    {"LastBlock", cdb10(0x28, 2047, 1), kGood, 1},
    {"EndsAtLastBlock", cdb10(0x28, 2040, 8), kGood, 8},
    {"OnePast", cdb10(0x28, 2040, 9), kCheckCondition, 0, 2040},
    {"StartPastEnd", cdb10(0x28, 2048, 1), kCheckCondition, 0, 2048},
    {"ZeroLengthInRange", cdb10(0x28, 2047, 0), kGood, 0},
    {"ZeroLengthPastEnd", cdb10(0x28, 2048, 0), kCheckCondition, 0, 2048},
    {"AddressPlusLengthWraps", cdb10(0x28, 0xFFFFFFFF, 2), kCheckCondition, 0, 0xFFFFFFFF},
    {"WriteWraps", cdb10(0x2A, 0xFFFFFFF0, 0xFFFF), kCheckCondition, 0, 0xFFFFFFF0},
    {"Read6LengthZeroIs256", cdb6(0x08, 2048 - 256, 0), kGood, 256},
    {"Read6LengthZeroOnePast", cdb6(0x08, 2048 - 255, 0), kCheckCondition, 0, 2048 - 255},
    {"Read6HighestAddress", cdb6(0x08, 0x1FFFFF, 1), kCheckCondition, 0, 0x1FFFFF},
    {"Write6EndsAtLastBlock", cdb6(0x0A, 2046, 2), kGood, 2},
    {"Write6OnePast", cdb6(0x0A, 2047, 2), kCheckCondition, 0, 2047},
};
// clang-format on

void PrintTo(const RangeCase& c, std::ostream* os) {
  *os << c.name;
}

class Ranges : public testing::TestWithParam<RangeCase> {};

// The wrapping cases catch a 32-bit sum: 0xFFFFFFFF + 2 gives 1, which would seem to be in range.
// A length of 0 means 256 blocks in READ(6), so a start at 1792 ends at the last block and 1793
// goes one past. In READ(10) it means no blocks, but the address is still checked.
TEST_P(Ranges, AtTheEndOfTheMedium) {
  const RangeCase& c = GetParam();
  TestImage* image = nullptr;
  auto d = test_disk(quiet(), kSize, &image);
  Exchange x;
  x.cdb = c.cdb;
  // Filled for reads as well; a read leaves it untaken, so the sum below counts just the direction
  // the command uses.
  x.data_out.assign(c.blocks * 512, 0x5A);
  auto r = run(*d, x);
  ASSERT_TRUE(r.completed) << r.trouble;
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.data_in.size() + r.data_out_taken, c.blocks * 512);
  EXPECT_FALSE(image->out_of_range);
  if (c.status == kCheckCondition) {
    Bytes s = sense_now(*d);
    EXPECT_EQ(s[0], 0xF0);  // information valid
    EXPECT_EQ(s[2], kIllegalRequest);
    EXPECT_EQ(s[12], 0x21);
    // The cast comes before the shift by 24 so that an address such as 0xFFFFFFFF does not shift
    // into an int's sign bit. The high byte is first: 2040 arrives as 0, 0, 0x07, 0xF8.
    EXPECT_EQ(uint32_t(s[3]) << 24 | s[4] << 16 | s[5] << 8 | s[6], c.info);
  }
}

INSTANTIATE_TEST_SUITE_P(Disk, Ranges, testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The most data a command may move each way, by the command table.
std::size_t allowed_data(const Bytes& c, std::size_t block, sim::disk::LinkCommand::Dir dir) {
  // Zero covers a command whose transfer length is not known as well as one that moves its data
  // the other way.
  const sim::disk::ExpectedTransfer t = sim::disk::expected_transfer(c.data(), uint32_t(block));
  return t.outcome == sim::disk::ExpectedTransfer::kKnown && t.dir == dir ? t.length : 0;
}

// Each row's command block length is SCSI-2's for its group, and every
// opcode the disk carries out has a row.
TEST(CommandTable, RowsAgreeWithTheGroupsAndTheDisk) {
  // The counter is an int, since a uint8_t would wrap at 255 and never end the loop. A row for an
  // opcode that the disk does not implement is allowed; the reverse is not.
  for (int op = 0; op < 256; ++op) {
    const sim::scsi::Command* c = sim::scsi::find_command(uint8_t(op));
    if (c != nullptr) {
      EXPECT_EQ(c->length, sim::command_length_of_group(uint8_t(op))) << c->name;
    }
    if (implements(uint8_t(op))) {
      EXPECT_NE(c, nullptr) << "opcode " << op;
    }
  }
}

// The seed is fixed and one random sequence runs through all opcodes, so a failure repeats, but
// adding or moving a single rng() call changes the cases after it.
TEST(Fuzz, EveryOpcodeWithRandomBytes) {
  std::mt19937 rng(1234);
  auto byte = [&] { return uint8_t(rng()); };
  for (int op = 0; op < 256; ++op) {
    int trials = implements(uint8_t(op)) ? 200 : 16;
    for (int trial = 0; trial < trials; ++trial) {
      DiskOptions o;
      // Gives blocks of 256, 512, 1024 or 2048 bytes. The medium stays at 65536 bytes, so it has
      // between 256 and 32 blocks.
      o.block = 256u << (rng() % 4);
      o.disconnect = rng() % 3;
      o.readonly = rng() % 4 == 0;
      o.unit_attention = rng() % 4 == 0;
      TestImage* image = nullptr;
      auto d = test_disk(o, 32 * 2048, &image);
      // Mostly zero bytes, so that valid commands with data phases come up
      // as well as every kind of refusal.
      Bytes cdb(command_length(uint8_t(op)));
      for (auto& b : cdb) b = rng() % 3 == 0 ? byte() : 0;
      cdb[0] = uint8_t(op);
      // Half the time the length is cut to between 0 and 7, so that more transfers fit on the
      // small medium. In the ten-byte form the high length byte has to be cleared as well.
      if (rng() % 2 && cdb.size() == 6) cdb[4] = byte() % 8;
      if (rng() % 2 && cdb.size() == 10) cdb[7] = 0, cdb[8] = byte() % 8;
      Exchange x;
      x.cdb = cdb;
      x.atn = rng() % 4 != 0;
      x.msg_out = {uint8_t(rng() % 2 ? 0xC0 : 0x80)};
      // No more than the medium holds: a longer WRITE must be refused before data.
      const std::size_t out = allowed_data(cdb, o.block, sim::disk::LinkCommand::kOut);
      // Without the cap a random length could ask for 65535 blocks of 2048, about 128 MiB, in one
      // trial.
      if (out > 0) x.data_out.assign(std::min<std::size_t>(out, 32 * 2048), 0xA5);
      x.block = rng() % 2 ? o.block : 0;
      auto r = run(*d, x);
      SCOPED_TRACE(testing::Message() << "opcode " << op << " trial " << trial);
      ASSERT_TRUE(r.completed) << r.trouble;
      ASSERT_TRUE(r.status == kGood || r.status == kCheckCondition) << r.status;
      // An upper limit only: a refused command may send nothing, and a reply may be shorter than
      // its allocation length.
      EXPECT_LE(r.data_in.size(), allowed_data(cdb, o.block, sim::disk::LinkCommand::kIn));
      EXPECT_FALSE(image->out_of_range);
      if (r.status == kCheckCondition) {
        Bytes s = sense_now(*d);
        // Every refusal has to leave a reason, with both the sense key and the additional code
        // set. The size check is fatal because the next lines index the data.
        ASSERT_EQ(s.size(), 18u);
        EXPECT_NE(s[2], kNoSense);
        EXPECT_NE(s[12], 0);
      }
    }
  }
}

}  // namespace
