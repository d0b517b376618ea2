// Planned controller faults: which start they strike, and what the chip
// raises for each.
#include "sim/chip/controller_faults.h"

#include "sim/chip/chip_registers.h"
#include "sim/chip/controller.h"

namespace sim {

bool ChipFaultPlan::strikes(uint64_t n, ChipFault& kind) const {
  const ChipFaultRule* every = nullptr;
  for (const ChipFaultRule& r : rules) {
    if (r.start == n) {
      kind = r.kind;
      return true;
    }
    if (r.start == 0 && every == nullptr) every = &r;
  }
  if (every == nullptr) return false;
  kind = every->kind;
  return true;
}

// Called as the processor starts at pc_, before it executes anything. The
// script pointer keeps the start address, as after any condition raised
// before an instruction has been decoded.
void Controller::strike(ChipFault kind) {
  switch (kind) {
    case ChipFault::kIllegal: {
      // The words are fetched as usual (a fetch that fails is a bus fault,
      // as it would be), then refused by the decoder.
      uint32_t words[2];
      if (!pci_.bus_master()) {
        raise(chip::kDstat, chip::dstat::kBusFault, t_, true);
      } else if (fetch(pc_, words, 2)) {
        illegal();
      }
      return;
    }
    case ChipFault::kWatchdog:
      raise(chip::kDstat, chip::dstat::kWatchdog, t_, true);
      return;
    case ChipFault::kBusFault:
      raise(chip::kDstat, chip::dstat::kBusFault, t_, true);
      return;
    case ChipFault::kGpTimer:
      // Through the timer itself, so it expires as a programmed one does:
      // before the processor's first step, which is due at the same time.
      gp_at_ = t_;
      events_changed_ = true;
      return;
    case ChipFault::kHang:
      stop(t_);
      return;
    case ChipFault::kPciParity:
      pci_.data_parity_error();
      raise(chip::kDstat, chip::dstat::kDataParity, t_, true);
      return;
  }
}

}  // namespace sim
