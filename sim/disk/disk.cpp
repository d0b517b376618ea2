#include "sim/disk/disk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sim/scsi/messages.h"
#include "sim/text/text_format.h"

namespace sim::disk {

namespace {

using namespace scsi::msg;

// Bytes of DATA IN a faulty target sends where no data belongs.
constexpr std::size_t kJunkBytes = 8;
// Time from selecting the controller (as another initiator) to giving up.
constexpr uint64_t kInitiatorGiveUpNs = 1000;

}  // namespace

Disk::Disk(const DiskOptions& options, std::unique_ptr<LogicalUnit> unit)
    : options_(options), unit_(std::move(unit)) {
  // Tied to a command, select-host waits for that command; else it
  // strikes from power-on.
  off_.select_host_due =
      options.fault == Fault::kSelectHost && options.fault_command == FaultCommand::kAny;
}

void Disk::clear_command() {
  // Copied from states made once: assigning a fresh temporary would fill
  // the temporary and copy it, reading back bytes just stored, and filling
  // in place takes the processor's slow string fill.
  static const Command kFreshCommand{};
  static const Connection kFreshConnection{};
  cmd_ = kFreshCommand;
  conn_ = kFreshConnection;
  if (chunk_.size() > kKeptChunkBytes) {
    chunk_.clear();
    chunk_.shrink_to_fit();
  }
}

// What the configured fault does to the command just planned.
FaultPlan Disk::plan_faults() const {
  return plan_fault(options_.fault, options_.fault_command, cmd_.plan, cmd_.may_disconnect);
}

bool Disk::select(bool atn, uint64_t now) {
  if (connected_ || unit_->lost()) return false;
  // A new command while one is disconnected: both are lost (no queueing).
  bool overlapped = off_.outstanding;
  clear_command();
  off_.outstanding = false;
  off_.never_return = false;
  off_.overlapped = overlapped;
  connected_ = true;
  conn_.atn = atn;
  conn_.state = atn ? State::kMsgOut : State::kCommand;
  conn_.ready_at = now;
  return true;
}

// Whether select-host strikes after a command of kind `c` completes.
bool Disk::selects_host_after(FaultCommand c) const {
  return options_.fault == Fault::kSelectHost &&
         (options_.fault_command == FaultCommand::kAny || c == options_.fault_command);
}

Request Disk::next(uint64_t now) {
  uint64_t at = std::max(now, conn_.ready_at);
  auto phase = [at](Phase p) { return Request{Request::kPhase, p, at}; };
  if (!connected_) return Request{Request::kBusFree, Phase::kDataOut, at};
  switch (conn_.state) {
    case State::kMsgOut:
      return phase(Phase::kMessageOut);
    case State::kCommand:
      return phase(Phase::kCommand);
    case State::kMsgIn:
      return phase(Phase::kMessageIn);
    case State::kData:
      return phase(cmd_.plan.dir == Direction::kIn ? Phase::kDataIn : Phase::kDataOut);
    case State::kJunkIn:
      return phase(Phase::kDataIn);
    case State::kStatus:
      return phase(Phase::kStatus);
    case State::kReserved:
      return phase(Phase::kReserved4);
    case State::kStalled:
      return Request{Request::kStall, Phase::kDataOut, at};
    case State::kIdle:
    case State::kFree:
      break;
  }
  // Release the bus.
  connected_ = false;
  switch (conn_.after_free) {
    case After::kDisconnect:
      conn_ = Connection{};
      off_.outstanding = true;
      off_.never_return = cmd_.faults.hang;
      off_.reselect_at = std::max(at + kReselectDelayNs, cmd_.busy_until);
      break;
    case After::kDone:
      if (selects_host_after(cmd_.plan.command)) {
        off_.select_host_due = true;
        off_.select_host_at = at;
      }
      clear_command();
      break;
    default:
      clear_command();
      break;
  }
  return Request{Request::kBusFree, Phase::kDataOut, at};
}

void Disk::to_free(uint64_t at, After why) {
  conn_.state = State::kFree;
  conn_.ready_at = at;
  conn_.after_free = why;
}

void Disk::send_messages(std::initializer_list<uint8_t> bytes, After then, uint64_t now) {
  conn_.msg_in = Messages{};
  conn_.msg_in.push(bytes);
  conn_.after_msg = then;
  conn_.state = State::kMsgIn;
  conn_.ready_at = now;
}

std::size_t Disk::send(uint8_t* dst, std::size_t n, bool& bad_parity, uint64_t now) {
  bad_parity = false;
  if (!connected_ || n == 0) return 0;
  switch (conn_.state) {
    case State::kMsgIn:
      if (conn_.awaiting_ack || conn_.msg_in.empty()) return 0;
      dst[0] = conn_.msg_in.pop();
      conn_.awaiting_ack = true;
      return 1;
    case State::kStatus:
      dst[0] = cmd_.plan.status;
      // Asked for on a command without data in: the status byte carries it.
      bad_parity = cmd_.faults.parity;
      cmd_.faults.parity = false;
      cmd_.status_sent = true;
      if (cmd_.faults.status_phase) {
        conn_.state = State::kJunkIn;
        conn_.junk_left = kJunkBytes;
        conn_.after_junk = After::kDone;
      } else {
        send_messages({kCommandComplete}, After::kDone, now);
      }
      return 1;
    case State::kData:
      return cmd_.plan.dir == Direction::kIn ? take_data_in(dst, n, bad_parity, now) : 0;
    case State::kJunkIn: {
      std::size_t k = std::min(n, conn_.junk_left);
      std::memset(dst, 0, k);
      conn_.junk_left -= k;
      if (conn_.junk_left == 0) {
        if (conn_.after_junk == After::kDone)
          send_messages({kCommandComplete}, After::kDone, now);
        else
          proceed(now);
      }
      return k;
    }
    default:
      return 0;
  }
}

std::size_t Disk::receive(const uint8_t* src, std::size_t n, bool atn, uint64_t now) {
  if (!connected_ || n == 0) return 0;
  switch (conn_.state) {
    case State::kMsgOut:
      if (options_.fault == Fault::kShortMsgOut && n > 1) {
        // Only the first byte is taken; the target goes on as if ATN had gone.
        message_out_byte(src[0]);
        conn_.atn = false;
        conn_.msg_out = MessageOut{};
        conn_.replies = Messages{};
        end_message_out(now);
        return 1;
      }
      for (std::size_t i = 0; i < n; ++i) {
        // A message refused (or one that ends the connection) is answered
        // at once: the target asks for no more bytes while ATN stays up.
        if (message_out_byte(src[i]) && (i + 1 < n || atn)) {
          conn_.atn = true;
          end_message_out(now);
          return i + 1;
        }
      }
      conn_.atn = atn;
      if (!atn) end_message_out(now);
      return n;
    case State::kCommand: {
      if (cmd_.cdb_got == 0) cmd_.cdb_length = command_length(src[0]);
      if (cmd_.cdb_got == 0 && !cmd_.retried && retries_command(src[0])) {
        cmd_.retried = true;
        send_messages({kRestorePointers}, After::kProceed, now);
        return 1;  // proceed() asks for the whole command again
      }
      std::size_t k = std::min<std::size_t>(n, std::size_t(cmd_.cdb_length - cmd_.cdb_got));
      std::memcpy(cmd_.cdb + cmd_.cdb_got, src, k);
      cmd_.cdb_got += int(k);
      conn_.atn = atn;
      if (cmd_.cdb_got == cmd_.cdb_length) command_complete(now);
      return k;
    }
    case State::kData:
      if (cmd_.plan.dir != Direction::kOut) return 0;
      conn_.atn = atn;
      return take_data_out(src, n, now);
    default:
      return 0;
  }
}

void Disk::ack_released(uint64_t now) {
  if (!connected_ || !conn_.awaiting_ack) return;
  conn_.awaiting_ack = false;
  if (!conn_.msg_in.empty()) return;  // the next byte of the message
  if (conn_.attention && conn_.after_msg == After::kProceed) {
    // ATN came with the message's last byte: the initiator has a message
    // for us (a refusal of our SDTR reply, say) before the command goes on.
    conn_.attention = false;
    conn_.state = State::kMsgOut;
    conn_.ready_at = now;
    return;
  }
  conn_.sdtr_replied = false;  // not refused: the agreement stands
  switch (conn_.after_msg) {
    case After::kProceed:
      proceed(now);
      break;
    case After::kStatus:
      conn_.state = State::kStatus;
      conn_.ready_at = std::max(now, cmd_.busy_until);
      break;
    default:
      to_free(now, conn_.after_msg);
      break;
  }
}

// Message out, one byte at a time: IDENTIFY, SDTR, ABORT, BUS DEVICE RESET,
// NO OPERATION and MESSAGE REJECT are understood; anything else is rejected
// as soon as it is known to be something else (an extended message at its
// code byte). True when the target answers at once: a rejection, ABORT or
// BUS DEVICE RESET.
bool Disk::message_out_byte(uint8_t b) {
  Messages& replies = conn_.replies;
  MessageOut& m = conn_.msg_out;
  // Only the first message out after our SDTR reply can refuse it.
  const bool refusing_sdtr = conn_.sdtr_replied && m.got == 0 && b == kMessageReject;
  conn_.sdtr_replied = false;
  if (refusing_sdtr) {
    agreed_ = Agreement{};
    return false;
  }
  auto reject = [&replies, &m] {
    m = MessageOut{};
    if (replies.size < 8) replies.push({kMessageReject});
    return true;
  };
  if (m.got == 0) {
    if (b & kIdentify) {
      if (cmd_.identified || (b & 0x20)) return reject();  // no target routines
      cmd_.identified = true;
      cmd_.may_disconnect = b & kIdentifyDisconnect;
      cmd_.lun = b & 0x07;
      return false;
    }
    if (b == kExtendedMessage || (b >= kFirstTwoByte && b <= kLastTwoByte)) {
      m.bytes[m.got++] = b;
      m.need = 1;  // the length byte, or the second byte
      return false;
    }
    switch (b) {
      case kAbort:
        conn_.abort = true;
        return true;
      case kBusDeviceReset:
        conn_.device_reset = true;
        return true;
      case kNoOperation:
      case kMessageReject:  // the initiator refuses our last message: nothing to undo
        return false;
      default:
        return reject();
    }
  }
  if (m.got < sizeof m.bytes) m.bytes[m.got] = b;
  ++m.got;
  if (m.bytes[0] != kExtendedMessage) return reject();  // a two-byte message: none supported
  if (m.got == 2) {
    m.need = b == 0 ? 256 : b;
    return false;
  }
  // Only SDTR (length 3) is understood: anything else is refused at its code.
  if (m.got == 3 && (m.need != 3 || b != kSdtr)) return reject();
  if (m.got < 2 + m.need) return false;
  const uint8_t factor = m.bytes[3], offset = m.bytes[4];
  m = MessageOut{};
  if (options_.fault == Fault::kExtLength) {
    replies.push({kExtendedMessage, uint8_t(2), kSdtr, factor});
  } else if (options_.fault == Fault::kShortSdtr) {
    replies.push({kExtendedMessage});  // and nothing more of it
  } else if (options_.sync == SyncMode::kFixed || options_.sync == SyncMode::kOffer) {
    // Our limits: never faster than our period, never a larger offset
    // (sync-reply= answers with its own whatever was asked).
    const bool fixed = options_.sync == SyncMode::kFixed;
    const uint8_t f = fixed ? options_.sync_factor : std::max(factor, options_.sync_factor);
    const uint8_t o = fixed ? options_.sync_offset : std::min(offset, options_.sync_offset);
    replies.push({kExtendedMessage, uint8_t(3), kSdtr, f, o});
    agreed_ = Agreement{f, o};
    conn_.sdtr_replied = true;
  } else {
    return reject();
  }
  return false;
}

void Disk::end_message_out(uint64_t now) {
  if (conn_.msg_out.got != 0 && conn_.replies.size < 8)
    conn_.replies.push({kMessageReject});  // cut short
  conn_.msg_out = MessageOut{};
  if (conn_.device_reset) {
    unit_->reset();
    agreed_ = Agreement{};
    return to_free(now, After::kAbort);
  }
  if (conn_.abort) return to_free(now, After::kAbort);
  if (conn_.replies.empty()) return proceed(now);
  conn_.msg_in = conn_.replies;
  conn_.replies = Messages{};
  conn_.after_msg = After::kProceed;
  conn_.state = State::kMsgIn;
  conn_.ready_at = now;
}

void Disk::command_complete(uint64_t now) {
  int lun = cmd_.identified ? cmd_.lun : cmd_.cdb[1] >> 5;
  if (off_.overlapped) {
    off_.overlapped = false;
    unit_->refuse(sense::overlapped_command());
    cmd_.plan = Plan{};
    cmd_.plan.status = kCheckCondition;
    cmd_.plan.busy_ns = kCommandNs;
  } else {
    cmd_.plan = unit_->execute(cmd_.cdb, lun);
  }
  cmd_.planned = true;
  cmd_.busy_until = now + cmd_.plan.busy_ns;
  cmd_.faults = plan_faults();
  if (cmd_.plan.medium && cmd_.plan.dir == Direction::kIn) refill(now);  // a failure ends in status
  if (unit_lost(now)) return;
  plan_disconnections();
  proceed(now);
}

// Where the target disconnects: with N disconnections per READ or WRITE,
// before block i * blocks / N for i = 0 .. N-1 (so the first comes before
// any data, as while seeking); FORMAT UNIT once while it formats; a command
// that is to hang or come back in the wrong phase once before its data.
void Disk::plan_disconnections() {
  const Plan& plan = cmd_.plan;
  cmd_.disconnects = 0;
  cmd_.next_disconnect = 0;
  cmd_.disconnect_span = 0;
  if (!cmd_.may_disconnect) return;
  if (plan.status == kGood) {
    if (plan.rw && options_.disconnect > 0) {
      cmd_.disconnects = options_.disconnect;
      cmd_.disconnect_span = plan.medium ? plan.length / plan.block : 0;
    } else if (plan.format) {
      cmd_.disconnects = 1;
    }
  }
  if (cmd_.disconnects == 0 &&
      (cmd_.faults.hang || cmd_.faults.reselect_phase || cmd_.faults.select_instead))
    cmd_.disconnects = 1;
}

uint64_t Disk::disconnect_point(unsigned i) const {
  return cmd_.disconnect_span * i / cmd_.disconnects * cmd_.plan.block;
}

// Whether command-retry strikes the command that begins with `opcode`.
bool Disk::retries_command(uint8_t opcode) const {
  if (options_.fault != Fault::kCommandRetry) return false;
  if (options_.fault_command == FaultCommand::kAny) return true;
  return fault_command(opcode) == options_.fault_command;
}

// short-data: the data phase ends here and the status follows. Of a medium
// transfer only whole blocks count; the command fails with a medium error.
void Disk::end_data_early(uint64_t now) {
  Plan& plan = cmd_.plan;
  cmd_.data_done = true;
  cmd_.chunk_fill = 0;  // the partial block of a write is not written
  if (plan.medium) {
    Sense s = plan.dir == Direction::kIn ? sense::read_error(uint32_t(plan.lba))
                                         : sense::write_error(uint32_t(plan.lba));
    unit_->refuse(s);
    plan.status = kCheckCondition;
  }
  conn_.state = State::kStatus;
  conn_.ready_at = std::max(conn_.ready_at, std::max(now, cmd_.busy_until));
}

// The target decides its next phase from how far the command has come.
void Disk::proceed(uint64_t now) {
  conn_.ready_at = std::max(conn_.ready_at, now);
  if (conn_.atn) {
    conn_.state = State::kMsgOut;
    return;
  }
  if (!cmd_.planned) {
    conn_.state = State::kCommand;
    return;
  }
  const Plan& plan = cmd_.plan;
  FaultPlan& faults = cmd_.faults;
  uint64_t len = cmd_.data_done ? cmd_.pos : plan.transfer_length();
  if (!cmd_.status_sent && cmd_.next_disconnect < cmd_.disconnects &&
      disconnect_point(cmd_.next_disconnect) == cmd_.pos) {
    ++cmd_.next_disconnect;
    if (plan.dir == Direction::kOut && !flush(now)) return;  // status, or lost
    if (plan.dir != Direction::kNone)
      send_messages({kSaveDataPointer, kDisconnect}, After::kDisconnect, now);
    else
      send_messages({kDisconnect}, After::kDisconnect, now);
    return;
  }
  if (!cmd_.status_sent && faults.reserved_phase && cmd_.pos == 0) {
    faults.reserved_phase = false;
    conn_.state = State::kReserved;
    return;
  }
  if (!cmd_.status_sent && faults.mid != Fault::kNone && cmd_.pos == faults.at) {
    Fault mid = faults.mid;
    faults.mid = Fault::kNone;
    switch (mid) {
      case Fault::kDrop:
        return to_free(now, After::kAbort);
      case Fault::kStall:
        conn_.state = State::kStalled;
        return;
      case Fault::kShortData:
        return end_data_early(now);
      default: {
        // RST goes out as the target lets go of the bus.
        off_.reset_due = true;
        off_.reset_at = std::max(now, cmd_.busy_until);
        return to_free(off_.reset_at, After::kAbort);
      }
    }
  }
  if (cmd_.pos < len) {
    conn_.state = State::kData;
    conn_.ready_at = std::max(conn_.ready_at, cmd_.busy_until);
    return;
  }
  if (faults.early_complete) {
    faults.early_complete = false;
    return send_messages({kCommandComplete}, After::kStatus, now);
  }
  conn_.state = State::kStatus;
  conn_.ready_at = std::max(conn_.ready_at, cmd_.busy_until);
}

// How far the data phase may run before the target has something else to do.
std::size_t Disk::data_room() const {
  uint64_t pos = cmd_.pos;
  uint64_t end = cmd_.data_done ? pos : cmd_.plan.transfer_length();
  if (cmd_.next_disconnect < cmd_.disconnects)
    end = std::min(end, disconnect_point(cmd_.next_disconnect));
  if (cmd_.faults.mid != Fault::kNone && cmd_.faults.at >= pos) end = std::min(end, cmd_.faults.at);
  return end > pos ? std::size_t(std::min<uint64_t>(end - pos, SIZE_MAX)) : 0;
}

// The chunk holds `n` bytes for this command; the storage only grows.
void Disk::use_chunk(std::size_t n) {
  if (chunk_.size() < n) chunk_.resize(n);
  cmd_.chunk_size = n;
}

// A lost unit ends the connection at once, without a message.
bool Disk::unit_lost(uint64_t now) {
  if (!unit_->lost()) return false;
  to_free(now, After::kAbort);
  return true;
}

bool Disk::refill(uint64_t now) {
  (void)now;
  Plan& plan = cmd_.plan;
  uint64_t left = plan.length - cmd_.pos;
  std::size_t n = std::size_t(std::min<uint64_t>(left, kChunkBytes / plan.block * plan.block));
  if (n == 0) n = std::size_t(std::min<uint64_t>(left, kChunkBytes));
  use_chunk(n);
  cmd_.chunk_start = cmd_.pos;
  cmd_.chunk_fill = 0;
  if (!unit_->read(plan, cmd_.pos, chunk_.data(), n)) {
    cmd_.data_done = true;  // CHECK CONDITION, medium error
    return false;
  }
  cmd_.chunk_fill = n;
  return true;
}

bool Disk::flush(uint64_t now) {
  if (cmd_.chunk_fill == 0) return true;
  bool ok = unit_->write(cmd_.plan, cmd_.chunk_start, chunk_.data(), cmd_.chunk_fill);
  cmd_.chunk_start += cmd_.chunk_fill;
  cmd_.chunk_fill = 0;
  if (!ok && !unit_lost(now)) {
    cmd_.data_done = true;
    conn_.state = State::kStatus;
  }
  return ok;
}

std::size_t Disk::take_data_in(uint8_t* dst, std::size_t n, bool& bad_parity, uint64_t now) {
  const Plan& plan = cmd_.plan;
  const std::size_t room = data_room();
  std::size_t k = std::min(n, room);
  if (plan.medium)
    k = std::min<std::size_t>(k, std::size_t(cmd_.chunk_start + cmd_.chunk_fill - cmd_.pos));
  if (k > 0) {
    const uint8_t* from =
        plan.medium ? chunk_.data() + (cmd_.pos - cmd_.chunk_start) : plan.data.data() + cmd_.pos;
    std::memcpy(dst, from, k);
    bad_parity = cmd_.faults.parity;
    cmd_.faults.parity = false;
    cmd_.pos += k;
  }
  // The next host read happens as soon as the chunk is used up, so that a
  // failure ends the data phase before another byte is asked for.
  bool refilled = false;
  if (plan.medium && !cmd_.data_done && cmd_.pos == cmd_.chunk_start + cmd_.chunk_fill &&
      cmd_.pos < plan.length) {
    refill(now);
    refilled = true;
  }
  if (unit_lost(now)) return k;
  // The room left is the room less what moved, unless the refill changed it.
  if ((refilled ? data_room() : room - k) == 0) proceed(now);
  return k;
}

std::size_t Disk::take_data_out(const uint8_t* src, std::size_t n, uint64_t now) {
  const Plan& plan = cmd_.plan;
  std::size_t room = data_room();
  if (cmd_.chunk_size == 0) {
    std::size_t size =
        std::size_t(std::min<uint64_t>(plan.length, kChunkBytes / plan.block * plan.block));
    if (size == 0) size = std::size_t(std::min<uint64_t>(plan.length, kChunkBytes));
    use_chunk(size);
    cmd_.chunk_start = cmd_.pos;
    cmd_.chunk_fill = 0;
  }
  std::size_t k = std::min({n, room, cmd_.chunk_size - cmd_.chunk_fill});
  std::memcpy(chunk_.data() + cmd_.chunk_fill, src, k);
  cmd_.chunk_fill += k;
  cmd_.pos += k;
  // Each WRITE is in the file before its status goes out; short-data's cut
  // leaves a partial block, which is never written.
  bool cut = cmd_.faults.mid == Fault::kShortData && cmd_.pos == cmd_.faults.at;
  if (!cut && (cmd_.chunk_fill == cmd_.chunk_size || data_room() == 0)) {
    if (!flush(now)) return k;
  }
  if (data_room() == 0) proceed(now);
  return k;
}

Action Disk::pending(uint64_t now) {
  off_.fired = Fired::kNothing;
  if (connected_) return Action{};
  if (off_.reset_due) {
    off_.fired = Fired::kReset;
    return Action{Action::kBusReset, std::max(now, off_.reset_at)};
  }
  if (off_.outstanding) {
    if (off_.never_return) return Action{};
    if (cmd_.faults.select_instead) {
      off_.fired = Fired::kSelectInstead;
      return Action{Action::kSelectHost, std::max(now, off_.reselect_at)};
    }
    off_.fired = Fired::kReselect;
    return Action{Action::kReselect, std::max(now, off_.reselect_at)};
  }
  if (off_.select_host_due) {
    off_.fired = Fired::kSelectHost;
    return Action{Action::kSelectHost, std::max(now, off_.select_host_at)};
  }
  return Action{};
}

void Disk::action_done(bool ok, uint64_t now) {
  Fired fired = off_.fired;
  off_.fired = Fired::kNothing;
  // An action the target no longer plans (the bus asked a while ago) is ignored.
  if (connected_ || (fired == Fired::kReset && !off_.reset_due) ||
      ((fired == Fired::kReselect || fired == Fired::kSelectInstead) &&
       (!off_.outstanding || off_.never_return)) ||
      (fired == Fired::kSelectHost && !off_.select_host_due))
    return;
  switch (fired) {
    case Fired::kReset:
      if (!ok) {
        off_.reset_at = now + kRetryNs;
        return;
      }
      bus_reset(now);
      return;
    case Fired::kReselect:
      if (!ok) {
        off_.reselect_at = now + kRetryNs;
        return;
      }
      connected_ = true;
      off_.outstanding = false;
      conn_ = Connection{};
      conn_.ready_at = now;
      if (cmd_.faults.reselect_phase) {
        if (cmd_.plan.dir == Direction::kIn && cmd_.pos < cmd_.plan.transfer_length() &&
            !cmd_.data_done) {
          conn_.state = State::kData;
        } else {
          conn_.state = State::kJunkIn;
          conn_.junk_left = kJunkBytes;
          conn_.after_junk = After::kProceed;
        }
        return;
      }
      send_messages({uint8_t(kIdentify | cmd_.lun)}, After::kProceed, now);
      return;
    case Fired::kSelectHost:
      if (!ok) {
        off_.select_host_at = now + kRetryNs;
        return;
      }
      // Connected to the controller as an initiator with nothing to say:
      // give up the bus again at once.
      off_.select_host_due = false;
      connected_ = true;
      to_free(now + kInitiatorGiveUpNs, After::kAbort);
      return;
    case Fired::kSelectInstead:
      if (!ok) {
        off_.reselect_at = now + kRetryNs;
        return;
      }
      // As with select-host, and the disconnected command is gone.
      off_.outstanding = false;
      clear_command();
      connected_ = true;
      to_free(now + kInitiatorGiveUpNs, After::kAbort);
      return;
    case Fired::kNothing:
      return;
  }
}

void Disk::bus_reset(uint64_t now) {
  clear_command();
  connected_ = false;
  off_ = OffBus{};
  agreed_ = Agreement{};
  unit_->reset();
  if (options_.fault == Fault::kSelectHost && options_.fault_command == FaultCommand::kAny) {
    off_.select_host_due = true;
    off_.select_host_at = now;
  }
}

void Disk::attention(bool atn, uint64_t now) {
  (void)now;
  if (connected_) conn_.attention = atn;
}

void Disk::abandon(uint64_t now) {
  (void)now;
  if (!connected_) return;
  clear_command();
  connected_ = false;
}

Image* image_of(Disk& disk) {
  auto* unit = dynamic_cast<ImageUnit*>(&disk.unit());
  return unit != nullptr ? unit->image.get() : nullptr;
}

std::unique_ptr<Disk> make_disk(const DiskOptions& options, std::unique_ptr<Image> image,
                                std::string& error) {
  if (!image) {
    error = "no image";
    return nullptr;
  }
  if (image->size() < options.block) {
    error = "image " + options.image + " is smaller than one block of " +
            std::to_string(options.block) + " bytes";
    return nullptr;
  }
  if (image->size() / options.block > (1ull << 32)) {
    error = "image " + options.image + " holds more blocks than a 32-bit block address reaches";
    return nullptr;
  }
  return std::make_unique<Disk>(options, std::make_unique<ImageUnit>(options, std::move(image)));
}

std::unique_ptr<Target> make_disk(const DiskOptions& options, std::string& error) {
  std::unique_ptr<Image> image;
  if (options.image.empty()) {
    image = std::make_unique<SparseImage>(options.size, !options.readonly,
                                          SparseImage::page_for_block(options.block));
  } else {
    image = open_file_image({options.image, options.size, options.readonly}, error);
    if (!image) return nullptr;
    if (image->size() % options.block != 0 && image->size() >= options.block)
      std::fprintf(stderr,
                   "warning: image %s: %llu bytes is not a whole number of %u-byte blocks; "
                   "using %llu blocks\n",
                   printable(options.image).c_str(), static_cast<unsigned long long>(image->size()),
                   options.block, static_cast<unsigned long long>(image->size() / options.block));
  }
  return make_disk(options, std::move(image), error);
}

}  // namespace sim::disk
