#include "sim/disk/passthrough_unit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sim/disk/commands.h"
#include "sim/disk/disk.h"
#include "sim/disk/expected_transfer.h"
#include "sim/disk/sense.h"
#include "sim/disk/target_reply.h"
#include "sim/scsi/cdb.h"
#include "sim/scsi/commands.h"

namespace sim::disk {

using namespace scsi::op;

PassthroughUnit::PassthroughUnit(const DiskOptions& options, std::unique_ptr<ScsiLink> link,
                                 std::string label)
    : link_(std::move(link)),
      label_(std::move(label)),
      readonly_(options.readonly),
      unit_attention_on_reset_(options.unit_attention),
      sync_offered_(options.sync != SyncMode::kNo) {
  unit_attention_ = unit_attention_on_reset_;  // power-on
  learn_block_length();
  announce_ = true;
}

// The block length decides how much data READ and WRITE move. A unit
// whose size READ CAPACITY(10) cannot state is refused: the program knows
// no other way to ask, and a unit of no blocks reads there as FFFFFFFFh
// blocks, the same as one too large to state.
void PassthroughUnit::learn_block_length() {
  const uint8_t cdb[10] = {kReadCapacity};
  uint8_t data[8] = {};
  for (int attempt = 0; attempt < 2; ++attempt) {  // a unit attention may come first
    LinkReply reply;
    if (!send(cdb, sizeof cdb, LinkCommand::kIn, data, sizeof data, reply)) return;
    if (reply.status != kGood || reply.data_in != sizeof data) continue;
    take_block_length(data);
    if (data[0] == 0xFF && data[1] == 0xFF && data[2] == 0xFF && data[3] == 0xFF)
      refuse_unstated_capacity();
    return;
  }
}

// READ CAPACITY(10) said FFFFFFFFh: READ CAPACITY(16) tells an empty unit
// from a large one, for the line.
void PassthroughUnit::refuse_unstated_capacity() {
  const uint8_t cdb[16] = {kServiceActionIn16, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0};
  uint8_t data[32] = {};
  LinkReply reply;
  if (!send(cdb, sizeof cdb, LinkCommand::kIn, data, sizeof data, reply)) return;
  const uint64_t last = scsi::be(data, 8);
  if (reply.status == kGood && reply.data_in >= 12 && last + 1 == 0)
    return lose("the logical unit has no blocks");
  lose("the logical unit has more blocks than READ CAPACITY(10) can state (4294967295 or more)");
}

// READ CAPACITY data: the block length in bytes 4 to 7, kept when sensible.
void PassthroughUnit::take_block_length(const uint8_t* capacity) {
  const uint32_t b = scsi::be32(capacity + 4);
  if (b > 0 && b <= (1u << 20)) block_ = b;
}

Plan PassthroughUnit::check(const Sense& s) {
  uint8_t bytes[kSenseLength];
  encode_sense(s, bytes);
  sense_.assign(bytes, bytes + kSenseLength);
  Plan plan;
  plan.status = kCheckCondition;
  plan.busy_ns = kPassthroughCommandNs;
  return plan;
}

void PassthroughUnit::refuse(const Sense& s) {
  check(s);
}

void PassthroughUnit::lose(const std::string& why) {
  if (lost_) return;
  lost_ = true;
  failure_ = why;
  if (!announce_ || report_ == nullptr) return;  // at start-up the caller reports it
  std::fprintf(report_, "vyxdiag: %s (%s): %s; the target leaves the bus\n", label_.c_str(),
               link_->name().c_str(), failure_.c_str());
}

// A command that got no answer may have been carried out all the same:
// where that matters (it changes the medium or sends data), the line says
// so, naming the blocks of a WRITE.
std::string PassthroughUnit::unknown_outcome(const uint8_t* cdb) const {
  const scsi::Command* command = scsi::find_command(cdb[0]);
  if (command == nullptr || (!command->writes && command->dir != scsi::Direction::kOut)) return "";
  std::string what = command->name;
  uint64_t first = 0, count = 0;
  if (medium_blocks(cdb, first, count)) {
    if (count == 1)
      what += " of block " + std::to_string(first);
    else if (count > 1)
      what += " of blocks " + std::to_string(first) + " to " + std::to_string(first + count - 1);
  }
  return "; whether " + what + " was carried out on the target is unknown";
}

bool PassthroughUnit::send(const uint8_t* cdb, int cdb_length, LinkCommand::Dir dir, uint8_t* data,
                           std::size_t length, LinkReply& reply) {
  if (lost_) return false;
  LinkCommand cmd{cdb, cdb_length, dir, data, length};
  if (!link_->command(cmd, reply)) {
    lose(link_->failure() + unknown_outcome(cdb));
    return false;
  }
  // A unit the target no longer has is gone as a dropped connection is:
  // every later command would only be refused.
  ReceivedSense s = parse_sense(reply.sense);
  if (reply.status == kCheckCondition && s.present && s.key == kIllegalRequest && s.asc == 0x25 &&
      s.ascq == 0x00) {
    lose("the logical unit is gone (LOGICAL UNIT NOT SUPPORTED)");
    return false;
  }
  return true;
}

// Sense that came with CHECK CONDITION, kept in fixed format.
void PassthroughUnit::keep_sense(const LinkReply& reply) {
  sense_.clear();
  if (reply.status != kCheckCondition || reply.sense.empty()) return;
  uint8_t code = reply.sense[0] & 0x7F;
  if ((code == 0x72 || code == 0x73) && reply.sense.size() >= 4) {
    ReceivedSense r = parse_sense(reply.sense);
    Sense s{r.key, r.asc, r.ascq};
    if (r.info_valid && r.info <= 0xFFFFFFFFu) {  // else fixed format cannot hold it
      s.info_valid = true;
      s.info = uint32_t(r.info);
    }
    uint8_t bytes[kSenseLength];
    encode_sense(s, bytes);
    if (code == 0x73) bytes[0] = uint8_t((bytes[0] & 0x80) | 0x71);  // deferred
    sense_.assign(bytes, bytes + kSenseLength);
    return;
  }
  sense_ = reply.sense;
}

// What our bus changes in the data the target sends.
void PassthroughUnit::adjust_data_in(const uint8_t* cdb, uint8_t* data, std::size_t n) const {
  if (cdb[0] == kInquiry && !(cdb[1] & 0x03) && n > 7) {
    // Standard data: our bus offers synchronous transfer as `sync=` says,
    // and no tagged queueing (it rejects queue tag messages), so neither
    // CmdQue nor BQue.
    data[6] &= uint8_t(~0x80);
    data[7] = uint8_t((data[7] & ~0x12) | (sync_offered_ ? 0x10 : 0x00));
  } else if (readonly_ && cdb[0] == kModeSense6 && n > 2) {
    data[2] |= 0x80;  // WP
  } else if (readonly_ && cdb[0] == kModeSense10 && n > 3) {
    data[3] |= 0x80;
  }
}

Plan PassthroughUnit::execute(const uint8_t* cdb, int lun) {
  if (lost_) return Plan{};
  Plan plan;
  plan.busy_ns = kPassthroughCommandNs;
  plan.command = fault_command(cdb[0]);
  plan.block = block_;
  cdb_length_ = command_length(cdb[0]);
  std::memcpy(cdb_, cdb, std::size_t(cdb_length_));

  if (lun != 0) {
    // Only LUN 0 of the bus is the real unit.
    if (cdb[0] == kInquiry) {
      plan.data.assign(std::min<std::size_t>(cdb[4], 36), 0);
      if (!plan.data.empty()) plan.data[0] = 0x7F;  // no unit at this LUN
      plan.dir = plan.data.empty() ? Direction::kNone : Direction::kIn;
      return plan;
    }
    if (cdb[0] == kRequestSense) {
      uint8_t bytes[kSenseLength];
      encode_sense(sense::lun_not_supported(), bytes);
      plan.data.assign(bytes, bytes + std::min<std::size_t>(cdb[4], kSenseLength));
      plan.dir = plan.data.empty() ? Direction::kNone : Direction::kIn;
      return plan;
    }
    return check(sense::lun_not_supported());
  }

  // REQUEST SENSE after CHECK CONDITION: the sense that came with it.
  if (cdb[0] == kRequestSense && !sense_.empty()) {
    std::size_t n = std::min<std::size_t>(cdb[4], sense_.size());
    plan.data.assign(sense_.begin(), sense_.begin() + std::ptrdiff_t(n));
    plan.dir = n > 0 ? Direction::kIn : Direction::kNone;
    sense_.clear();
    return plan;
  }
  sense_.clear();
  if (unit_attention_ && cdb[0] != kInquiry && cdb[0] != kRequestSense) {
    unit_attention_ = false;
    return check(sense::reset_occurred());
  }
  if (cdb[0] == kRequestSense && unit_attention_) {
    unit_attention_ = false;
    uint8_t bytes[kSenseLength];
    encode_sense(sense::reset_occurred(), bytes);
    plan.data.assign(bytes, bytes + std::min<std::size_t>(cdb[4], kSenseLength));
    plan.dir = plan.data.empty() ? Direction::kNone : Direction::kIn;
    return plan;
  }

  ExpectedTransfer want = expected_transfer(cdb, block_);
  if (want.outcome == ExpectedTransfer::kUnknownOpcode) return check(sense::invalid_opcode());
  if (want.outcome == ExpectedTransfer::kBadField) return check(sense::invalid_field(want.field));
  // A known transfer comes from a row of the command table.
  const scsi::Command& command = *scsi::find_command(cdb[0]);
  if (want.length > kMaxPassthroughBytes) return check(sense::invalid_field(command.at));
  if (readonly_ && command.writes) return check(sense::write_protected());
  // An allocation length of 0 asks for no data and is not an error: GOOD
  // here, since some targets fail on it (tgtd 1.0.85 dies of MODE SENSE).
  if (want.allocation && want.length == 0) return plan;

  std::size_t length = std::size_t(want.length);
  plan.rw = command.rw;
  // FORMAT UNIT disconnects while the target formats, as on the image disk.
  plan.format = cdb[0] == kFormatUnit;
  if (want.dir == LinkCommand::kOut) {
    // The data comes first; the command goes out once write() has it all.
    data_.assign(length, 0);
    plan.medium = true;
    plan.dir = Direction::kOut;
    plan.length = length;
    return plan;
  }

  data_.resize(length);
  LinkReply reply;
  if (!send(cdb_, cdb_length_, want.dir, data_.data(), length, reply)) return Plan{};
  keep_sense(reply);
  plan.status = reply.status;
  // Only what the command really moved goes on the bus: the rest of the
  // buffer is the target's leftovers (target_reply.h).
  std::size_t moved = transferred_bytes(cdb_, block_, reply);
  if (moved > 0) {
    adjust_data_in(cdb_, data_.data(), moved);
    if (plan.rw) {
      plan.medium = true;
      plan.length = moved;
    } else {
      plan.data.assign(data_.begin(), data_.begin() + std::ptrdiff_t(moved));
    }
    plan.dir = Direction::kIn;
  }
  if (cdb_[0] == kReadCapacity && reply.status == kGood && reply.data_in == 8)
    take_block_length(data_.data());
  return plan;
}

bool PassthroughUnit::read(Plan& plan, uint64_t offset, uint8_t* dst, std::size_t n) {
  if (offset > data_.size() || n > data_.size() - offset || offset + n > plan.length) return false;
  std::memcpy(dst, data_.data() + offset, n);
  return true;
}

bool PassthroughUnit::write(Plan& plan, uint64_t offset, const uint8_t* src, std::size_t n) {
  if (lost_ || offset > data_.size() || n > data_.size() - offset) return false;
  std::memcpy(data_.data() + offset, src, n);
  if (offset + n < plan.length) return true;
  // All the data is in: now the target carries out the command.
  LinkReply reply;
  if (!send(cdb_, cdb_length_, LinkCommand::kOut, data_.data(), data_.size(), reply)) return false;
  keep_sense(reply);
  plan.status = reply.status;
  return reply.status == kGood;
}

PassthroughUnit::~PassthroughUnit() {
  if (lost_ || link_->close() || report_ == nullptr) return;
  std::fprintf(report_, "vyxdiag: %s (%s): %s\n", label_.c_str(), link_->name().c_str(),
               link_->failure().c_str());
}

void PassthroughUnit::reset() {
  sense_.clear();
  data_.clear();
  if (lost_) return;
  // The target's own reset unit attention stands for the power-on one.
  unit_attention_ = false;
  if (!link_->reset_unit()) return lose(link_->failure());
  if (unit_attention_on_reset_) return;
  // The target's reset unit attention is not wanted: take it now.
  const uint8_t tur[6] = {kTestUnitReady};
  LinkReply reply;
  send(tur, sizeof tur, LinkCommand::kNone, nullptr, 0, reply);
}

std::unique_ptr<Target> make_iscsi_disk(const DiskOptions& options, int id, std::string& error) {
  std::unique_ptr<ScsiLink> link = open_iscsi_link(options.iscsi, error, options.iscsi_timeout);
  if (link == nullptr) {
    error = "target " + std::to_string(id) + ": " + error;
    return nullptr;
  }
  std::string label = "target " + std::to_string(id);
  std::string name = link->name();
  auto unit = std::make_unique<PassthroughUnit>(options, std::move(link), label);
  if (unit->lost()) {
    error = label + ": " + name + ": " + unit->failure();
    return nullptr;
  }
  return std::make_unique<Disk>(options, std::move(unit));
}

}  // namespace sim::disk
