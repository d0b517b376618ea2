#include "sim/clock.h"

#include <time.h>

namespace sim {
namespace {

class SystemWallClock final : public WallClock {
 public:
  uint64_t now_ns() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
  }
  void sleep_ns(uint64_t d) override {
    timespec ts{time_t(d / 1000000000u), long(d % 1000000000u)};
    nanosleep(&ts, nullptr);
  }
};

// Pacing works in steps of this much virtual time, so that the many tiny
// advances of register accesses do not each cost a system call.
constexpr uint64_t kPaceStep = 1000000;  // 1 ms

}  // namespace

WallClock& system_wall_clock() {
  static SystemWallClock clock;
  return clock;
}

void Clock::advance_to(uint64_t t) {
  if (t <= now_) return;
  now_ = t;
  if (realtime_ && now_ >= paced_until_ + kPaceStep) pace();
}

void Clock::set_realtime(bool on, WallClock& wall) {
  realtime_ = on;
  wall_ = &wall;
  wall_start_ns_ = wall.now_ns() - now_;
  paced_until_ = now_;
}

void Clock::pace() {
  uint64_t target = wall_start_ns_ + now_;
  uint64_t wall = wall_->now_ns();
  if (target > wall) wall_->sleep_ns(target - wall);
  paced_until_ = now_;
}

}  // namespace sim
