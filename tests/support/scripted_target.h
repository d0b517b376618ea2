// A target for tests that follows a list of steps: the phases it asks for
// and the bytes it sends or takes, when it disconnects, reselects, resets
// the bus or selects the controller, and when it stops answering.
//
// Each step begins when the one before it ended (the first when the target
// is first asked anything, i.e. when it is attached); `delay` counts from
// then. Steps that need the bus free
// (reselect, select_host, bus_reset, refuse) first end a connection that is
// still up. `end()` marks the end of one connection's steps: reached while
// connected the target frees the bus; when the controller gives up on the
// connection or the bus is reset, the target drops the steps up to and
// including the next `end()`. With no steps left a connected target frees
// the bus; a selection is answered unless the next step is `refuse()`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/bus/scsi.h"

namespace sim {

class ScriptedTarget : public Target {
 public:
  struct Step {
    enum Kind : uint8_t {
      kIn,          // go to `phase` and send `bytes`
      kOut,         // go to `phase` and take `count` bytes
      kDisconnect,  // free the bus
      kReselect,    // reselect the initiator
      kSelectHost,  // select the controller as another initiator
      kBusReset,    // assert RST
      kStall,       // stop handshaking for good
      kRefuse,      // do not answer the next selection
      kEnd,         // end of one connection's steps
    };
    Kind kind = kEnd;
    Phase phase = Phase::kDataOut;
    std::vector<uint8_t> bytes;
    std::size_t count = 0;
    uint64_t delay = 0;
    bool bad_parity = false;
  };

  static Step in(Phase phase, std::vector<uint8_t> bytes, uint64_t delay = 0);
  static Step in_bad_parity(Phase phase, std::vector<uint8_t> bytes);
  static Step out(Phase phase, std::size_t count, uint64_t delay = 0);
  static Step disconnect(uint64_t delay = 0);
  static Step reselect(uint64_t delay);
  static Step select_host(uint64_t delay);
  static Step reset_bus(uint64_t delay);
  static Step stall();
  static Step refuse();
  static Step end();

  explicit ScriptedTarget(std::vector<Step> steps = {}) : steps_(std::move(steps)) {}
  void add(const std::vector<Step>& steps) {
    steps_.insert(steps_.end(), steps.begin(), steps.end());
  }

  // What the target saw.
  const std::vector<uint8_t>& received(Phase phase) const { return received_[int(phase) & 7]; }
  int selections() const { return selections_; }
  bool selected_with_atn() const { return last_atn_; }
  int resets() const { return resets_; }
  int abandons() const { return abandons_; }
  uint8_t sync_xfer() const { return sync_xfer_; }
  bool is_connected() const { return connected_; }

  // Target
  bool select(bool atn, uint64_t now) override;
  Request next(uint64_t now) override;
  std::size_t send(uint8_t* dst, std::size_t n, bool& bad_parity, uint64_t now) override;
  std::size_t receive(const uint8_t* src, std::size_t n, bool atn, uint64_t now) override;
  void ack_released(uint64_t now) override;
  Action pending(uint64_t now) override;
  void action_done(bool ok, uint64_t now) override;
  void bus_reset(uint64_t now) override;
  void abandon(uint64_t now) override;
  void transfer_setting(uint8_t sync_xfer, uint64_t now) override;

 private:
  const Step* current() const { return pos_ < steps_.size() ? &steps_[pos_] : nullptr; }
  void finish_step(uint64_t now);
  void skip_end_markers();
  void drop_connection(uint64_t now);
  void touch(uint64_t now) {
    if (!started_) begin_ = now;
    started_ = true;
  }

  std::vector<Step> steps_;
  std::size_t pos_ = 0;
  std::size_t offset_ = 0;  // bytes of the current step moved so far
  uint64_t begin_ = 0;
  bool connected_ = false;
  bool started_ = false;

  std::array<std::vector<uint8_t>, 8> received_{};
  int selections_ = 0;
  bool last_atn_ = false;
  int resets_ = 0;
  int abandons_ = 0;
  uint8_t sync_xfer_ = 0;
};

}  // namespace sim
