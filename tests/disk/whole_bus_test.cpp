// The disk behind the real controller and the program's own block commands:
// random WRITE and READ sequences match an in-memory copy byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "COMMANDS/commands.h"
#include "platform/realmode.h"
#include "sim/disk/disk.h"
#include "tests/support/scenario.h"

namespace {

using sim::disk::DiskOptions;

dos::static_array<unsigned char, 11 * 2048> buffer;  // 11 data entries of the largest block

struct WholeBusCase {
  uint32_t block;
  unsigned disconnect;
  bool sync;
};

void PrintTo(const WholeBusCase& c, std::ostream* os) {
  *os << c.block << "/" << c.disconnect << (c.sync ? "/sync" : "");
}

class WholeBus : public testing::TestWithParam<WholeBusCase> {};

TEST_P(WholeBus, RandomReadsAndWritesMatchACopy) {
  const WholeBusCase& c = GetParam();
  DiskOptions o = vyx_test::small_disk();
  o.unit_attention = false;
  o.block = c.block;
  o.size = 256 << 10;
  o.disconnect = c.disconnect;
  if (c.sync) o.sync = sim::disk::SyncMode::kOffer, o.sync_factor = 50, o.sync_offset = 8;
  vyx_test::Scenario s;
  sim::disk::Disk& d = s.attach_disk(0, o);
  const uint32_t blocks = uint32_t(o.size / c.block);
  s.bring_up_attached(0, blocks - 1, uint16_t(c.block));
  if (c.sync) {
    ASSERT_EQ(sync_neg(0), 0);
    ASSERT_NE(info[0].offperiod, 0);
  }
  auto& image = dynamic_cast<sim::disk::MemoryImage&>(*sim::disk::image_of(d)).bytes();
  std::mt19937 rng(c.block * 7 + c.disconnect);
  for (auto& b : image) b = uint8_t(rng());
  std::vector<uint8_t> shadow = image;
  for (int i = 0; i < 120; ++i) {
    uint16_t count = uint16_t(1 + rng() % 11);
    uint32_t lba = rng() % (blocks - count + 1);
    bool write = rng() % 2;
    std::size_t bytes = std::size_t(count) * c.block;
    if (write) {
      for (std::size_t k = 0; k < bytes; ++k) buffer[k] = uint8_t(rng());
      std::memcpy(shadow.data() + uint64_t(lba) * c.block, &buffer[0], bytes);
    } else {
      std::memset(&buffer[0], 0xEE, bytes);
    }
    ASSERT_EQ(d_rw(write ? 0 : 1, 0, lba, count, buffer.ptr(), uint16_t(buffer.size())), 0)
        << s.output();
    if (!write) {
      ASSERT_EQ(0, std::memcmp(&buffer[0], shadow.data() + uint64_t(lba) * c.block, bytes))
          << "step " << i << ": READ of " << count << " at " << lba;
    }
  }
  EXPECT_EQ(image, shadow);
}

INSTANTIATE_TEST_SUITE_P(Disk, WholeBus,
                         testing::Values(WholeBusCase{256, 0, false}, WholeBusCase{512, 2, true},
                                         WholeBusCase{1024, 3, false}, WholeBusCase{2048, 1, true}),
                         [](const auto& info) {
                           return "Block" + std::to_string(info.param.block) + "Disconnect" +
                                  std::to_string(info.param.disconnect) +
                                  (info.param.sync ? "Sync" : "");
                         });

}  // namespace

// The chip refuses an SDTR reply it cannot run (a period slower than its
// slowest, 760 ns) with MESSAGE REJECT, so the disk and the program's
// setting agree, synchronous or not, and a Read after it moves its data.
TEST(WholeBus, ChipAndDiskAgreeAfterEverySdtrReply) {
  struct Case {
    uint8_t factor, offset;
    uint16_t offperiod;  // the program's setting
    bool synchronous;    // as the disk holds the agreement
  };
  const Case cases[] = {
      {190, 8, 0xF800, true},                      // the slowest the chip runs
      {191, 8, 0, false},                          // 764 ns: refused
      {255, 15, 0, false},    {191, 0, 0, false},  // an asynchronous reply needs no refusal
      {25, 8, 0x0800, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.factor) + "/" + std::to_string(c.offset));
    DiskOptions o = vyx_test::small_disk();
    o.unit_attention = false;
    o.sync = sim::disk::SyncMode::kFixed, o.sync_factor = c.factor, o.sync_offset = c.offset;
    vyx_test::Scenario s;
    sim::disk::Disk& d = s.attach_disk(0, o);
    s.bring_up_attached(0, uint32_t(o.size / 512 - 1), 512);
    ASSERT_EQ(sync_neg(0), 0) << s.output();
    EXPECT_EQ(info[0].offperiod, c.offperiod);
    EXPECT_EQ(d.agreement().offset != 0, c.synchronous);
    ASSERT_EQ(d_rw(1, 0, 0, 2, buffer.ptr(), uint16_t(buffer.size())), 0) << s.output();
  }
}
