#include "sim/clock.h"

#include <time.h>

namespace sim {
namespace {

uint64_t wall_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// Pacing works in steps of this much virtual time, so that the many tiny
// advances of register accesses do not each cost a system call.
constexpr uint64_t kPaceStep = 1000000;  // 1 ms

}  // namespace

void Clock::advance_to(uint64_t t) {
  if (t <= now_) return;
  now_ = t;
  if (realtime_ && now_ >= paced_until_ + kPaceStep) pace();
}

void Clock::set_realtime(bool on) {
  realtime_ = on;
  wall_start_ns_ = wall_ns() - now_;
  paced_until_ = now_;
}

void Clock::pace() {
  uint64_t target = wall_start_ns_ + now_;
  uint64_t wall = wall_ns();
  if (target > wall) {
    uint64_t d = target - wall;
    timespec ts{time_t(d / 1000000000u), long(d % 1000000000u)};
    nanosleep(&ts, nullptr);
  }
  paced_until_ = now_;
}

}  // namespace sim
