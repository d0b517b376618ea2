// The bus side of the disk with a logical unit of another kind: a small
// remote-like unit that answers READ from its own buffer and whose
// connection can fail. The bus side must carry its answers as it carries
// the image unit's, and a unit that is lost must take the disk off the bus.
#include <gtest/gtest.h>

#include "disk_fixture.h"

namespace {

using namespace sim::disk;
using namespace disk_test;

// Answers TEST UNIT READY and READ(6) of block 0 onwards with bytes 0, 1, 2 ...;
// its connection fails at the call `fail_at` names.
class RemoteUnit : public LogicalUnit {
 public:
  enum class FailAt { kNever, kExecute, kRead, kReset };
  FailAt fail_at = FailAt::kNever;
  int executed = 0, resets = 0;
  Sense refused;

  Plan execute(const uint8_t* cdb, int) override {
    ++executed;
    if (fail_at == FailAt::kExecute) gone_ = true;
    Plan plan;
    plan.busy_ns = 1000;
    if (cdb[0] == 0x08) {
      plan.medium = true;
      plan.rw = true;
      plan.command = FaultCommand::kRead;
      plan.dir = Direction::kIn;
      plan.length = uint64_t(cdb[4]) * plan.block;
    }
    return plan;
  }
  bool read(Plan& plan, uint64_t offset, uint8_t* dst, std::size_t n) override {
    if (fail_at == FailAt::kRead) {
      gone_ = true;
      plan.status = kCheckCondition;
      return false;
    }
    for (std::size_t i = 0; i < n; ++i) dst[i] = uint8_t(offset + i);
    return true;
  }
  bool write(Plan&, uint64_t, const uint8_t*, std::size_t) override { return false; }
  void refuse(const Sense& s) override { refused = s; }
  void reset() override {
    ++resets;
    if (fail_at == FailAt::kReset) gone_ = true;
  }
  bool lost() const override { return gone_; }

 private:
  bool gone_ = false;
};

struct Fixture {
  explicit Fixture(DiskOptions o = {}) {
    auto owned = std::make_unique<RemoteUnit>();
    unit = owned.get();
    disk = std::make_unique<Disk>(o, std::move(owned));
  }
  RemoteUnit* unit;
  std::unique_ptr<Disk> disk;
};

TEST(LogicalUnit, TheBusSideCarriesAnotherUnitsDataWithItsDisconnections) {
  DiskOptions o;
  o.disconnect = 2;
  Fixture f(o);
  Exchange x;
  x.cdb = cdb6(0x08, 0, 4);
  auto r = run(*f.disk, x);
  ASSERT_TRUE(r.completed) << r.trouble;
  EXPECT_EQ(r.status, kGood);
  ASSERT_EQ(r.data_in.size(), 4u * 512);
  for (std::size_t i = 0; i < r.data_in.size(); ++i) ASSERT_EQ(r.data_in[i], uint8_t(i));
  EXPECT_EQ(r.disconnect_at, (std::vector<std::size_t>{0, 1024}));
  EXPECT_EQ(f.unit->resets, 0);  // power-on is the unit's own business
}

TEST(LogicalUnit, ALostUnitDropsTheConnectionAndAnswersNoSelection) {
  for (auto at : {RemoteUnit::FailAt::kExecute, RemoteUnit::FailAt::kRead}) {
    Fixture f;
    f.unit->fail_at = at;
    Exchange x;
    x.cdb = cdb6(0x08, 0, 4);
    auto r = run(*f.disk, x);
    EXPECT_TRUE(r.dropped) << r.log;
    EXPECT_TRUE(r.data_in.empty());
    EXPECT_FALSE(f.disk->select(true, r.end));
  }
  Fixture f;
  f.unit->fail_at = RemoteUnit::FailAt::kReset;
  f.disk->bus_reset(0);
  EXPECT_EQ(f.unit->resets, 1);
  EXPECT_FALSE(f.disk->select(true, 0));
}

TEST(LogicalUnit, AnOverlappedCommandIsRefusedByTheBusSideWithItsSense) {
  DiskOptions o;
  o.fault = Fault::kHang;
  o.fault_command = FaultCommand::kRead;
  Fixture f(o);
  Exchange x;
  x.cdb = cdb6(0x08, 0, 1);
  auto first = run(*f.disk, x);
  EXPECT_FALSE(first.completed);
  x.cdb = cdb6(0x00, 0, 0);
  auto second = run(*f.disk, x, first.end);
  ASSERT_TRUE(second.completed) << second.trouble;
  EXPECT_EQ(second.status, kCheckCondition);
  EXPECT_EQ(f.unit->refused, sense::overlapped_command());
  EXPECT_EQ(f.unit->executed, 1);
}

}  // namespace
