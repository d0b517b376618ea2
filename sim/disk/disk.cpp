#include "sim/disk/disk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sim::disk {

namespace {

// Messages.
constexpr uint8_t kCommandComplete = 0x00;
constexpr uint8_t kExtendedMessage = 0x01;
constexpr uint8_t kSaveDataPointer = 0x02;
constexpr uint8_t kDisconnect = 0x04;
constexpr uint8_t kAbort = 0x06;
constexpr uint8_t kMessageReject = 0x07;
constexpr uint8_t kNoOperation = 0x08;
constexpr uint8_t kBusDeviceReset = 0x0C;
constexpr uint8_t kIdentify = 0x80;
constexpr uint8_t kSdtr = 0x01;

// Bytes of DATA IN a faulty target sends where no data belongs.
constexpr std::size_t kJunkBytes = 8;
// Time from selecting the controller (as another initiator) to giving up.
constexpr uint64_t kInitiatorGiveUpNs = 1000;

}  // namespace

Disk::Disk(const DiskOptions& options, std::unique_ptr<LogicalUnit> unit)
    : options_(options), unit_(std::move(unit)) {
  select_host_due_ = options.fault == Fault::kSelectHost;
}

void Disk::clear_command() {
  cdb_length_ = 0;
  cdb_got_ = 0;
  planned_ = false;
  plan_ = Plan{};
  pos_ = 0;
  chunk_size_ = 0;
  if (chunk_.size() > kKeptChunkBytes) {
    chunk_.clear();
    chunk_.shrink_to_fit();
  }
  chunk_start_ = 0;
  chunk_fill_ = 0;
  disconnect_at_.clear();
  next_disconnect_ = 0;
  fault_at_ = 0;
  fault_fired_ = false;
  parity_done_ = false;
  data_done_ = false;
  status_sent_ = false;
  early_done_ = false;
  junk_left_ = 0;
  busy_until_ = 0;
  msg_in_.clear();
  awaiting_ack_ = false;
  msg_out_.clear();
  replies_.clear();
  abort_ = false;
  device_reset_ = false;
}

// Whether the configured fault strikes the command in progress.
bool Disk::fault_here() const {
  if (options_.fault == Fault::kNone || !planned_) return false;
  if (options_.fault_command != FaultCommand::kAny) return plan_.command == options_.fault_command;
  switch (options_.fault) {
    case Fault::kParity:
      return plan_.dir == Direction::kIn;
    case Fault::kStall:
      return plan_.dir != Direction::kNone;
    case Fault::kReselectPhase:
    case Fault::kHang:
      return may_disconnect_;
    case Fault::kExtLength:
    case Fault::kSelectHost:
      return false;  // not tied to a command
    default:
      return true;
  }
}

bool Disk::select(bool atn, uint64_t now) {
  if (connected_ || unit_->lost()) return false;
  // A new command while one is disconnected: both are lost (no queueing).
  bool overlapped = outstanding_;
  clear_command();
  outstanding_ = false;
  never_return_ = false;
  overlapped_ = overlapped;
  connected_ = true;
  identified_ = false;
  may_disconnect_ = false;
  lun_ = 0;
  atn_ = atn;
  state_ = atn ? State::kMsgOut : State::kCommand;
  ready_at_ = now;
  return true;
}

