// A SCSI-2 direct-access disk as a target on the simulated bus: the bus
// side of it. It follows the bus's requests only: selection, messages,
// command, data, status, disconnection and reselection, and it plays the
// target's faults. The commands themselves are its logical unit's
// (logical_unit.h). It knows nothing of the controller.
//
// How it behaves where SCSI-2 leaves a choice:
// - Message out: IDENTIFY, SDTR, ABORT, BUS DEVICE RESET, NO OPERATION and
//   MESSAGE REJECT are understood; anything else gets a MESSAGE REJECT once
//   ATN drops. SDTR is answered with the slower period and the smaller offset
//   of the request and the disk's limits, or rejected when not offered.
// - With disconnect privilege, `disconnect=N` disconnects a READ or WRITE
//   before block i * blocks / N for i = 0 .. N-1, each time with SAVE DATA
//   POINTER and DISCONNECT, and reselects at least kReselectDelayNs later
//   with IDENTIFY, going on where the data stopped. FORMAT UNIT disconnects
//   (DISCONNECT only: no data) and reselects when formatting is done.
// - Selected again while a command is disconnected: both commands are lost;
//   the new one ends in CHECK CONDITION, ABORTED COMMAND, overlapped
//   commands (4Eh), which is also how a `hang` target is met again.
// - Faults strike once per command they apply to: drop, stall and reset in
//   the middle of the data (after the command when there is none), parity on
//   the first data-in byte (on the status byte when asked for a command
//   without data in), reserved-phase right after the command. ext-length
//   answers every SDTR. select-host selects the controller at power-on,
//   after each bus reset and after each command the disk completes.
// - A unit that is lost (its connection failed) takes the disk off the bus
//   as `fault=drop` does, and later selections time out.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "sim/disk/commands.h"
#include "sim/disk/image.h"
#include "sim/disk/logical_unit.h"
#include "sim/disk/options.h"
#include "sim/scsi.h"

namespace sim::disk {

// Times of the target's own actions, in virtual ns.
constexpr uint64_t kReselectDelayNs = 2'000'000;    // a disconnected command comes back no sooner
constexpr uint64_t kRetryNs = 50'000;               // an arbitration lost is tried again after this
constexpr std::size_t kChunkBytes = 1u << 20;       // medium data moved per host call at most
constexpr std::size_t kKeptChunkBytes = 64u << 10;  // chunk storage kept between commands

class Disk : public Target {
 public:
  // The bus side per `options`, carrying out its commands on `unit`.
  Disk(const DiskOptions& options, std::unique_ptr<LogicalUnit> unit);
  Disk(const Disk&) = delete;
  Disk& operator=(const Disk&) = delete;

  bool select(bool atn, uint64_t now) override;
  Request next(uint64_t now) override;
  std::size_t send(uint8_t* dst, std::size_t n, bool& bad_parity, uint64_t now) override;
  std::size_t receive(const uint8_t* src, std::size_t n, bool atn, uint64_t now) override;
  void ack_released(uint64_t now) override;
  Action pending(uint64_t now) override;
  void action_done(bool ok, uint64_t now) override;
  void bus_reset(uint64_t now) override;
  void abandon(uint64_t now) override;
  void transfer_setting(uint8_t sync_xfer, uint64_t now) override;

  LogicalUnit& unit() { return *unit_; }
  const DiskOptions& options() const { return options_; }
  bool connected() const { return connected_; }

 private:
  enum class State : uint8_t {
    kIdle,  // not connected
    kMsgOut,
    kCommand,
    kMsgIn,   // sending `msg_in_`, then `after_msg_`
    kData,    // the command's data phase
    kJunkIn,  // DATA IN of zeros where it does not belong (faults)
    kStatus,
    kReserved,  // a reserved phase (fault)
    kStalled,   // no more handshakes (fault)
    kFree,      // releasing the bus at `ready_at_`
  };
  enum class After : uint8_t {
    kProceed,     // on with the command from where it is
    kDone,        // command complete: free the bus
    kDisconnect,  // free the bus, come back later
    kAbort,       // free the bus and forget the command
    kStatus,      // to status (COMMAND COMPLETE came early)
  };
  enum class Fired : uint8_t { kNothing, kReset, kReselect, kSelectHost };

