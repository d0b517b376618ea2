// The register block as the host, the script processor and DMA see it.

#include "sim/chip/chip_registers.h"
#include "sim/chip/controller.h"

namespace sim {
using namespace chip;

uint8_t Controller::istat() const {
  uint8_t v = regs_[kIstat] & istat::kStored;
  if (bus_.connected() >= 0) v |= istat::kConnected;
  if (regs_[kSist0] | regs_[kSist1]) v |= istat::kSistPending;
  if (regs_[kDstat]) v |= istat::kDstatPending;
  return v;
}

uint8_t Controller::bus_lines() const {
  if (bus_.connected() < 0) return 0;
  uint8_t v = bus_lines::kBsy | link_.phase;
  if (request_up()) {
    v |= bus_lines::kReq;
  }
  if (link_.ack_held) v |= bus_lines::kAck;
  if (link_.atn) v |= bus_lines::kAtn;
  return v;
}

uint8_t Controller::reg_value(int reg) const {
  if (reg == kIstat) return istat();
  if (reg == kBusLines) return bus_lines();
  if (in_wide(reg, kScriptPtr)) return uint8_t(pc_ >> (8 * (reg - kScriptPtr)));
  return regs_[reg & 0xFF];
}

uint8_t Controller::host_read(int reg, uint64_t) {
  reg &= 0xFF;
  uint8_t v = reg_value(reg);
  if (is_condition(reg)) regs_[reg] = 0;  // read clears
  return v;
}

void Controller::host_write(int reg, uint8_t value, uint64_t now) {
  reg &= 0xFF;
  if (reg == kIstat) {
    regs_[kIstat] = value & istat::kStored;
    if (value & istat::kReset) chip_reset(now);
    return;
  }
  if (in_wide(reg, kScriptPtr)) {
    int shift = 8 * (reg - kScriptPtr);
    ptr_latch_ = (ptr_latch_ & ~(0xFFu << shift)) | uint32_t(value) << shift;
    if (reg == kScriptPtr + kWide - 1) start(ptr_latch_, now);
    return;
  }
  if (is_condition(reg)) return;  // read-only
  write_internal(reg, value, now);
}

bool Controller::write_internal(int reg, uint8_t value, uint64_t now) {
  if (refused_to_script(reg)) return false;
  switch (reg) {
    case kBusLines:
      return true;  // the lines are the bus's
    case kChipTest3:
      // Bit 2 discards the FIFO. Block moves leave nothing behind in it, so
      // there is nothing to discard; the bit clears itself.
      regs_[reg] = value & ~chip_test3::kClearFifo;
      return true;
    case kCtl1: {
      const bool was = regs_[reg] & ctl1::kRst, is = value & ctl1::kRst;
      regs_[reg] = value;
      if (is && !was) drive_reset(now, regs_[kChipId] & chip_id::kOwnId);
      if (was && !is) release_reset(now);
      return true;
    }
    case kGpTimer:
      regs_[reg] = value;
      gp_at_ =
          (value & kTimeCode) ? now + (uint64_t(1000000) << ((value & kTimeCode) - 1)) : kNever;
      events_changed_ = true;
      return true;
    default:
      regs_[reg] = value;
      return true;
  }
}

bool Controller::dma_read(int reg, uint8_t& value) const {
  value = reg_value(reg & 0xFF);
  return true;
}

bool Controller::dma_write(int reg, uint8_t value) {
  reg &= 0xFF;
  if (refused_to_dma(reg)) return false;
  if (reg == kBusLines) return true;
  regs_[reg] = reg == kChipTest3 ? uint8_t(value & ~chip_test3::kClearFifo) : value;
  return true;
}

// Software reset: every register to its reset value (0) and the processor
// stopped. The SCSI bus is not touched; a target still connected gives up
// after the target time-out.
void Controller::chip_reset(uint64_t now) {
  uint8_t istat_bits = regs_[kIstat];
  const bool rst = regs_[kCtl1] & ctl1::kRst;
  regs_.fill(0);
  if (rst) release_reset(now);
  regs_[kIstat] = istat_bits;
  ptr_latch_ = 0;
  pc_ = 0;
  gp_at_ = kNever;
  running_ = false;
  blocked_ = false;
  clear_stage();
  stop(now);
  events_changed_ = true;
}

}  // namespace sim
