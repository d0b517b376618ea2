// One run of a script on a fresh rig, watched or not, and everything it
// leaves behind, so that runs can be compared whole: the stop, every
// register, all of RAM, the instructions counted and the virtual time.
// The controller fuzzer and the differential tests share it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/chip/observer.h"
#include "tests/sim/sim_fixture.h"

namespace simtest {

// An observer that wants every instruction and keeps only how many it saw.
struct ListingObserver : sim::BusObserver {
  uint64_t listed = 0;
  void instruction(int, uint64_t, uint32_t, const uint32_t*, int) override { ++listed; }
  bool wants_instructions() const override { return true; }
};

struct Outcome {
  bool stopped = false;  // a condition was pending at the end
  std::array<uint8_t, 256> regs{};
  uint32_t pc = 0;
  uint64_t executed = 0;
  uint64_t now = 0;
  std::vector<uint8_t> ram;

  bool operator==(const Outcome&) const = default;
};

// All RAM as it was when first asked, put back before each run, so that
// two runs of one scenario start from the same bytes whatever ran before.
inline void restore_ram() {
  static const std::vector<uint8_t> clean(dos::memory(), dos::memory() + sim::kRamEnd);
  std::memcpy(dos::memory(), clean.data(), clean.size());
}

// Polls ISTAT, as the program does, until a condition is pending or
// nothing can happen any more; false when the polls run out.
inline bool poll_until_stopped(Rig& rig, int max_polls = 400) {
  for (int i = 0; i < max_polls; ++i) {
    if ((rig.read(kIstat) & 0x03) != 0) return true;
    if (rig.machine.idle_forever()) return false;
  }
  return false;
}

// Fills `o` (whose RAM copy keeps its storage from one use to the next).
inline void capture(Rig& rig, Outcome& o) {
  sim::Controller& chip = rig.chip();
  o.stopped = chip.interrupt_pending();
  for (int r = 0; r < 256; ++r) o.regs[r] = chip.peek(r);
  o.pc = chip.script_ptr();
  o.executed = chip.instructions();
  o.now = rig.machine.now();
  o.ram.assign(dos::memory(), dos::memory() + sim::kRamEnd);
}

// The first register, if any, in which two outcomes differ, for messages.
inline int first_register_apart(const Outcome& a, const Outcome& b) {
  for (int r = 0; r < 256; ++r) {
    if (a.regs[r] != b.regs[r]) return r;
  }
  return -1;
}

}  // namespace simtest
