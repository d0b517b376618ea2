// The machine's one virtual clock, in nanoseconds. Nothing sleeps unless the
// clock is paced to the wall clock (--realtime).
#pragma once

#include <cstdint>

namespace sim {

// The wall clock --realtime paces to: the system's monotonic clock, or a
// test's own, which makes pacing visible without waiting.
class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual uint64_t now_ns() = 0;
  virtual void sleep_ns(uint64_t ns) = 0;
};
WallClock& system_wall_clock();

class Clock {
 public:
  uint64_t now() const { return now_; }
  // Moves time forward (never back).
  void advance_to(uint64_t t);
  void advance_by(uint64_t dt) { advance_to(now_ + dt); }
  // From now on, each stretch of virtual time lasts as long on `wall`.
  void set_realtime(bool on, WallClock& wall = system_wall_clock());
  bool realtime() const { return realtime_; }

 private:
  void pace();
  uint64_t now_ = 0;
  bool realtime_ = false;
  WallClock* wall_ = nullptr;
  uint64_t wall_start_ns_ = 0;
  uint64_t paced_until_ = 0;
};

}  // namespace sim
