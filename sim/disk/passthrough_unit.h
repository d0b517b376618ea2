// The pass-through unit: a logical unit whose commands a real SCSI target
// carries out, reached through a ScsiLink (iSCSI). The bus side stays the
// disk's own (disk.h); only commands, their data, status and sense come from
// the real unit.
//
// What it does itself, where a transport without a bus needs it:
// - The expected data length of every command is worked out from its command
//   block (expected_transfer.h); an opcode it cannot work out ends in CHECK
//   CONDITION, ILLEGAL REQUEST, INVALID COMMAND OPERATION CODE, and a length
//   it cannot state (FORMAT UNIT with a parameter list) or beyond
//   kMaxPassthroughBytes in INVALID FIELD IN CDB, without reaching the target.
// - Sense comes with the status (autosense): it is kept and answers the next
//   REQUEST SENSE, as a SCSI-2 disk would; any other command drops it.
//   Descriptor-format sense is given in fixed format.
// - A bus reset or BUS DEVICE RESET is a LOGICAL UNIT RESET on the target.
// - `readonly` refuses WRITE and FORMAT UNIT with DATA PROTECT and sets the
//   write-protect bit of MODE SENSE data.
// - `unit-attention=on` (default) reports a power-on unit attention first (a
//   target reached by login has none); after a reset the target's own one
//   comes through. `off` reports neither: the reset's is taken by a TEST
//   UNIT READY.
// - Only the data a command really moved reaches the bus: none when the
//   target rejected it, whatever its buffer held (target_reply.h).
// - A command whose allocation length is 0 ends in GOOD without data, here.
// - Standard INQUIRY data offers synchronous transfer as our bus does
//   (`sync=`) and no tagged queueing, since the bus is ours, whatever the
//   target says.
// - A unit READ CAPACITY(10) cannot describe (no blocks, or FFFFFFFFh or
//   more) is refused at start-up.
// - Every command takes the same virtual time, so the same answers give the
//   same output and trace however long the round trip took.
// - Only LUN 0 of the bus is the real unit; other LUNs answer as absent.
// - A link that fails, or a unit the target no longer has (LOGICAL UNIT NOT
//   SUPPORTED), takes the unit off for good: lost() turns true and one line
//   on standard error says why, and, for a command that changes the medium
//   or sends data, that whether the target carried it out is unknown.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sim/bus/scsi.h"
#include "sim/disk/logical_unit.h"
#include "sim/disk/options.h"
#include "sim/disk/scsi_link.h"

namespace sim::disk {

constexpr uint64_t kPassthroughCommandNs = 100'000;     // virtual time of every command
constexpr uint64_t kMaxPassthroughBytes = 64ull << 20;  // data of one command at most

class PassthroughUnit final : public LogicalUnit {
 public:
  // `label` names the unit in the line on standard error ("target 0").
  PassthroughUnit(const DiskOptions& options, std::unique_ptr<ScsiLink> link, std::string label);
  // Ends the session; a target that does not answer the logout is told on
  // standard error.
  ~PassthroughUnit() override;
  PassthroughUnit(const PassthroughUnit&) = delete;
  PassthroughUnit& operator=(const PassthroughUnit&) = delete;

  Plan execute(const uint8_t* cdb, int lun) override;
  bool read(Plan& plan, uint64_t offset, uint8_t* dst, std::size_t n) override;
  bool write(Plan& plan, uint64_t offset, const uint8_t* src, std::size_t n) override;
  void refuse(const Sense& s) override;
  void reset() override;
  bool lost() const override { return lost_; }
  // Why the unit was lost, one line without credential.
  const std::string& failure() const { return failure_; }

  uint32_t block() const { return block_; }
  // Where the line about a lost link goes (standard error; nullptr: nowhere).
  void report_to(std::FILE* out) { report_ = out; }

 private:
  Plan check(const Sense& s);
  bool send(const uint8_t* cdb, int cdb_length, LinkCommand::Dir dir, uint8_t* data,
            std::size_t length, LinkReply& reply);
  void keep_sense(const LinkReply& reply);
  void lose(const std::string& why);
  std::string unknown_outcome(const uint8_t* cdb) const;
  void refuse_unstated_capacity();
  void learn_block_length();
  void take_block_length(const uint8_t* capacity);
  void adjust_data_in(const uint8_t* cdb, uint8_t* data, std::size_t n) const;

  std::unique_ptr<ScsiLink> link_;
  std::string label_;
  bool readonly_;
  bool unit_attention_on_reset_;
  bool sync_offered_;
  uint32_t block_ = 512;
  bool lost_ = false;
  std::string failure_;
  bool announce_ = false;  // a loss is told on standard error (after start-up)
  std::FILE* report_ = stderr;

  bool unit_attention_ = false;  // the local power-on condition
  std::vector<uint8_t> sense_;   // fixed-format sense kept for REQUEST SENSE

  // The command in progress.
  uint8_t cdb_[16] = {};
  int cdb_length_ = 0;
  std::vector<uint8_t> data_;  // data in received, or data out gathered
};

// A disk whose logical unit is the real one at `options.iscsi` (libiscsi
// URL). nullptr with one line in `error` (no credential in it) when it
// cannot be reached or the build has no iSCSI support.
std::unique_ptr<Target> make_iscsi_disk(const DiskOptions& options, int id, std::string& error);

}  // namespace sim::disk
