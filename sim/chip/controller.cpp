// The chip's life on the clock: construction, the run loop that interleaves
// the script processor with the chip's timers and the targets' own actions,
// and how conditions stop the processor.
#include "sim/chip/controller.h"

#include <algorithm>

namespace sim {

Controller::Controller(int index, const ControllerConfig& config, DmaBus& dma)
    : index_(index),
      watchdog_limit_(std::max<uint32_t>(config.watchdog_instructions, 1)),
      run_limit_(watchdog_limit_ * kRunWatchdogPeriods),
      dma_(dma),
      pci_(config.device_id, config.io_base, config.mem_base | (config.mem_type_bits & 0xFu),
           uint16_t((config.io_decode ? 0x1 : 0) | (config.mem_decode ? 0x2 : 0) |
                    (config.bus_master ? 0x4 : 0))),
      faults_(config.faults) {}

void Controller::attach(int id, std::unique_ptr<Target> target, uint64_t now) {
  bus_.attach(id, std::move(target));
  if (id >= 0 && id < ScsiBus::kTargets) refresh(id, now);
}

void Controller::set_observer(BusObserver* observer) {
  obs_ = observer;
  trace_instructions_ = observer != nullptr && observer->wants_instructions();
}

void Controller::refresh(int id, uint64_t now) {
  bus_.refresh(id, now);
  events_changed_ = true;
}

void Controller::refresh_all(uint64_t now) {
  bus_.refresh_all(now);
  events_changed_ = true;
}

uint64_t Controller::next_event() const {
  return running_ ? std::min(t_, event_at()) : kNever;
}

uint64_t Controller::run_ahead(uint64_t limit, int max_wakeups) {
  return run(limit, true, max_wakeups);
}

uint64_t Controller::run(uint64_t limit, bool stop_on_interrupt, int max_wakeups) {
  uint64_t reached = 0;
  for (int wakeups = 0; max_wakeups < 0 || wakeups < max_wakeups; ++wakeups) {
    // Running ahead follows the processor only (see next_event()).
    if (stop_on_interrupt && (interrupt_pending() || !running_)) break;
    uint64_t event = event_at();
    uint64_t proc = running_ ? t_ : kNever;
    uint64_t first = std::min(event, proc);
    if (first > limit || first == kNever) break;
    reached = first;
    if (event <= proc) {
      handle_event(event);
      continue;
    }
    burst(limit, event, reached);
  }
  return reached;
}

void Controller::handle_event(uint64_t at) {
  if (abandon_at_ == at) {
    abandon(at);
  } else if (gp_at_ == at) {
    gp_at_ = kNever;
    raise(chip::kSist1, chip::sist1::kGpTimer, at);
  } else {
    // Ask the target again before acting on what it planned earlier.
    int id = -1;
    bus_.earliest_reset(id);
    refresh(id, at);
    const Action& a = bus_.action(id);
    if (a.kind == Action::kBusReset && a.at <= at) {
      bus_.action_done(id, true, at);
      drive_reset(at, id);
      if (obs_) obs_->bus_reset_end(index_, at + bus_timing::kResetHoldNs);
    }
  }
  // A processor waiting for the bus looks again once the bus has changed.
  if (running_ && blocked_ && t_ > at) t_ = at;
}

void Controller::raise(int reg, uint8_t bit, uint64_t at, bool keep_pc) {
  regs_[reg] |= bit;
  if (obs_) obs_->condition(index_, at, reg, bit);
  if (reg == chip::kDstat && bit == chip::dstat::kBusFault) pci_.master_abort();
  if (in_step_ && !keep_pc) pc_ = next_pc_;
  stop(at);
}

void Controller::stop(uint64_t at) {
  if (running_) clear_stage();
  running_ = false;
  blocked_ = false;
  if (bus_.connected() >= 0 && abandon_at_ == kNever) {
    abandon_at_ = at + kTargetTimeoutNs;
    events_changed_ = true;
  }
}

// The target left connected gives up and frees the bus.
void Controller::abandon(uint64_t at) {
  abandon_at_ = kNever;
  int id = bus_.connected();
  if (id < 0) return;
  bus_.peer()->abandon(at);
  bus_.release();
  link_ = {};
  regs_[chip::kCtl2] &= uint8_t(~chip::ctl2::kConnected);
  free_at_ = std::max(free_at_, at + bus_timing::kBusFreeDelayNs);
  if (obs_) obs_->bus_free(index_, at, true);
  refresh(id, at);
}

// RST on the bus, driven by the chip (`by` = its own id) or a target. The
// chip holds it as long as SCSI_CTL1 does (release_reset), a target for the
// reset hold time; the bus is free a bus free delay after that.
void Controller::drive_reset(uint64_t at, int by) {
  using namespace bus_timing;
  if (obs_) obs_->bus_reset(index_, at, by);
  free_at_ = std::max(free_at_, at + kResetHoldNs + kBusFreeDelayNs);
  bus_.reset_targets(at);
  events_changed_ = true;
  link_ = {};
  abandon_at_ = kNever;
  regs_[chip::kCtl2] &= uint8_t(~chip::ctl2::kConnected);
  bus_event();
  raise(chip::kSist0, chip::sist0::kBusReset, at);
}

void Controller::release_reset(uint64_t at) {
  free_at_ = std::max(free_at_, at + bus_timing::kBusFreeDelayNs);
  if (obs_) obs_->bus_reset_end(index_, at);
}

}  // namespace sim
