// The pass-through unit fuzzed behind the disk's bus side: the input is a
// run of commands, each with what the real target answers (any status, any
// amount of data up to what was asked, sense in fixed or descriptor format
// with any key and information field, malformed sense, or a dropped
// connection), plus bus resets. Whatever the target says, nothing may crash
// or touch memory it does not own, every command must end (completed, or
// dropped once the link is lost), a lost unit must stay off the bus, and
// no more data may reach the bus than the command really moved: what the
// residual says for GOOD, CONDITION MET or RECOVERED ERROR, the blocks
// before the failing one for a MEDIUM ERROR of a READ that names it, and
// nothing otherwise.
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

uint64_t big_endian(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

// The first block of a READ, or false for any other command.
bool first_block(const uint8_t* cdb, uint64_t& lba) {
  switch (cdb[0]) {
    case 0x08:
      lba = big_endian(cdb + 1, 3) & 0x1FFFFF;
      return true;
    case 0x28:
    case 0xA8:
      lba = big_endian(cdb + 2, 4);
      return true;
    case 0x88:
      lba = big_endian(cdb + 2, 8);
      return true;
    default:
      return false;
  }
}

// The last data-in command the target answered, with what its answer
// allows on the bus.
struct Answered {
  bool valid = false;
  std::size_t allowed = 0;
};

class FuzzLink : public ScsiLink {
 public:
  explicit FuzzLink(Input& in) : in_(in) {}
  Answered last;
  uint32_t block = 512;  // the unit's block length, once it has learnt it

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
    // The sense, and what it allows of the data.
    bool deferred = false, valid = false;
    uint8_t key = 0;
    uint64_t info = 0, lba = 0;
    bool read = first_block(cmd.cdb, lba);
    switch (how & 0x30) {
      case 0x00:  // none
        break;
      case 0x10:    // fixed format
      case 0x20: {  // descriptor format, with an information descriptor
        key = in_.byte() & 0x0F;
        uint8_t flags = in_.byte();
        valid = flags & 0x01;
        deferred = flags & 0x02;
        info = lba + uint64_t(int8_t(in_.byte()));  // near the command's blocks
        if ((how & 0x30) == 0x10) {
          info &= 0xFFFFFFFF;
          std::vector<uint8_t> f(18, 0);
          f[0] = uint8_t((valid ? 0x80 : 0) | (deferred ? 0x71 : 0x70));
          f[2] = key;
          for (int i = 0; i < 4; ++i) f[3 + i] = uint8_t(info >> (24 - 8 * i));
          f[7] = 10;
          f[12] = in_.byte();
          f[13] = in_.byte();
          reply.sense = f;
        } else {
          std::vector<uint8_t> d = {
              uint8_t(deferred ? 0x73 : 0x72), key, in_.byte(), in_.byte(), 0, 0, 0, 12, 0x00, 0x0A,
              uint8_t(valid ? 0x80 : 0),       0};
          for (int i = 0; i < 8; ++i) d.push_back(uint8_t(info >> (56 - 8 * i)));
          reply.sense = d;
        }
        break;
      }
      default: {  // malformed: no fixed or descriptor response code
        std::size_t count = how & 0x0F;
        for (std::size_t i = 0; i < count; ++i) reply.sense.push_back(in_.byte());
        if (!reply.sense.empty() && (reply.sense[0] & 0x7C) == 0x70) reply.sense[0] ^= 0x08;
        break;
      }
    }
    if (cmd.dir == LinkCommand::kIn) {
      last.valid = true;
      last.allowed = 0;
      bool structured = (how & 0x30) == 0x10 || (how & 0x30) == 0x20;
      if (reply.status == 0x00 || reply.status == 0x04) {
        last.allowed = reply.data_in;
      } else if (reply.status == 0x02 && structured && !deferred) {
        if (key == 0x01) last.allowed = reply.data_in;
        uint64_t blocks = block == 0 ? 0 : cmd.length / block;
        if (key == 0x03 && valid && read && info >= lba && info - lba < blocks)
          last.allowed = std::size_t(std::min<uint64_t>(info - lba, reply.data_in / block) * block);
      }
    }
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
  auto owned_link = std::make_unique<FuzzLink>(in);
  FuzzLink* link = owned_link.get();
  auto unit = std::make_unique<PassthroughUnit>(options, std::move(owned_link), "target 0");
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
    link->block = raw->block();
    link->last = {};
    disk_test::Result r = disk_test::run(disk, x, now);
    now = r.end + 1'000'000;
    if (link->last.valid && r.data_in.size() > link->last.allowed)
      __builtin_trap();  // data the target did not really move reached the bus
    if (!link->last.valid && !r.data_in.empty() && x.cdb[0] != 0x03 && x.cdb[0] != 0x12)
      __builtin_trap();  // data from nowhere: only sense and absent-unit INQUIRY are ours
    if (was_lost && r.completed) __builtin_trap();  // a lost unit answered a selection
    if (!r.completed && !raw->lost() && !r.dropped && !r.stalled && r.trouble.empty())
      __builtin_trap();  // a command that neither ended nor failed visibly
  }
  return 0;
}
