// The pass-through unit fuzzed behind the disk's bus side: the input is a
// run of commands, each with what the real target answers (any status, any
// amount of data up to what was asked, any sense bytes, or a dropped
// connection), plus bus resets. Whatever the target says, nothing may crash
// or touch memory it does not own, every command must end (completed, or
// dropped once the link is lost), and a lost unit must stay off the bus.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "sim/disk/disk.h"
#include "sim/disk/passthrough_unit.h"
#include "tests/disk/initiator.h"

namespace {

using namespace sim::disk;

// Reads the fuzzer's bytes in order; zeros once they run out.
struct Input {
  const uint8_t* p;
  std::size_t n;
  uint8_t byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  uint16_t word() { return uint16_t(byte() << 8 | byte()); }
  bool more() const { return n > 0; }
};

class FuzzLink : public ScsiLink {
 public:
  explicit FuzzLink(Input& in) : in_(in) {}
  bool command(const LinkCommand& cmd, LinkReply& reply) override {
    uint8_t how = in_.byte();
    if (how == 0xFF) {
      failure_ = "dropped";
      return false;
    }
    reply = {};
    reply.status = how & 0x80 ? in_.byte() : (how & 0x40 ? kCheckCondition : kGood);
    if (cmd.dir == LinkCommand::kIn) {
      std::size_t n = std::min<std::size_t>(cmd.length, in_.word());
      for (std::size_t i = 0; i < n; ++i) cmd.data[i] = uint8_t(i ^ how);
      reply.data_in = n;
    }
    std::size_t sense = how & 0x3F;
    for (std::size_t i = 0; i < sense; ++i) reply.sense.push_back(in_.byte());
    return true;
  }
  bool reset_unit() override { return in_.byte() != 0xFF; }
  const std::string& failure() const override { return failure_; }
  const std::string& name() const override { return name_; }

 private:
  Input& in_;
  std::string failure_;
  std::string name_ = "iscsi://fuzz/iqn.fuzz:lun/1";
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input in{data, size};
  DiskOptions options;
  uint8_t flags = in.byte();
  options.readonly = flags & 0x01;
  options.unit_attention = flags & 0x02;
  options.sync = flags & 0x04 ? SyncMode::kOffer : SyncMode::kNo;
  options.sync_factor = 50;
  options.sync_offset = 8;
  options.disconnect = (flags >> 3) & 0x03;
  auto unit =
      std::make_unique<PassthroughUnit>(options, std::make_unique<FuzzLink>(in), "target 0");
  PassthroughUnit* raw = unit.get();
  raw->report_to(nullptr);
  Disk disk(options, std::move(unit));
  uint64_t now = 0;
  for (int commands = 0; in.more() && commands < 64; ++commands) {
    uint8_t kind = in.byte();
    if (kind == 0xEE) {
      disk.bus_reset(now);
      continue;
    }
    disk_test::Exchange x;
    x.msg_out = {uint8_t(kind & 0x01 ? 0xC0 : 0x80)};
    static constexpr std::size_t kLengths[4] = {6, 10, 12, 16};
    x.cdb.resize(kLengths[(kind >> 1) & 0x03]);
    for (uint8_t& b : x.cdb) b = in.byte();
    // Small transfers only: the fuzzer looks for faults, not for big buffers.
    if (x.cdb[0] == 0x08 || x.cdb[0] == 0x0A) x.cdb[4] = x.cdb[4] & 0x07;
    x.data_out.assign(in.word() & 0x1FFF, 0x5A);
    x.block = kind & 0x80 ? 512 : 0;
    bool was_lost = raw->lost();
    disk_test::Result r = disk_test::run(disk, x, now);
    now = r.end + 1'000'000;
    if (was_lost && r.completed) __builtin_trap();  // a lost unit answered a selection
    if (!r.completed && !raw->lost() && !r.dropped && !r.stalled && r.trouble.empty())
      __builtin_trap();  // a command that neither ended nor failed visibly
  }
  return 0;
}
