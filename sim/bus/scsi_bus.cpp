/*
 * Keeps a copy of what each unconnected target plans to do next, so the controller can look up the
 * earliest reset or reselection without calling the targets. Every change to a kept action here
 * ends in find_reset(), which keeps the cached earliest reset true. After action_done() the slot
 * stays empty until the next refresh.
 */
#include "sim/bus/scsi_bus.h"

#include <algorithm>

namespace sim {
namespace {
// A target that acts again at once after an action is moved this far on.
constexpr uint64_t kActionGap = 1000;
}  // namespace

void ScsiBus::attach(int id, std::unique_ptr<Target> target) {
  if (id < 0 || id >= kTargets) return;
  if (id == connected_) release();
  targets_[id] = std::move(target);
  actions_[id] = Action{};
  not_before_[id] = 0;
  find_reset();
}

void ScsiBus::refresh(int id, uint64_t now) {
  Target* t = targets_[id].get();
  Action a;
  if (t != nullptr && id != connected_) {
    a = t->pending(now);
    if (a.at >= kHorizon) a.kind = Action::kNone;
    // The latest time wins: a plan for 500, asked at 2000 of a target that acted at 1500, moves to
    // 2500.
    if (a.kind != Action::kNone) a.at = std::max({a.at, now, not_before_[id]});
  }
  actions_[id] = a;
  find_reset();
}

void ScsiBus::refresh_all(uint64_t now) {
  for (int id = 0; id < kTargets; ++id) {
    if (targets_[id]) refresh(id, now);
  }
}

void ScsiBus::action_done(int id, bool ok, uint64_t now) {
  not_before_[id] = now + kActionGap;
  actions_[id] = Action{};
  find_reset();
  targets_[id]->action_done(ok, now);
}

void ScsiBus::find_reset() {
  reset_at_ = kNever;
  reset_id_ = -1;
  for (int i = 0; i < kTargets; ++i) {
    if (actions_[i].kind == Action::kBusReset && actions_[i].at < reset_at_) {
      reset_at_ = actions_[i].at;
      reset_id_ = i;
    }
  }
}

uint64_t ScsiBus::earliest_answer(bool reselect, bool select_host, int& id) const {
  uint64_t best = kNever;
  // Ties go to the higher id, which wins arbitration.
  for (int i = kTargets - 1; i >= 0; --i) {
    const Action& a = actions_[i];
    bool wanted =
        (a.kind == Action::kReselect && reselect) || (a.kind == Action::kSelectHost && select_host);
    // `id` is written only on a match, so it holds nothing useful when kNever is returned.
    if (wanted && a.at < best) {
      best = a.at;
      id = i;
    }
  }
  return best;
}

void ScsiBus::reset_targets(uint64_t now) {
  // Must come first: refresh() gives a connected target no action, so its plans after the reset
  // would be lost.
  release();
  for (auto& t : targets_) {
    if (t) t->bus_reset(now);
  }
  refresh_all(now);
}

}  // namespace sim
