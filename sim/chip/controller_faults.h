// Faults a controller can be set to show on chosen starts of its script
// processor. Each makes the chip raise what the hardware shows for that
// failure (the same registers, bits and script pointer), so whoever reads
// the chip cannot tell a planned fault from a real one.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

enum class ChipFault : uint8_t {
  kIllegal,    // the instruction at the start address decodes as illegal (DSTAT 0x01)
  kWatchdog,   // the watchdog expires at once (DSTAT 0x02)
  kBusFault,   // the run's first DMA cycle, the instruction fetch, fails (DSTAT 0x20)
  kGpTimer,    // the general-purpose timer expires (SIST1 0x02)
  kHang,       // the processor stops without raising any condition
  kPciParity,  // the instruction fetch comes back with bad PCI parity (DSTAT 0x40)
};

struct ChipFaultRule {
  ChipFault kind = ChipFault::kIllegal;
  uint64_t start = 0;  // the n-th start of the script only (1 = the first); 0: every start
};

// The faults of one controller, in the order given.
struct ChipFaultPlan {
  std::vector<ChipFaultRule> rules;

  // The fault that strikes the `n`-th start (counted from 1): the first rule
  // that names that start, or else the first rule for every start. False
  // when none applies.
  bool strikes(uint64_t n, ChipFault& kind) const;
};

}  // namespace sim
