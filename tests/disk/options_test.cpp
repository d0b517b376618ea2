// The --target ID:KEY=VALUE,... parser.
#include "sim/disk/options.h"

#include <gtest/gtest.h>

namespace {

using namespace sim::disk;

// Feeds whole --target arguments to parse_target and checks what lands in the ID and the
// DiskOptions. On success the parser fills both; on refusal it leaves both as they were and
// explains itself in the error string. Here one argument sets many keys at once, with values away
// from the defaults that the next test checks, so a key silently skipped shows up. The image path
// holds a second '=', so only the first one may split key from value.
TEST(ParseTarget, AcceptsEveryKey) {
  int id = -1;
  DiskOptions o;
  std::string error;
  ASSERT_TRUE(
      parse_target("3:image=/tmp/a=b.img,size=2G,block=0x800,readonly,sync=0x32/8,"
                   "disconnect=2,inquiry-length=20,ready=no,unit-attention=no,"
                   "fault=parity:read",
                   id, o, error))
      << error;
  EXPECT_EQ(id, 3);
  EXPECT_EQ(o.image, "/tmp/a=b.img");
  EXPECT_EQ(o.size, 2ull << 30);
  EXPECT_EQ(o.block, 2048u);
  EXPECT_TRUE(o.readonly);
  EXPECT_EQ(o.sync, SyncMode::kOffer);
  EXPECT_EQ(o.sync_factor, 0x32);
  EXPECT_EQ(o.sync_offset, 8);
  EXPECT_EQ(o.disconnect, 2u);
  EXPECT_EQ(o.inquiry_length, 20u);
  EXPECT_FALSE(o.ready);
  EXPECT_FALSE(o.unit_attention);
  EXPECT_EQ(o.fault, Fault::kParity);
  EXPECT_EQ(o.fault_command, FaultCommand::kRead);
}

TEST(ParseTarget, DefaultsAndShortForms) {
  struct Case {
    const char* arg;
    int id;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*check)(const DiskOptions&);
  };
  // Each row checks only the fields it is about. Suffixes count in powers of 1024 in either case:
  // 100K is 102400 bytes and 3m is 3 << 20. When a key comes twice the last one wins, as sync=no
  // does after sync=50/8.
  const Case cases[] = {
      {"0", 0,
       [](const DiskOptions& o) {
         EXPECT_EQ(o.size, 64ull << 20);
         EXPECT_EQ(o.block, 512u);
         EXPECT_EQ(o.sync, SyncMode::kNo);
         EXPECT_EQ(o.disconnect, 0u);
         EXPECT_EQ(o.inquiry_length, 36u);
         EXPECT_TRUE(o.ready);
         EXPECT_TRUE(o.unit_attention);
         EXPECT_EQ(o.fault, Fault::kNone);
         EXPECT_TRUE(o.image.empty());
       }},
      {"6:", 6, [](const DiskOptions& o) { EXPECT_EQ(o.block, 512u); }},
      {"1:size=100K", 1, [](const DiskOptions& o) { EXPECT_EQ(o.size, 100u << 10); }},
      {"1:size=3m", 1, [](const DiskOptions& o) { EXPECT_EQ(o.size, 3u << 20); }},
      {"1:size=4096", 1, [](const DiskOptions& o) { EXPECT_EQ(o.size, 4096u); }},
      {"2:sync=reject", 2, [](const DiskOptions& o) { EXPECT_EQ(o.sync, SyncMode::kReject); }},
      {"2:sync=50/8,sync=no", 2, [](const DiskOptions& o) { EXPECT_EQ(o.sync, SyncMode::kNo); }},
      {"4:fault=hang", 4,
       [](const DiskOptions& o) {
         EXPECT_EQ(o.fault, Fault::kHang);
         EXPECT_EQ(o.fault_command, FaultCommand::kAny);
       }},
      {"5:fault=select-host,ready=yes", 5,
       [](const DiskOptions& o) {
         EXPECT_EQ(o.fault, Fault::kSelectHost);
         EXPECT_TRUE(o.ready);
       }},
  };
  for (const Case& c : cases) {
    int id = -1;
    DiskOptions o;
    std::string error;
    ASSERT_TRUE(parse_target(c.arg, id, o, error)) << c.arg << ": " << error;
    EXPECT_EQ(id, c.id) << c.arg;
    c.check(o);
  }
}

TEST(ParseTarget, RefusesWithOneLineNamingTheProblem) {
  struct Case {
    const char* arg;
    const char* mentions;
  };
  // The last two rows hold keys that are fine alone and fail only together: 1K is 1024 bytes, less
  // than one 2048-byte block, and 5G in 1-byte blocks is 5368709120 blocks, more than the
  // 4294967296 that 32 bits can number.
  const Case cases[] = {
      {"", "ID 0 to 6"},
      {"7:size=1M", "ID 0 to 6"},
      {"12:size=1M", "ID 0 to 6"},
      {"x:size=1M", "ID 0 to 6"},
      {"0:colour=red", "'colour=red'"},
      {"0:size=12X", "'size=12X'"},
      {"0:size=", "'size='"},
      {"0:size=-5", "'size=-5'"},
      {"0:size=99999999999G", "'size=99999999999G'"},
      {"0:block=0", "'block=0'"},
      {"0:block=512b", "'block=512b'"},
      {"0:image=", "'image='"},
      {"0:readonly=maybe", "'readonly=maybe'"},
      {"0:sync=fast", "'sync=fast'"},
      {"0:sync=50", "'sync=50'"},
      {"0:sync=0/8", "'sync=0/8'"},
      {"0:sync=50/256", "'sync=50/256'"},
      {"0:sync=0x/8", "'sync=0x/8'"},
      {"0:disconnect=many", "'disconnect=many'"},
      {"0:inquiry-length=37", "'inquiry-length=37'"},
      {"0:ready", "'ready'"},
      {"0:unit-attention=off", "'unit-attention=off'"},
      {"0:fault=gremlins", "'fault=gremlins'"},
      {"0:fault=parity:", "'fault=parity:'"},
      {"0:fault=parity:seek", "'fault=parity:seek'"},
      {"0:size=1K,block=2048", "smaller than one block"},
      {"0:size=5G,block=1", "32-bit block address"},
  };
  for (const Case& c : cases) {
    // Markers: 42 is no valid ID and 999 is not the default block, so a refused parse that writes
    // to either is noticed, even when the block key itself was good.
    int id = 42;
    DiskOptions o;
    o.block = 999;
    std::string error;
    EXPECT_FALSE(parse_target(c.arg, id, o, error)) << c.arg;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.arg << " -> " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    // rfind from position 0 can match only at the start, so the error must begin with the argument
    // as given.
    EXPECT_EQ(error.rfind(std::string("--target ") + c.arg, 0), 0u) << error;
    EXPECT_EQ(id, 42);
    EXPECT_EQ(o.block, 999u);
  }
}

}  // namespace
