/*
 * Plays a list of steps as a target on the simulated bus. While connected, next() announces what
 * the current step wants and send() or receive() moves its bytes; while the bus is free, pending()
 * offers a step the target starts itself and action_done() reports how it went. All share a
 * position in the list, the bytes moved in the current step and the time its delay counts from,
 * which finish_step() advances together.
 */
#include "tests/support/scripted_target.h"

#include <algorithm>
#include <cstring>

namespace sim {

using Step = ScriptedTarget::Step;

Step ScriptedTarget::in(Phase phase, std::vector<uint8_t> bytes, uint64_t delay) {
  Step s;
  s.kind = Step::kIn;
  s.phase = phase;
  s.bytes = std::move(bytes);
  s.delay = delay;
  return s;
}

Step ScriptedTarget::in_bad_parity(Phase phase, std::vector<uint8_t> bytes) {
  Step s = in(phase, std::move(bytes));
  s.bad_parity = true;
  return s;
}

Step ScriptedTarget::out(Phase phase, std::size_t count, uint64_t delay) {
  Step s;
  s.kind = Step::kOut;
  s.phase = phase;
  s.count = count;
  s.delay = delay;
  return s;
}

namespace {
Step make(Step::Kind kind, uint64_t delay) {
  Step s;
  s.kind = kind;
  s.delay = delay;
  return s;
}
}  // namespace

Step ScriptedTarget::disconnect(uint64_t delay) {
  return make(Step::kDisconnect, delay);
}
Step ScriptedTarget::reselect(uint64_t delay) {
  return make(Step::kReselect, delay);
}
Step ScriptedTarget::select_host(uint64_t delay) {
  return make(Step::kSelectHost, delay);
}
Step ScriptedTarget::reset_bus(uint64_t delay) {
  return make(Step::kBusReset, delay);
}
// The delay of a stall, refuse or end step is not read anywhere, so these three take none.
Step ScriptedTarget::stall() {
  return make(Step::kStall, 0);
}
Step ScriptedTarget::refuse() {
  return make(Step::kRefuse, 0);
}
Step ScriptedTarget::end() {
  return make(Step::kEnd, 0);
}

void ScriptedTarget::finish_step(uint64_t now) {
  ++pos_;
  offset_ = 0;
  begin_ = now;
}

// End markers only matter while connected.
void ScriptedTarget::skip_end_markers() {
  while (current() != nullptr && current()->kind == Step::kEnd) ++pos_;
}

// A connection cut short loses its remaining steps. With in, stall, end, reselect, a drop during
// the first step leaves reselect as the current one; with no end marker the whole rest goes. If
// the target was already disconnected, its steps stay and only the delay starts over.
void ScriptedTarget::drop_connection(uint64_t now) {
  if (connected_) {
    while (current() != nullptr && current()->kind != Step::kEnd) ++pos_;
    if (current() != nullptr) ++pos_;
  }
  connected_ = false;
  offset_ = 0;
  begin_ = now;
}

// Refused selections are counted too. A refuse step is used up by one selection, so the following
// one is answered unless another refuse comes next.
bool ScriptedTarget::select(bool atn, uint64_t now) {
  touch(now);
  ++selections_;
  last_atn_ = atn;
  skip_end_markers();
  if (current() != nullptr && current()->kind == Step::kRefuse) {
    finish_step(now);
    return false;
  }
  connected_ = true;
  begin_ = now;
  offset_ = 0;
  return true;
}

// Asking does not use up a phase step: the same phase is requested until send() or receive() has
// moved its last byte. A stall stays current until a bus reset or an abandon drops it.
Request ScriptedTarget::next(uint64_t now) {
  Request r;
  r.at = now;
  const Step* s = current();
  if (!connected_ || s == nullptr) {
    connected_ = false;
    r.kind = Request::kBusFree;
    return r;
  }
  switch (s->kind) {
    case Step::kIn:
    case Step::kOut:
      r.kind = Request::kPhase;
      r.phase = s->phase;
      // The delay holds back only the first byte. With begin_ 100 and delay 50, asking at 120
      // gives 150 and asking at 200 gives 200.
      r.at = offset_ > 0 ? now : std::max(now, begin_ + s->delay);
      return r;
    case Step::kStall:
      r.kind = Request::kStall;
      return r;
    case Step::kDisconnect:
      r.kind = Request::kBusFree;
      r.at = std::max(now, begin_ + s->delay);
      connected_ = false;
      // The next delay counts from when the bus becomes free, not from this call: freed at 150, a
      // reselect with delay 30 is due at 180.
      finish_step(r.at);
      return r;
    case Step::kEnd:
      r.kind = Request::kBusFree;
      connected_ = false;
      finish_step(now);
      return r;
    default:
      // The next step wants a free bus: leave now.
      r.kind = Request::kBusFree;
      connected_ = false;
      // The step is not used up, so pending() or select() finds it once the bus is free.
      begin_ = now;
      return r;
  }
}

std::size_t ScriptedTarget::send(uint8_t* dst, std::size_t n, bool& bad_parity, uint64_t now) {
  const Step* s = current();
  if (!connected_ || s == nullptr || s->kind != Step::kIn) return 0;
  std::size_t k = std::min(n, s->bytes.size() - offset_);
  // Message bytes go one per call, so a three-byte message takes three calls.
  if (s->phase == Phase::kMessageIn) k = std::min<std::size_t>(k, 1);
  if (k > 0) std::memcpy(dst, s->bytes.data() + offset_, k);
  // The flag is only ever raised here, so a caller must clear it before the call.
  if (s->bad_parity && k > 0) bad_parity = true;
  offset_ += k;
  if (offset_ == s->bytes.size()) finish_step(now);
  return k;
}

std::size_t ScriptedTarget::receive(const uint8_t* src, std::size_t n, bool, uint64_t now) {
  const Step* s = current();
  if (!connected_ || s == nullptr || s->kind != Step::kOut) return 0;
  std::size_t k = std::min(n, s->count - offset_);
  // Bytes of one phase gather in one log across steps and connections; the mask keeps the index
  // within the eight logs.
  auto& log = received_[int(s->phase) & 7];
  log.insert(log.end(), src, src + k);
  offset_ += k;
  if (offset_ == s->count) finish_step(now);
  return k;
}

// Between steps, the coming delay counts from the release of ACK: last byte at 100, release at 140
// and delay 10 give 150, not 110.
void ScriptedTarget::ack_released(uint64_t now) {
  if (offset_ == 0) begin_ = now;
}

// Phase steps wait for a selection, so they yield no action. The step offered stays current until
// action_done() reports success.
Action ScriptedTarget::pending(uint64_t now) {
  touch(now);
  Action a;
  if (connected_) return a;
  skip_end_markers();
  const Step* s = current();
  if (s == nullptr) return a;
  switch (s->kind) {
    case Step::kReselect:
      a.kind = Action::kReselect;
      break;
    case Step::kSelectHost:
      a.kind = Action::kSelectHost;
      break;
    case Step::kBusReset:
      a.kind = Action::kBusReset;
      break;
    default:
      return a;
  }
  a.at = begin_ + s->delay;
  return a;
}

void ScriptedTarget::action_done(bool ok, uint64_t now) {
  const Step* s = current();
  if (s == nullptr) return;
  if (!ok) {
    begin_ = now;  // try again after the same delay
    return;
  }
  // A bus reset leaves the target disconnected; the other two actions open a connection whose
  // phases next() then announces.
  if (s->kind == Step::kReselect || s->kind == Step::kSelectHost) connected_ = true;
  finish_step(now);
}

void ScriptedTarget::bus_reset(uint64_t now) {
  ++resets_;
  drop_connection(now);
}

void ScriptedTarget::abandon(uint64_t now) {
  ++abandons_;
  drop_connection(now);
}

void ScriptedTarget::transfer_setting(uint8_t sync_xfer, uint64_t) {
  sync_xfer_ = sync_xfer;
}

}  // namespace sim
