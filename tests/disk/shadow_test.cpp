// Random WRITE and READ sequences through the bus interface against an
// in-memory copy of the medium, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "disk_fixture.h"

namespace {

using namespace sim::disk;
using namespace disk_test;

// Keeps a second copy of the medium, applies each WRITE to both, and compares each READ with the
// copy. The parameter is the block size, which also seeds the generator, so each size has its own
// repeatable sequence. Commands go through run() one after another, each starting when the last
// ended, first on a disk with disconnect at 0 and then on a new one with it at 3.
class Shadow : public testing::TestWithParam<uint32_t> {};

TEST_P(Shadow, RandomReadsAndWritesMatchACopy) {
  const uint32_t block = GetParam();
  constexpr uint64_t kSize = 512 << 10;
  std::mt19937 rng(block);
  for (unsigned disconnect : {0u, 3u}) {
    DiskOptions o = quiet();
    o.block = block;
    o.disconnect = disconnect;
    TestImage* image = nullptr;
    auto d = test_disk(o, kSize, &image);
    for (auto& b : image->bytes()) b = uint8_t(rng());
    std::vector<uint8_t> shadow = image->bytes();
    const uint32_t blocks = uint32_t(kSize / block);
    uint64_t now = 0;
    for (int i = 0; i < 300; ++i) {
      uint32_t count = 1 + rng() % 16;
      // The range may end exactly at the end of the medium: with 256 blocks and a count of 16, lba
      // goes up to 240.
      uint32_t lba = rng() % (blocks - count + 1);
      bool write = rng() % 2;
      bool ten = rng() % 2;
      Exchange x;
      uint8_t op = write ? (ten ? 0x2A : 0x0A) : (ten ? 0x28 : 0x08);
      x.cdb = ten ? cdb10(op, lba, uint16_t(count)) : cdb6(op, lba, uint8_t(count));
      x.msg_out = {uint8_t(rng() % 2 ? 0xC0 : 0x80)};
      // 100 divides none of the block sizes, so such moves stop in mid-block; 0 moves everything
      // at once.
      const std::size_t pieces[] = {block, 100, 0};
      x.block = pieces[rng() % 3];
      std::size_t bytes = std::size_t(count) * block;
      if (write) {
        x.data_out.resize(bytes);
        for (auto& b : x.data_out) b = uint8_t(rng());
      }
      auto r = run(*d, x, now);
      now = r.end;
      ASSERT_TRUE(r.completed) << r.trouble << " at step " << i;
      ASSERT_EQ(r.status, kGood);
      if (write) {
        ASSERT_EQ(r.data_out_taken, bytes);
        std::memcpy(shadow.data() + uint64_t(lba) * block, x.data_out.data(), bytes);
      } else {
        ASSERT_EQ(r.data_in.size(), bytes);
        ASSERT_EQ(0, std::memcmp(r.data_in.data(), shadow.data() + uint64_t(lba) * block, bytes))
            << "step " << i << ": READ of " << count << " at " << lba;
      }
    }
    // Catches a WRITE that also changed blocks no later READ looked at.
    EXPECT_EQ(image->bytes(), shadow);
    EXPECT_FALSE(image->out_of_range);
  }
}

INSTANTIATE_TEST_SUITE_P(Disk, Shadow, testing::Values(256u, 512u, 1024u, 2048u),
                         [](const auto& info) { return "Block" + std::to_string(info.param); });

}  // namespace
