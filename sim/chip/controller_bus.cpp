// The script processor's SCSI bus instructions: selection, the waits,
// SET/CLEAR, block moves, and how the chip follows the connected target's
// requests.
#include <algorithm>
#include <cstring>

#include "sim/chip/chip_registers.h"
#include "sim/chip/controller.h"
#include "sim/scsi/messages.h"

namespace sim {

using namespace chip;
using namespace bus_timing;
namespace scsi_msg = scsi::msg;

namespace {

constexpr bool is_in(uint8_t phase) {
  return phase & 1;  // the I/O line: target to initiator
}

}  // namespace

// --- following the target -----------------------------------------------

// Asks the connected target for its next request. A time beyond the
// horizon is a request that never comes: the target has stopped.
// The bus then holds the target to its timing: a REQ in the phase the lines
// show follows the last ACK, one in a new phase comes after the phase lines
// have changed and settled, and the target lets BSY go only after ACK.
void Controller::fetch_request() {
  Request& req = link_.req;
  req = bus_.peer()->next(t_);
  link_.req_valid = true;
  if (req.at >= kHorizon) req.kind = Request::kStall;
  link_.decided_at = req.at;
  uint64_t earliest = link_.quiet_at;
  if (req.kind == Request::kPhase) {
    const uint8_t lines = uint8_t(req.phase) & 7;
    if (lines != link_.lines) earliest += kPhaseChangeAfterNs + kReqAfterPhaseNs;
    link_.lines = lines;
  }
  if (req.kind != Request::kStall) req.at = std::max(req.at, earliest);
}

// Brings the connected target's request up to date at t_.
Controller::Wait Controller::await_request() {
  if (bus_.connected() < 0) {
    raise(kSist0, sist0::kUnexpected, t_);
    return Wait::kStopped;
  }
  if (bus_.role() != ScsiBus::Role::kInitiator) {
    illegal();
    return Wait::kStopped;
  }
  if (abandon_at_ != kNever) {
    abandon_at_ = kNever;  // the script is using the connection again
    events_changed_ = true;
  }
  if (link_.ack_held) {
    // The target waits for ACK to go before it asserts its next REQ.
    stall();
    return running_ ? Wait::kBlocked : Wait::kStopped;
  }
  if (!link_.req_valid) fetch_request();
  switch (link_.req.kind) {
    case Request::kPhase:
      if (link_.req.at > t_) {
        block(link_.req.at);
        return Wait::kBlocked;
      }
      link_.phase = uint8_t(link_.req.phase) & 7;
      if (obs_) obs_->request(index_, link_.req.at, link_.req.phase);
      if (link_.refuse_sdtr && link_.req.phase == Phase::kMessageOut && send_refusal())
        return Wait::kBlocked;
      return Wait::kReady;
    case Request::kBusFree:
      if (link_.req.at > t_) {
        block(link_.req.at);
        return Wait::kBlocked;
      }
      bus_free(t_);
      raise(kSist0, sist0::kUnexpected, t_);
      return Wait::kStopped;
    default:
      stall();
      return running_ ? Wait::kBlocked : Wait::kStopped;
  }
}

// The phase the bus lines show now, without waiting for a request.
uint8_t Controller::peek_phase() {
  if (bus_.connected() >= 0 && bus_.role() == ScsiBus::Role::kInitiator && !link_.ack_held) {
    if (!link_.req_valid) fetch_request();
    if (link_.req.kind == Request::kPhase && link_.decided_at <= t_)
      link_.phase = uint8_t(link_.req.phase) & 7;
  }
  return link_.phase;
}

// Nothing moves on the bus: the handshake timer runs out.
void Controller::stall() {
  stage_.staged = true;
  if (stage_.stall_deadline == kNever) stage_.stall_deadline = t_ + kHandshakeNs;
  if (t_ < stage_.stall_deadline) {
    block(stage_.stall_deadline);
    return;
  }
  raise(kSist1, sist1::kHandshake, t_);
}

void Controller::connected(int id, ScsiBus::Role role) {
  bus_.connect(id, role);
  regs_[kCtl2] |= ctl2::kConnected;
  link_ = {};  // ATN is the caller's to set
  bus_event();
  events_changed_ = true;
}

void Controller::bus_free(uint64_t at) {
  int id = bus_.connected();
  bool expected = !(regs_[kCtl2] & ctl2::kConnected);
  bus_.release();
  regs_[kCtl2] &= uint8_t(~ctl2::kConnected);
  link_ = {};
  free_at_ = std::max(free_at_, at + kBusFreeDelayNs);
  bus_event();
  if (obs_) obs_->bus_free(index_, at, expected);
  refresh(id, at);
}

// --- selection and the waits ------------------------------------------------

// SELECT and WAIT RESELECT need a free bus. A connection still held (a
// target left over from an earlier run) ends when the target gives up.
void Controller::wait_bus_free() {
  if (abandon_at_ == kNever) {
    abandon_at_ = t_ + kTargetTimeoutNs;
    events_changed_ = true;
  }
  block(abandon_at_);
}

// What the chip answers while it waits: reselections and selections by
// another initiator, each where SCSI_CHIP_ID enables it and RESPONSE_ID
// holds the chip's own id.
Controller::Answers Controller::answered() const {
  const bool respond = regs_[kResponseId] & (1u << kInitiatorId);
  return {respond && (regs_[kChipId] & chip_id::kAnswerReselection),
          respond && (regs_[kChipId] & chip_id::kAnswerSelection)};
}

// Answers a reselection or a selection by another initiator that is due;
// true when one was answered (the caller continues accordingly).
bool Controller::answer_first(uint32_t alt) {
  const Answers answers = answered();
  const bool resel = answers.reselection, sel = answers.selection;
  if (!resel && !sel) return false;
  refresh_all(t_);
  int id = -1;
  if (std::max(bus_.earliest_answer(resel, sel, id), free_at_) > t_) return false;
  accept(id);
  jump(alt);
  return true;
}

void Controller::accept(int id) {
  bool reselect = bus_.action(id).kind == Action::kReselect;
  bus_.action_done(id, true, t_);
  int own = regs_[kChipId] & chip_id::kOwnId;
  if (obs_) {
    if (reselect) {
      obs_->reselection(index_, t_, id, own);
    } else {
      obs_->selection(index_, t_, id, own, false, true);
    }
  }
  connected(id, reselect ? ScsiBus::Role::kInitiator : ScsiBus::Role::kTarget);
  regs_[kSsid] = uint8_t(ssid::kValid | id);
  if (reselect) {
    // The connection goes on with the setting of the last selection.
    bus_.peer()->transfer_setting(regs_[kSyncXfer], t_);
  }
  link_.atn = false;
  link_.lines = reselect ? uint8_t(Phase::kDataIn) : uint8_t(Phase::kDataOut);  // I/O
  t_ += kSelectNs;
  link_.quiet_at = t_;
}

void Controller::select(const Instruction& in) {
  uint32_t alt = in.relative ? next_pc_ + in.addr : in.addr;
  if (stage_.selecting) {
    // Nobody answered: the selection times out (or waits for ever).
    if (t_ < stage_.sel_deadline) {
      block(stage_.sel_deadline);
      return;
    }
    // The data lines and ATN go at once, SEL a selection abort time later.
    free_at_ = std::max(free_at_, t_ + kSelectionReleaseNs + kBusFreeDelayNs);
    raise(kSist1, sist1::kSelTimeout, t_);
    return;
  }
  if (bus_.connected() >= 0) {
    wait_bus_free();
    return;
  }
  if (t_ < free_at_) {
    block(free_at_);
    return;
  }
  if (answer_first(alt)) return;

  int id;
  if (in.table) {
    uint32_t word;
    if (!read_mem(reg32(kDsa) + in.count, reinterpret_cast<uint8_t*>(&word), 4)) return;
    const SelectionWord sel = selection_word(word);
    id = sel.id;
    regs_[kScntl3] = sel.scntl3;
    regs_[kSyncXfer] = sel.sync_xfer;
  } else {
    id = select_id(in);
  }
  bool atn = in.atn;
  int own = regs_[kChipId] & chip_id::kOwnId;
  if (obs_) obs_->arbitration(index_, t_, own);
  Target* target = id != own ? bus_.target(id) : nullptr;
  bool answered = target != nullptr && target->select(atn, t_);
  if (obs_) obs_->selection(index_, t_, own, id, atn, answered);
  bus_event();
  if (!answered) {
    uint8_t v = regs_[kSelTimeout] & kTimeCode;
    stage_.staged = true;
    stage_.selecting = true;
    stage_.sel_deadline = v == 0 ? kNever : t_ + (uint64_t(250000000) >> (15 - v));
    block(stage_.sel_deadline);
    return;
  }
  connected(id, ScsiBus::Role::kInitiator);
  link_.atn = atn;
  target->transfer_setting(regs_[kSyncXfer], t_);
  if (obs_) obs_->connection_setting(index_, t_, regs_[kScntl3], regs_[kSyncXfer]);
  t_ += kSelectNs;
  link_.quiet_at = t_;
  advance();
}

void Controller::wait_reselect(const Instruction& in) {
  uint32_t alt = in.relative ? next_pc_ + in.addr : in.addr;
  if (bus_.connected() >= 0) {
    wait_bus_free();
    return;
  }
  const Answers answers = answered();
  const bool resel = answers.reselection, sel = answers.selection;
  refresh_all(t_);
  int id = -1;
  uint64_t at = bus_.earliest_answer(resel, sel, id);
  if (at != kNever) at = std::max(at, free_at_);
  if (at > t_) {
    block(at);  // kNever: nobody will come back
    return;
  }
  bool reselect = bus_.action(id).kind == Action::kReselect;
  accept(id);
  if (reselect) {
    advance();
  } else {
    jump(alt);
  }
}

void Controller::wait_disconnect() {
  if (bus_.connected() < 0) {
    advance();
    return;
  }
  if (bus_.role() != ScsiBus::Role::kInitiator) {
    wait_bus_free();
    return;
  }
  if (abandon_at_ != kNever) {
    abandon_at_ = kNever;
    events_changed_ = true;
  }
  if (link_.ack_held) {
    stall();
    return;
  }
  if (!link_.req_valid) fetch_request();
  if (link_.req.kind != Request::kBusFree) {
    if (obs_ && link_.req.kind == Request::kPhase && link_.req.at <= t_)
      obs_->request(index_, link_.req.at, link_.req.phase);
    stall();  // the target keeps the bus: it wants a phase or has stopped
    return;
  }
  if (link_.req.at > t_) {
    block(link_.req.at);
    return;
  }
  bool unexpected = regs_[kCtl2] & ctl2::kConnected;
  bus_free(t_);
  if (unexpected) {
    raise(kSist0, sist0::kUnexpected, t_);
    return;
  }
  advance();
}

// ATN raised or dropped outside a transfer; a connected target is told.
void Controller::set_atn(bool set, uint64_t at) {
  if (link_.atn == set) return;
  link_.atn = set;
  if (obs_) obs_->atn(index_, at, set);
  if (bus_.connected() >= 0 && bus_.role() == ScsiBus::Role::kInitiator)
    bus_.peer()->attention(set, at);
}

void Controller::set_clear(const Instruction& in) {
  const bool set = in.op == Op::kSet;
  if (in.atn) set_atn(set, t_);
  if (in.ack && !set && link_.ack_held) {
    link_.ack_held = false;
    link_.req_valid = false;
    link_.quiet_at = t_ + kReqAfterAckNs;
    bus_event();
    if (obs_) obs_->ack_released(index_, t_);
    if (bus_.connected() >= 0) {
      if (abandon_at_ != kNever) {
        abandon_at_ = kNever;
        events_changed_ = true;
      }
      bus_.peer()->ack_released(t_);
    }
  }
  advance();
}

// --- block moves -----------------------------------------------------------

uint64_t Controller::byte_ns(uint8_t phase) const {
  return bus_timing::byte_ns(phase, regs_[kSyncXfer]);
}

void Controller::block_move(uint8_t phase, uint32_t addr, uint32_t count) {
  // Re-entered after each transfer (stage_.moved keeps the progress), so that time
  // passes between the pieces of a move the target splits.
  stage_.staged = true;
  Wait w = await_request();
  if (w != Wait::kReady) return;
  if (link_.req.phase != Phase(phase)) {
    raise(kSist0, sist0::kMismatch, t_);
    return;
  }
  if (stage_.moved < count) {
    std::size_t n = transfer(phase, addr + stage_.moved, count - stage_.moved);
    if (!running_) return;  // a condition ended the move
    stage_.moved += uint32_t(n);
    link_.req_valid = false;
    if (n == 0) {
      // A target that takes or gives nothing twice running has stopped.
      if (++stage_.empty_moves >= 2) {
        link_.req = Request{};  // kStall
        link_.req_valid = true;
      }
      return;
    }
    stage_.empty_moves = 0;
    bus_event();
    uint64_t done = t_ + n * byte_ns(phase);
    busy_until_ = done;
    link_.quiet_at = done;
    if (stage_.moved < count) {
      if (phase == uint8_t(Phase::kMessageIn)) {
        // The chip lets ACK go by itself between the bytes of the move.
        bus_.peer()->ack_released(t_);
        if (obs_) obs_->ack_released(index_, t_ + byte_edges(true, false, byte_ns(phase)).ack_off);
      }
      block(done);
      return;
    }
    // ACK stays on the last message-in byte until CLEAR ACK.
    if (phase == uint8_t(Phase::kMessageIn)) link_.ack_held = true;
    t_ = done;
  }
  advance();
}

// Moves up to `n` bytes of the current phase between the target and host
// memory at `addr`; returns how many moved. A condition that ends the move
// stops the processor.
std::size_t Controller::transfer(uint8_t phase, uint32_t addr, uint32_t n) {
  Target* peer = bus_.peer();
  bool msg_in = phase == uint8_t(Phase::kMessageIn);
  if (msg_in) n = 1;  // each message-in byte has its own REQ/ACK
  uint8_t* p = ram(addr, n);
  bool bounce = p == nullptr;
  if (bounce) {
    if (!dma_.decodes(false, addr, n)) {
      raise(kDstat, dstat::kBusFault, t_);
      return 0;
    }
    bounce_.resize(n);
    p = bounce_.data();
  }
  std::size_t k = 0;
  bool bad_parity = false;
  if (is_in(phase)) {
    k = std::min<std::size_t>(peer->send(p, n, bad_parity, t_), n);
    for (std::size_t i = 0; bounce && i < k; ++i) {
      if (!dma_.write(false, addr + uint32_t(i), p[i])) {
        raise(kDstat, dstat::kBusFault, t_);
        return 0;
      }
    }
    if (msg_in && k > 0) regs_[kFirstByte] = p[k - 1];
  } else {
    for (uint32_t i = 0; bounce && i < n; ++i) {
      if (!dma_.read(false, addr + i, p[i])) {
        raise(kDstat, dstat::kBusFault, t_);
        return 0;
      }
    }
    // ATN goes before the last message-out byte of the block is
    // acknowledged; a target that leaves MESSAGE OUT before that byte finds
    // it still asserted.
    bool msg_out = phase == uint8_t(Phase::kMessageOut);
    k = std::min<std::size_t>(peer->receive(p, n, msg_out ? false : link_.atn, t_), n);
    if (msg_out && k == n && link_.atn) {
      link_.atn = false;
      if (obs_) obs_->atn(index_, t_, false);  // drawn within that byte
    }
  }
  if (obs_ && k > 0) obs_->transfer(index_, t_, Phase(phase), p, k);
  if (!msg_in) {
    link_.msg_got = 0;
  } else if (k > 0 && watch_message_in(p[0])) {
    // An SDTR reply the chip cannot run: SCSI-2 has the initiator refuse
    // it, ATN raised before ACK of its last byte goes and MESSAGE REJECT
    // as the first message out, and both sides transfer asynchronously.
    // The chip does it by itself (send_refusal), as the target drops REQ.
    link_.refuse_sdtr = true;
    set_atn(true, t_ + byte_edges(true, false, byte_ns(phase)).req_off);
  }
  if (bad_parity) {
    stage_.moved += uint32_t(k);
    raise(kSist0, sist0::kParity, t_);
  }
  return k;
}

// Follows the message-in bytes one at a time; true when `b` completes an
// SDTR whose period is slower than the chip's slowest with a non-zero
// offset. Faster periods are run at the chip's own, which is slower and so
// within the agreement.
bool Controller::watch_message_in(uint8_t b) {
  Link& l = link_;
  if (l.msg_got == 0) {
    if (b == scsi_msg::kExtendedMessage ||
        (b >= scsi_msg::kFirstTwoByte && b <= scsi_msg::kLastTwoByte)) {
      l.msg_length = 2;  // an extended message's whole length comes with its second byte
    } else {
      return false;  // a one-byte message
    }
  }
  if (l.msg_got < sizeof l.msg) l.msg[l.msg_got] = b;
  ++l.msg_got;
  if (l.msg_got == 2 && l.msg[0] == scsi_msg::kExtendedMessage)
    l.msg_length = uint16_t(2 + (b == 0 ? 256 : b));
  if (l.msg_got < l.msg_length) return false;
  l.msg_got = 0;
  return l.msg_length == 5 && l.msg[2] == scsi_msg::kSdtr && l.msg[3] > kSlowestSyncFactor &&
         l.msg[4] != 0;
}

// The target has answered ATN with MESSAGE OUT: the chip sends its MESSAGE
// REJECT, ATN dropped within the byte, before the script sees the phase;
// the script then meets the target's next request. False when the target
// took nothing (the script then sees the MESSAGE OUT phase).
bool Controller::send_refusal() {
  static constexpr uint8_t kReject = scsi_msg::kMessageReject;
  link_.refuse_sdtr = false;
  if (bus_.peer()->receive(&kReject, 1, false, t_) == 0) return false;
  link_.req_valid = false;
  link_.atn = false;
  if (obs_) {
    obs_->atn(index_, t_, false);
    obs_->transfer(index_, t_, Phase::kMessageOut, &kReject, 1);
  }
  bus_event();
  const uint64_t done = t_ + byte_ns(uint8_t(Phase::kMessageOut));
  busy_until_ = done;
  link_.quiet_at = done;
  block(done);
  return true;
}

}  // namespace sim
