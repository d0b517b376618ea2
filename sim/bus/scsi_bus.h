// One SCSI bus: the targets at ids 0 to 6, who holds the bus, and what each
// idle target means to do by itself. The controller drives it and reports
// what happens on it to the observer; the bus only keeps the state.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "sim/bus/scsi.h"

namespace sim {

constexpr uint64_t kNever = UINT64_MAX;
// Times a target names beyond this (some 146 years) count as never, so that
// sums on the clock cannot wrap.
constexpr uint64_t kHorizon = uint64_t(1) << 62;

class ScsiBus {
 public:
  static constexpr int kTargets = 7;

  // Who started the current connection.
  enum class Role : uint8_t {
    kNone,
    kInitiator,  // the controller selected, or was reselected by, the target
    kTarget,     // another initiator selected the controller
  };

  ScsiBus() = default;
  ScsiBus(const ScsiBus&) = delete;
  ScsiBus& operator=(const ScsiBus&) = delete;

  void attach(int id, std::unique_ptr<Target> target);
  Target* target(int id) const { return id >= 0 && id < kTargets ? targets_[id].get() : nullptr; }

  // The connection: the id of the other device, or -1 when the bus is free.
  int connected() const { return connected_; }
  Role role() const { return role_; }
  Target* peer() const { return connected_ < 0 ? nullptr : targets_[connected_].get(); }
  // A connected target has no action of its own.
  void connect(int id, Role role) {
    connected_ = id;
    role_ = role;
    actions_[id] = Action{};
    find_reset();
  }
  void release() {
    connected_ = -1;
    role_ = Role::kNone;
  }

  // The action of each idle target, as last asked. Times never lie in the
  // past of `now`, nor before `not_before` of a target that just acted, so a
  // target that repeats itself cannot hold virtual time still.
  void refresh(int id, uint64_t now);
  void refresh_all(uint64_t now);
  const Action& action(int id) const { return actions_[id]; }
  // The target carried out its action at `now`.
  void action_done(int id, bool ok, uint64_t now);

  // Earliest bus reset any idle target has planned, or kNever.
  uint64_t earliest_reset(int& id) const {
    id = reset_id_;
    return reset_at_;
  }
  // Earliest reselection (if `reselect`) or selection of the controller (if
  // `select_host`) planned, or kNever.
  uint64_t earliest_answer(bool reselect, bool select_host, int& id) const;

  // RST: every target drops its connection and state.
  void reset_targets(uint64_t now);

 private:
  std::array<std::unique_ptr<Target>, kTargets> targets_{};
  std::array<Action, kTargets> actions_{};
  std::array<uint64_t, kTargets> not_before_{};
  int connected_ = -1;
  Role role_ = Role::kNone;
  // The earliest planned reset, kept up to date as the actions change.
  uint64_t reset_at_ = kNever;
  int reset_id_ = -1;
  void find_reset();
};

}  // namespace sim
