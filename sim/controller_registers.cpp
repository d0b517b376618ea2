// The register block as the host, the script processor and DMA see it.
#include <cstring>

#include "sim/controller.h"

namespace sim {
namespace {

enum : int {
  kCtl1 = 0x01,
  kCtl2 = 0x02,
  kBusLines = 0x0B,
  kDstat = 0x0C,
  kIstat = 0x14,
  kChipTest3 = 0x1B,
  kScriptPtr = 0x2C,
  kSist0 = 0x42,
  kSist1 = 0x43,
};

constexpr uint8_t kRst = 0x08;  // SCSI_CTL1: drive RST

bool is_script_ptr(int reg) {
  return reg >= kScriptPtr && reg < kScriptPtr + 4;
}

// Registers whose writes act on the chip beyond storing the byte: the host
// may write them, the script's register operations only where the act is
// harmless to the run (not ISTAT, the conditions or SCRIPT_PTR), DMA never.
bool refused_to_script(int reg) {
  return reg == kIstat || reg == kDstat || reg == kSist0 || reg == kSist1 || is_script_ptr(reg);
}

}  // namespace

uint32_t Controller::reg32(int reg) const {
  uint32_t v;
  std::memcpy(&v, &regs_[reg], 4);
  return v;
}

void Controller::set_reg32(int reg, uint32_t value) {
  std::memcpy(&regs_[reg], &value, 4);
}

uint8_t Controller::istat() const {
  uint8_t v = regs_[kIstat] & 0x60;
  if (bus_.connected() >= 0) v |= 0x08;
  if (regs_[kSist0] | regs_[kSist1]) v |= 0x02;
  if (regs_[kDstat]) v |= 0x01;
  return v;
}

// REQ 0x80, ACK 0x40, BSY 0x20, ATN 0x08, then MSG, C/D, I/O as the phase.
uint8_t Controller::bus_lines() const {
  if (bus_.connected() < 0) return 0;
  uint8_t v = 0x20 | bus_phase_;
  if (req_valid_ && req_.kind == Request::kPhase && req_.at <= t_ && !ack_held_) v |= 0x80;
  if (ack_held_) v |= 0x40;
  if (atn_) v |= 0x08;
  return v;
}

uint8_t Controller::reg_value(int reg) const {
  if (reg == kIstat) return istat();
  if (reg == kBusLines) return bus_lines();
  if (is_script_ptr(reg)) return uint8_t(pc_ >> (8 * (reg - kScriptPtr)));
  return regs_[reg & 0xFF];
}

uint8_t Controller::host_read(int reg, uint64_t) {
  reg &= 0xFF;
  uint8_t v = reg_value(reg);
  if (reg == kDstat || reg == kSist0 || reg == kSist1) regs_[reg] = 0;  // read clears
  return v;
}

void Controller::host_write(int reg, uint8_t value, uint64_t now) {
  reg &= 0xFF;
  if (reg == kIstat) {
    regs_[kIstat] = value & 0x60;
    if (value & 0x40) chip_reset(now);
    return;
  }
  if (is_script_ptr(reg)) {
    int shift = 8 * (reg - kScriptPtr);
    ptr_latch_ = (ptr_latch_ & ~(0xFFu << shift)) | uint32_t(value) << shift;
    if (reg == kScriptPtr + 3) start(ptr_latch_, now);
    return;
  }
  if (reg == kDstat || reg == kSist0 || reg == kSist1) return;  // read-only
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
      regs_[reg] = value & ~0x04;
      return true;
    case kCtl1: {
      bool rising = (value & kRst) && !(regs_[reg] & kRst);
      regs_[reg] = value;
      if (rising) drive_reset(now, regs_[0x04] & 0x07);
      return true;
    }
    case kGpTimer:
      regs_[reg] = value;
      gp_at_ = (value & 0x0F) ? now + (uint64_t(1000000) << ((value & 0x0F) - 1)) : kNever;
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
  if (refused_to_script(reg) || reg == kCtl1 || reg == kGpTimer) return false;
  if (reg == kBusLines) return true;
  regs_[reg] = reg == kChipTest3 ? uint8_t(value & ~0x04) : value;
  return true;
}

// Software reset: every register to its reset value (0) and the processor
// stopped. The SCSI bus is not touched; a target still connected gives up
// after the target time-out.
void Controller::chip_reset(uint64_t now) {
  uint8_t istat_bits = regs_[kIstat];
  regs_.fill(0);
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