  void clear_command();
  void message_out_byte(uint8_t b);
  void end_message_out(uint64_t now);
  void command_complete(uint64_t now);
  void plan_disconnections();
  void proceed(uint64_t now);
  void send_messages(std::initializer_list<uint8_t> bytes, After then, uint64_t now);
  void to_free(uint64_t at, After why);
  void finish_data(uint64_t now);
  bool unit_lost(uint64_t now);
  bool fault_here() const;
  bool fault_on(Fault f) const { return fault_here() && options_.fault == f; }
  void use_chunk(std::size_t n);
  bool refill(uint64_t now);
  bool flush(uint64_t now);
  std::size_t data_room() const;
  std::size_t take_data_in(uint8_t* dst, std::size_t n, bool& bad_parity, uint64_t now);
  std::size_t take_data_out(const uint8_t* src, std::size_t n, uint64_t now);

  DiskOptions options_;
  std::unique_ptr<LogicalUnit> unit_;

  // Connection.
  bool connected_ = false;
  State state_ = State::kIdle;
  uint64_t ready_at_ = 0;  // the next request is not before this
  bool atn_ = false;       // the initiator wants MESSAGE OUT
  bool identified_ = false;
  bool may_disconnect_ = false;
  int lun_ = 0;
  std::deque<uint8_t> msg_in_;
  bool awaiting_ack_ = false;
  After after_msg_ = After::kProceed;
  After after_free_ = After::kDone;
  uint8_t sync_xfer_ = 0;

  // Message out being parsed.
  std::vector<uint8_t> msg_out_;
  std::size_t msg_out_need_ = 0;  // bytes the message being parsed still needs
  std::vector<uint8_t> replies_;

  // The command.
  uint8_t cdb_[16] = {};
  int cdb_length_ = 0;
  int cdb_got_ = 0;
  bool planned_ = false;
  Plan plan_;
  bool overlapped_ = false;  // selected again while a command was disconnected
  uint64_t pos_ = 0;         // data bytes moved
  // Storage of the chunk: kept between commands up to kKeptChunkBytes, so
  // that a short command neither allocates nor clears it.
  std::vector<uint8_t> chunk_;
  std::size_t chunk_size_ = 0;  // bytes of chunk_ in use by this command
  uint64_t chunk_start_ = 0;    // transfer offset of chunk_[0]
  std::size_t chunk_fill_ = 0;
  std::vector<uint64_t> disconnect_at_;  // data offsets, ascending
  std::size_t next_disconnect_ = 0;
  uint64_t fault_at_ = 0;  // data offset where drop, stall and reset strike
  bool fault_fired_ = false;
  bool parity_done_ = false;
  bool data_done_ = false;   // the data phase ended early (host failure)
  uint64_t busy_until_ = 0;  // the data or status is ready from then on
  bool abort_ = false;
  bool device_reset_ = false;
  bool status_sent_ = false;
  bool early_done_ = false;
  std::size_t junk_left_ = 0;
  After after_junk_ = After::kProceed;

  // What the target does while it is off the bus.
  bool outstanding_ = false;  // a disconnected command waits for its reselection
  bool never_return_ = false;
  uint64_t reselect_at_ = 0;
  bool reset_due_ = false;
  uint64_t reset_at_ = 0;
  bool select_host_due_ = false;
  uint64_t select_host_at_ = 0;
  Fired fired_ = Fired::kNothing;
};

// The image under a disk's image unit (tests, benchmarks); nullptr when the
// disk has another kind of unit.
Image* image_of(Disk& disk);

// A disk on the image that `options` name: opened, or created sparse, and
// locked. nullptr with one line naming the image in `error` on failure. A
// size that is not a whole number of blocks is rounded down with a warning
// on standard error. An empty `image` puts the disk on memory.
std::unique_ptr<Target> make_disk(const DiskOptions& options, std::string& error);

// A disk on an image the caller made (tests: memory, injected failures).
std::unique_ptr<Disk> make_disk(const DiskOptions& options, std::unique_ptr<Image> image,
                                std::string& error);

}  // namespace sim::disk