Request Disk::next(uint64_t now) {
  uint64_t at = std::max(now, ready_at_);
  auto phase = [at](Phase p) { return Request{Request::kPhase, p, at}; };
  if (!connected_) return Request{Request::kBusFree, Phase::kDataOut, at};
  switch (state_) {
    case State::kMsgOut:
      return phase(Phase::kMessageOut);
    case State::kCommand:
      return phase(Phase::kCommand);
    case State::kMsgIn:
      return phase(Phase::kMessageIn);
    case State::kData:
      return phase(plan_.dir == Direction::kIn ? Phase::kDataIn : Phase::kDataOut);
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
  state_ = State::kIdle;
  switch (after_free_) {
    case After::kDisconnect:
      outstanding_ = true;
      never_return_ = fault_on(Fault::kHang);
      reselect_at_ = std::max(at + kReselectDelayNs, busy_until_);
      break;
    case After::kDone:
      if (options_.fault == Fault::kSelectHost && (options_.fault_command == FaultCommand::kAny ||
                                                   plan_.command == options_.fault_command)) {
        select_host_due_ = true;
        select_host_at_ = at;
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
  state_ = State::kFree;
  ready_at_ = at;
  after_free_ = why;
}

void Disk::send_messages(std::initializer_list<uint8_t> bytes, After then, uint64_t now) {
  msg_in_.assign(bytes.begin(), bytes.end());
  after_msg_ = then;
  state_ = State::kMsgIn;
  ready_at_ = now;
}

std::size_t Disk::send(uint8_t* dst, std::size_t n, bool& bad_parity, uint64_t now) {
  bad_parity = false;
  if (!connected_ || n == 0) return 0;
  switch (state_) {
    case State::kMsgIn:
      if (awaiting_ack_ || msg_in_.empty()) return 0;
      dst[0] = msg_in_.front();
      msg_in_.pop_front();
      awaiting_ack_ = true;
      return 1;
    case State::kStatus:
      dst[0] = plan_.status;
      // Asked for on a command without data in: the status byte carries it.
      bad_parity = fault_on(Fault::kParity) && !parity_done_;
      parity_done_ = true;
      status_sent_ = true;
      if (fault_on(Fault::kStatusPhase)) {
        state_ = State::kJunkIn;
        junk_left_ = kJunkBytes;
        after_junk_ = After::kDone;
      } else {
        send_messages({kCommandComplete}, After::kDone, now);
      }
      return 1;
    case State::kData:
      return plan_.dir == Direction::kIn ? take_data_in(dst, n, bad_parity, now) : 0;
    case State::kJunkIn: {
      std::size_t k = std::min(n, junk_left_);
      std::memset(dst, 0, k);
      junk_left_ -= k;
      if (junk_left_ == 0) {
        if (after_junk_ == After::kDone)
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
  switch (state_) {
    case State::kMsgOut:
      for (std::size_t i = 0; i < n; ++i) message_out_byte(src[i]);
      atn_ = atn;
      if (!atn) end_message_out(now);
      return n;
    case State::kCommand: {
      if (cdb_got_ == 0) cdb_length_ = command_length(src[0]);
      std::size_t k = std::min<std::size_t>(n, std::size_t(cdb_length_ - cdb_got_));
      std::memcpy(cdb_ + cdb_got_, src, k);
      cdb_got_ += int(k);
      atn_ = atn;
      if (cdb_got_ == cdb_length_) command_complete(now);
      return k;
    }
    case State::kData:
      if (plan_.dir != Direction::kOut) return 0;
      atn_ = atn;
      return take_data_out(src, n, now);
    default:
      return 0;
  }
}

void Disk::ack_released(uint64_t now) {
  if (!connected_ || !awaiting_ack_) return;
  awaiting_ack_ = false;
  if (!msg_in_.empty()) return;  // the next byte of the message
  switch (after_msg_) {
    case After::kProceed:
      proceed(now);
      break;
    case After::kStatus:
      state_ = State::kStatus;
      ready_at_ = std::max(now, busy_until_);
      break;
    default:
      to_free(now, after_msg_);
      break;
  }
}

// Message out, one byte at a time: IDENTIFY, SDTR, ABORT, BUS DEVICE RESET,
// NO OPERATION and MESSAGE REJECT are understood; anything else is rejected.
void Disk::message_out_byte(uint8_t b) {
  auto reject = [this] {
    if (replies_.size() < 8) replies_.push_back(kMessageReject);
  };
  if (msg_out_.empty()) {
    if (b & kIdentify) {
      if (identified_ || (b & 0x20)) return reject();  // no target routines
      identified_ = true;
      may_disconnect_ = b & 0x40;
      lun_ = b & 0x07;
      return;
    }
    if (b == kExtendedMessage || (b >= 0x20 && b <= 0x2F)) {
      msg_out_.push_back(b);
      msg_out_need_ = 1;  // the length byte, or the second byte
      return;
    }
    switch (b) {
      case kAbort:
        abort_ = true;
        return;
      case kBusDeviceReset:
        device_reset_ = true;
        return;
      case kNoOperation:
      case kMessageReject:  // the initiator refuses our last message: nothing to undo
        return;
      default:
        return reject();
    }
  }
  msg_out_.push_back(b);
  if (msg_out_[0] != kExtendedMessage) {  // a two-byte message: none supported
    msg_out_.clear();
    return reject();
  }
  if (msg_out_.size() == 2) {
    msg_out_need_ = b == 0 ? 256 : b;
    return;
  }
  if (msg_out_.size() < 2 + msg_out_need_) return;
  bool sdtr = msg_out_need_ == 3 && msg_out_[2] == kSdtr;
  uint8_t factor = sdtr ? msg_out_[3] : 0, offset = sdtr ? msg_out_[4] : 0;
  msg_out_.clear();
  if (!sdtr) return reject();
  if (options_.fault == Fault::kExtLength) {
    for (uint8_t r : {kExtendedMessage, uint8_t(2), kSdtr, factor}) replies_.push_back(r);
  } else if (options_.sync == SyncMode::kOffer) {
    // Our limits: never faster than our period, never a larger offset.
    uint8_t f = std::max(factor, options_.sync_factor);
    uint8_t o = std::min(offset, options_.sync_offset);
    for (uint8_t r : {kExtendedMessage, uint8_t(3), kSdtr, f, o}) replies_.push_back(r);
  } else {
    reject();
  }
}

void Disk::end_message_out(uint64_t now) {
  if (!msg_out_.empty() && replies_.size() < 8) replies_.push_back(kMessageReject);  // cut short
  msg_out_.clear();
  if (device_reset_) {
    unit_->reset();
    sync_xfer_ = 0;
    return to_free(now, After::kAbort);
  }
  if (abort_) return to_free(now, After::kAbort);
  if (replies_.empty()) return proceed(now);
  msg_in_.assign(replies_.begin(), replies_.end());
  replies_.clear();
  after_msg_ = After::kProceed;
  state_ = State::kMsgIn;
  ready_at_ = now;
}

void Disk::command_complete(uint64_t now) {
  int lun = identified_ ? lun_ : cdb_[1] >> 5;
  if (overlapped_) {
    overlapped_ = false;
    unit_->refuse(sense::overlapped_command());
    plan_ = Plan{};
    plan_.status = kCheckCondition;
    plan_.busy_ns = kCommandNs;
  } else {
    plan_ = unit_->execute(cdb_, lun);
  }
  planned_ = true;
  busy_until_ = now + plan_.busy_ns;
  if (plan_.medium && plan_.dir == Direction::kIn) refill(now);  // a failure ends in status
  if (unit_lost(now)) return;
  uint64_t len = plan_.transfer_length();
  if (plan_.medium && len / plan_.block >= 2)
    fault_at_ = len / plan_.block / 2 * plan_.block;
  else
    fault_at_ = len / 2;
  plan_disconnections();
  proceed(now);
}

// Where the target disconnects: with N disconnections per READ or WRITE,
// before block i * blocks / N for i = 0 .. N-1 (so the first comes before
// any data, as while seeking); FORMAT UNIT once while it formats.
void Disk::plan_disconnections() {
  disconnect_at_.clear();
  next_disconnect_ = 0;
  if (!may_disconnect_ || plan_.status != kGood) {
    if (may_disconnect_ && (fault_on(Fault::kHang) || fault_on(Fault::kReselectPhase)))
      disconnect_at_.push_back(0);
    return;
  }
  uint64_t blocks = plan_.medium ? plan_.length / plan_.block : 0;
  if (plan_.rw && options_.disconnect > 0) {
    for (unsigned i = 0; i < options_.disconnect; ++i)
      disconnect_at_.push_back(blocks * i / options_.disconnect * plan_.block);
  } else if (plan_.format) {
    disconnect_at_.push_back(0);
  }
  if (disconnect_at_.empty() && (fault_on(Fault::kHang) || fault_on(Fault::kReselectPhase)))
    disconnect_at_.push_back(0);
}

// The target decides its next phase from how far the command has come.
void Disk::proceed(uint64_t now) {
  ready_at_ = std::max(ready_at_, now);
  if (atn_) {
    state_ = State::kMsgOut;
    return;
  }
  if (!planned_) {
    state_ = State::kCommand;
    return;
  }
  uint64_t len = data_done_ ? pos_ : plan_.transfer_length();
  if (!status_sent_ && next_disconnect_ < disconnect_at_.size() &&
      disconnect_at_[next_disconnect_] == pos_) {
    ++next_disconnect_;
    if (plan_.dir == Direction::kOut && !flush(now)) return;  // status, or lost
    if (plan_.dir != Direction::kNone)
      send_messages({kSaveDataPointer, kDisconnect}, After::kDisconnect, now);
    else
      send_messages({kDisconnect}, After::kDisconnect, now);
    return;
  }
  if (!fault_fired_ && pos_ == 0 && !status_sent_ && fault_on(Fault::kReservedPhase)) {
    fault_fired_ = true;
    state_ = State::kReserved;
    return;
  }
  if (!fault_fired_ && pos_ == fault_at_ && !status_sent_) {
    if (fault_on(Fault::kDrop)) {
      fault_fired_ = true;
      return to_free(now, After::kAbort);
    }
    if (fault_on(Fault::kStall)) {
      fault_fired_ = true;
      state_ = State::kStalled;
      return;
    }
    if (fault_on(Fault::kReset)) {
      // RST goes out as the target lets go of the bus.
      fault_fired_ = true;
      reset_due_ = true;
      reset_at_ = std::max(now, busy_until_);
      return to_free(reset_at_, After::kAbort);
    }
  }
  if (pos_ < len) {
    state_ = State::kData;
    ready_at_ = std::max(ready_at_, busy_until_);
    return;
  }
  if (fault_on(Fault::kEarlyComplete) && !early_done_) {
    early_done_ = true;
    return send_messages({kCommandComplete}, After::kStatus, now);
  }
  state_ = State::kStatus;
  ready_at_ = std::max(ready_at_, busy_until_);
}

// How far the data phase may run before the target has something else to do.
std::size_t Disk::data_room() const {
  uint64_t end = data_done_ ? pos_ : plan_.transfer_length();
  if (next_disconnect_ < disconnect_at_.size())
    end = std::min(end, disconnect_at_[next_disconnect_]);
  if (!fault_fired_ && fault_at_ >= pos_ &&
      (fault_on(Fault::kDrop) || fault_on(Fault::kStall) || fault_on(Fault::kReset)))
    end = std::min(end, fault_at_);
  return end > pos_ ? std::size_t(std::min<uint64_t>(end - pos_, SIZE_MAX)) : 0;
}

// The chunk holds `n` bytes for this command; the storage only grows.
void Disk::use_chunk(std::size_t n) {
  if (chunk_.size() < n) chunk_.resize(n);
  chunk_size_ = n;
}

// A lost unit ends the connection at once, without a message.
bool Disk::unit_lost(uint64_t now) {
  if (!unit_->lost()) return false;
  to_free(now, After::kAbort);
  return true;
}

bool Disk::refill(uint64_t now) {
  (void)now;
  uint64_t left = plan_.length - pos_;
  std::size_t n = std::size_t(std::min<uint64_t>(left, kChunkBytes / plan_.block * plan_.block));
  if (n == 0) n = std::size_t(std::min<uint64_t>(left, kChunkBytes));
  use_chunk(n);
  chunk_start_ = pos_;
  chunk_fill_ = 0;
  if (!unit_->read(plan_, pos_, chunk_.data(), n)) {
    data_done_ = true;  // CHECK CONDITION, medium error
    return false;
  }
  chunk_fill_ = n;
  return true;
}

bool Disk::flush(uint64_t now) {
  if (chunk_fill_ == 0) return true;
  bool ok = unit_->write(plan_, chunk_start_, chunk_.data(), chunk_fill_);
  chunk_start_ += chunk_fill_;
  chunk_fill_ = 0;
  if (!ok && !unit_lost(now)) {
    data_done_ = true;
    state_ = State::kStatus;
  }
  return ok;
}

std::size_t Disk::take_data_in(uint8_t* dst, std::size_t n, bool& bad_parity, uint64_t now) {
  std::size_t k = std::min(n, data_room());
  if (plan_.medium) k = std::min<std::size_t>(k, std::size_t(chunk_start_ + chunk_fill_ - pos_));
  if (k > 0) {
    const uint8_t* from =
        plan_.medium ? chunk_.data() + (pos_ - chunk_start_) : plan_.data.data() + pos_;
    std::memcpy(dst, from, k);
    if (fault_on(Fault::kParity) && !parity_done_) bad_parity = true;
    parity_done_ = true;
    pos_ += k;
  }
  // The next host read happens as soon as the chunk is used up, so that a
  // failure ends the data phase before another byte is asked for.
  if (plan_.medium && !data_done_ && pos_ == chunk_start_ + chunk_fill_ && pos_ < plan_.length)
    refill(now);
  if (unit_lost(now)) return k;
  if (data_room() == 0) proceed(now);
  return k;
}

std::size_t Disk::take_data_out(const uint8_t* src, std::size_t n, uint64_t now) {
  std::size_t room = data_room();
  if (chunk_size_ == 0) {
    std::size_t size =
        std::size_t(std::min<uint64_t>(plan_.length, kChunkBytes / plan_.block * plan_.block));
    if (size == 0) size = std::size_t(std::min<uint64_t>(plan_.length, kChunkBytes));
    use_chunk(size);
    chunk_start_ = pos_;
    chunk_fill_ = 0;
  }
  std::size_t k = std::min({n, room, chunk_size_ - chunk_fill_});
  std::memcpy(chunk_.data() + chunk_fill_, src, k);
  chunk_fill_ += k;
  pos_ += k;
  // Each WRITE is in the file before its status goes out.
  if (chunk_fill_ == chunk_size_ || data_room() == 0) {
    if (!flush(now)) return k;
  }
  if (data_room() == 0) proceed(now);
  return k;
}

Action Disk::pending(uint64_t now) {
  fired_ = Fired::kNothing;
  if (connected_) return Action{};
  if (reset_due_) {
    fired_ = Fired::kReset;
    return Action{Action::kBusReset, std::max(now, reset_at_)};
  }
  if (outstanding_) {
    if (never_return_) return Action{};
    fired_ = Fired::kReselect;
    return Action{Action::kReselect, std::max(now, reselect_at_)};
  }
  if (select_host_due_) {
    fired_ = Fired::kSelectHost;
    return Action{Action::kSelectHost, std::max(now, select_host_at_)};
  }
  return Action{};
}

void Disk::action_done(bool ok, uint64_t now) {
  Fired fired = fired_;
  fired_ = Fired::kNothing;
  // An action the target no longer plans (the bus asked a while ago) is ignored.
  if (connected_ || (fired == Fired::kReset && !reset_due_) ||
      (fired == Fired::kReselect && (!outstanding_ || never_return_)) ||
      (fired == Fired::kSelectHost && !select_host_due_))
    return;
  switch (fired) {
    case Fired::kReset:
      if (!ok) {
        reset_at_ = now + kRetryNs;
        return;
      }
      bus_reset(now);
      return;
    case Fired::kReselect:
      if (!ok) {
        reselect_at_ = now + kRetryNs;
        return;
      }
      connected_ = true;
      outstanding_ = false;
      atn_ = false;
      ready_at_ = now;
      if (fault_on(Fault::kReselectPhase)) {
        if (plan_.dir == Direction::kIn && pos_ < plan_.transfer_length() && !data_done_) {
          state_ = State::kData;
        } else {
          state_ = State::kJunkIn;
          junk_left_ = kJunkBytes;
          after_junk_ = After::kProceed;
        }
        return;
      }
      send_messages({uint8_t(kIdentify | lun_)}, After::kProceed, now);
      return;
    case Fired::kSelectHost:
      if (!ok) {
        select_host_at_ = now + kRetryNs;
        return;
      }
      // Connected to the controller as an initiator with nothing to say:
      // give up the bus again at once.
      select_host_due_ = false;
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
  state_ = State::kIdle;
  outstanding_ = false;
  never_return_ = false;
  overlapped_ = false;
  reset_due_ = false;
  sync_xfer_ = 0;
  fired_ = Fired::kNothing;
  unit_->reset();
  if (options_.fault == Fault::kSelectHost) {
    select_host_due_ = true;
    select_host_at_ = now;
  }
}

void Disk::abandon(uint64_t now) {
  (void)now;
  if (!connected_) return;
  clear_command();
  connected_ = false;
  state_ = State::kIdle;
}

void Disk::transfer_setting(uint8_t sync_xfer, uint64_t now) {
  (void)now;
  sync_xfer_ = sync_xfer;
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
    image = std::make_unique<MemoryImage>(options.size, !options.readonly);
  } else {
    image = open_file_image({options.image, options.size, options.readonly}, error);
    if (!image) return nullptr;
    if (image->size() % options.block != 0 && image->size() >= options.block)
      std::fprintf(stderr,
                   "warning: image %s: %llu bytes is not a whole number of %u-byte blocks; "
                   "using %llu blocks\n",
                   options.image.c_str(), static_cast<unsigned long long>(image->size()),
                   options.block, static_cast<unsigned long long>(image->size() / options.block));
  }
  return make_disk(options, std::move(image), error);
}

}  // namespace sim::disk
