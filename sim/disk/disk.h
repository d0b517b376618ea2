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
//   after each bus reset and after each command the disk completes;
//   select-host:CMD only after each CMD it completes.
// - The phase-mismatch faults: short-msg-out and short-sdtr strike every
//   message out longer than one byte and every SDTR, whatever the command;
//   command-retry at the first byte of the command (RESTORE POINTERS, as a
//   target that saw a parity error in the command does, then the whole
//   command again); short-data halfway through the first block of the data
//   (half the data without blocks), after which a medium command ends in
//   CHECK CONDITION with a read or write error (the partial block is not
//   written). reselect-as-select disconnects once before the data and then
//   selects the controller, as another initiator would, instead of
//   reselecting it; the disconnected command is lost.
// - sync-reply=F/O answers every SDTR with exactly F and O.
// - Its SDTR reply is the agreement from then on, unless the initiator
//   refuses it as SCSI-2 has it: ATN raised before ACK of the reply's last
//   byte goes (the disk then asks for MESSAGE OUT) and MESSAGE REJECT as the
//   first message out. Then, as after a reset, the agreement is
//   asynchronous.
// - A unit that is lost (its connection failed) takes the disk off the bus
//   as `fault=drop` does, and later selections time out.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "sim/bus/scsi.h"
#include "sim/disk/commands.h"
#include "sim/disk/faults.h"
#include "sim/disk/image.h"
#include "sim/disk/logical_unit.h"
#include "sim/disk/options.h"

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
  void attention(bool atn, uint64_t now) override;

  LogicalUnit& unit() { return *unit_; }
  const DiskOptions& options() const { return options_; }
  bool connected() const { return connected_; }

  // The synchronous transfer the last SDTR exchange agreed; offset 0 is
  // asynchronous (also before any, after a refusal and after a reset).
  struct Agreement {
    uint8_t factor = 0;
    uint8_t offset = 0;
  };
  Agreement agreement() const { return agreed_; }

 private:
  enum class State : uint8_t {
    kIdle,  // not connected
    kMsgOut,
    kCommand,
    kMsgIn,   // sending `msg_in`, then `after_msg`
    kData,    // the command's data phase
    kJunkIn,  // DATA IN of zeros where it does not belong (faults)
    kStatus,
    kReserved,  // a reserved phase (fault)
    kStalled,   // no more handshakes (fault)
    kFree,      // releasing the bus at `ready_at`
  };
  enum class After : uint8_t {
    kProceed,     // on with the command from where it is
    kDone,        // command complete: free the bus
    kDisconnect,  // free the bus, come back later
    kAbort,       // free the bus and forget the command
    kStatus,      // to status (COMMAND COMPLETE came early)
  };
  enum class Fired : uint8_t { kNothing, kReset, kReselect, kSelectHost, kSelectInstead };

  // Message bytes in fixed storage: the messages of one connection step are
  // a few bytes; a reply that would not fit whole is not queued.
  struct Messages {
    static constexpr std::size_t kCapacity = 16;
    uint8_t bytes[kCapacity] = {};
    uint8_t head = 0, size = 0;

    bool empty() const { return head == size; }
    void push(std::initializer_list<uint8_t> message) {
      if (size + message.size() > kCapacity) return;
      for (uint8_t b : message) bytes[size++] = b;
    }
    uint8_t pop() { return bytes[head++]; }
  };

  // An extended message coming in: its first bytes (SDTR, the only one
  // understood, has five) and how many it has in all.
  struct MessageOut {
    uint8_t bytes[5] = {};
    std::size_t got = 0;   // bytes of the message so far
    std::size_t need = 0;  // bytes the message has after its length byte
  };

  // What the fault option does to this command, decided once when its
  // command block is in. Each strike is cleared as it happens.
  // The command from selection to its end (reset by assignment).
  struct Command {
    uint8_t cdb[16] = {};
    int cdb_length = 0;
    int cdb_got = 0;
    bool identified = false;
    bool may_disconnect = false;
    int lun = 0;
    bool planned = false;  // the command block is in and `plan` made
    Plan plan;
    FaultPlan faults;  // decided once the command block is in; each strike cleared as it happens
    uint64_t pos = 0;  // data bytes moved
    uint64_t busy_until = 0;  // the data or status is ready from then on
    bool data_done = false;   // the data phase ended early (host failure)
    bool retried = false;     // command-retry asked for the command again
    bool status_sent = false;
    std::size_t chunk_size = 0;  // bytes of the chunk storage in use
    uint64_t chunk_start = 0;    // transfer offset of the chunk's first byte
    std::size_t chunk_fill = 0;
    // Disconnections: `disconnects` points, the i-th before byte
    // span * i / disconnects blocks (span 0: all before any data).
    unsigned disconnects = 0;
    unsigned next_disconnect = 0;
    uint64_t disconnect_span = 0;
  };

  // One connection to the bus, from selection or reselection to bus free
  // (reset by assignment).
  struct Connection {
    State state = State::kIdle;
    uint64_t ready_at = 0;  // the next request is not before this
    bool atn = false;       // the initiator wants MESSAGE OUT
    Messages msg_in;
    bool awaiting_ack = false;
    After after_msg = After::kProceed;
    After after_free = After::kDone;
    MessageOut msg_out;
    Messages replies;  // to the message-out block, once ATN drops
    bool abort = false;
    bool device_reset = false;
    std::size_t junk_left = 0;
    After after_junk = After::kProceed;
    bool attention = false;     // ATN raised outside a transfer
    bool sdtr_replied = false;  // our SDTR reply went last: it may yet be refused
  };

  // What the target does while it is off the bus.
  struct OffBus {
    bool outstanding = false;  // a disconnected command waits for its reselection
    bool never_return = false;
    uint64_t reselect_at = 0;
    bool reset_due = false;
    uint64_t reset_at = 0;
    bool select_host_due = false;
    uint64_t select_host_at = 0;
    bool overlapped = false;  // selected again while a command was disconnected
    Fired fired = Fired::kNothing;
  };

  void clear_command();
  bool message_out_byte(uint8_t b);
  void end_message_out(uint64_t now);
  void command_complete(uint64_t now);
  FaultPlan plan_faults() const;
  void plan_disconnections();
  uint64_t disconnect_point(unsigned i) const;
  void proceed(uint64_t now);
  bool retries_command(uint8_t opcode) const;
  void end_data_early(uint64_t now);
  void send_messages(std::initializer_list<uint8_t> bytes, After then, uint64_t now);
  void to_free(uint64_t at, After why);
  bool unit_lost(uint64_t now);
  void use_chunk(std::size_t n);
  bool refill(uint64_t now);
  bool flush(uint64_t now);
  std::size_t data_room() const;
  std::size_t take_data_in(uint8_t* dst, std::size_t n, bool& bad_parity, uint64_t now);
  std::size_t take_data_out(const uint8_t* src, std::size_t n, uint64_t now);
  bool selects_host_after(FaultCommand c) const;

  DiskOptions options_;
  std::unique_ptr<LogicalUnit> unit_;
  bool connected_ = false;
  Command cmd_;
  Connection conn_;
  OffBus off_;
  Agreement agreed_;
  // Storage of the chunk: kept between commands up to kKeptChunkBytes, so
  // that a short command neither allocates nor clears it.
  std::vector<uint8_t> chunk_;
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
