// The disk through the bus interface, driven by the test initiator.
#include "sim/disk/disk.h"

#include <gtest/gtest.h>

#include "initiator.h"

namespace {

using namespace sim::disk;
using disk_test::cdb10;
using disk_test::cdb6;
using disk_test::Exchange;
using disk_test::run;

std::unique_ptr<Disk> memory_disk(DiskOptions o = {}, uint64_t size = 1 << 20) {
  std::string error;
  auto d = make_disk(o, std::make_unique<MemoryImage>(size), error);
  EXPECT_TRUE(d) << error;
  return d;
}

Exchange command(std::vector<uint8_t> cdb) {
  Exchange x;
  x.cdb = std::move(cdb);
  return x;
}

TEST(DiskSmoke, UnitAttentionThenInquiryAndCapacity) {
  auto d = memory_disk();
  auto tur = run(*d, command(cdb6(0x00, 0, 0)));
  ASSERT_TRUE(tur.completed) << tur.trouble;
  EXPECT_EQ(tur.status, kCheckCondition);
  auto rs = run(*d, command(cdb6(0x03, 0, 18)));
  ASSERT_TRUE(rs.completed) << rs.trouble;
  ASSERT_EQ(rs.data_in.size(), 18u);
  EXPECT_EQ(rs.data_in[2], kUnitAttention);
  EXPECT_EQ(rs.data_in[12], 0x29);
  auto inq = run(*d, command(cdb6(0x12, 0, 36)));
  ASSERT_TRUE(inq.completed);
  EXPECT_EQ(inq.data_in.size(), 36u);
  auto cap = run(*d, command(cdb10(0x25, 0, 0)));
  ASSERT_TRUE(cap.completed);
  EXPECT_EQ(cap.status, kGood);
  EXPECT_EQ(cap.data_in, (std::vector<uint8_t>{0, 0, 0x07, 0xFF, 0, 0, 2, 0}));
}

TEST(DiskSmoke, WriteThenReadWithDisconnectsAndSdtr) {
  DiskOptions o;
  o.disconnect = 2;
  o.sync = SyncMode::kOffer;
  o.sync_factor = 50;
  o.sync_offset = 8;
  o.unit_attention = false;
  auto d = memory_disk(o);
  Exchange w = command(cdb6(0x0A, 5, 3));
  w.block = 512;
  for (int i = 0; i < 3 * 512; ++i) w.data_out.push_back(uint8_t(i * 7));
  auto wr = run(*d, w);
  ASSERT_TRUE(wr.completed) << wr.trouble;
  EXPECT_EQ(wr.status, kGood);
  EXPECT_EQ(wr.disconnects, 2);
  Exchange r = command(cdb10(0x28, 5, 3));
  r.block = 512;
  r.msg_out = {0x80, 0x01, 0x03, 0x01, 0x28, 0x08};
  auto rd = run(*d, r);
  ASSERT_TRUE(rd.completed) << rd.trouble;
  EXPECT_EQ(rd.data_in, w.data_out);
  EXPECT_EQ(rd.disconnects, 0);  // no disconnect privilege
  EXPECT_EQ(std::vector<uint8_t>(rd.msg_in.begin(), rd.msg_in.begin() + 5),
            (std::vector<uint8_t>{0x01, 0x03, 0x01, 50, 8}));
}

}  // namespace
