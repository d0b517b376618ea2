// The machine's one virtual clock, in nanoseconds. Nothing sleeps unless the
// clock is paced to the wall clock (--realtime).
#pragma once

#include <cstdint>

namespace sim {

class Clock {
 public:
  uint64_t now() const { return now_; }
  // Moves time forward (never back).
  void advance_to(uint64_t t);
  void advance_by(uint64_t dt) { advance_to(now_ + dt); }
  void set_realtime(bool on);
  bool realtime() const { return realtime_; }

 private:
  void pace();
  uint64_t now_ = 0;
  bool realtime_ = false;
  uint64_t wall_start_ns_ = 0;
  uint64_t paced_until_ = 0;
};

}  // namespace sim
