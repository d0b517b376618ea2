// Several observers on one machine: the bus trace and the waveform dump may
// watch the same run. Each report goes to every observer, in the order they
// were added.
#pragma once

#include <vector>

#include "sim/chip/observer.h"

namespace sim {

class ObserverList final : public BusObserver {
 public:
  // `observer` is not owned and must outlive its place in the list.
  void add(BusObserver* observer);
  bool empty() const { return observers_.empty(); }

  void arbitration(int bus, uint64_t t, int id) override;
  void selection(int bus, uint64_t t, int initiator, int target, bool atn, bool answered) override;
  void reselection(int bus, uint64_t t, int target, int initiator) override;
  void connection_setting(int bus, uint64_t t, uint8_t scntl3, uint8_t sync_xfer) override;
  void transfer(int bus, uint64_t t, Phase phase, const uint8_t* bytes, std::size_t n) override;
  void request(int bus, uint64_t t, Phase phase) override;
  void atn(int bus, uint64_t t, bool asserted) override;
  void ack_released(int bus, uint64_t t) override;
  void bus_free(int bus, uint64_t t, bool expected) override;
  void bus_reset(int bus, uint64_t t, int by) override;
  void bus_reset_end(int bus, uint64_t t) override;
  void condition(int bus, uint64_t t, int reg, uint8_t bit) override;
  void script_interrupt(int bus, uint64_t t, uint32_t code) override;
  void script_start(int bus, uint32_t addr) override;
  // Only to those that want instructions.
  void instruction(int bus, uint64_t t, uint32_t addr, const uint32_t* words, int n) override;
  void settled(uint64_t t) override;
  bool wants_instructions() const override { return !want_instructions_.empty(); }
  // Only to those that want register accesses.
  void register_access(int bus, uint64_t t, bool write, int reg, uint8_t value, bool port,
                       uint32_t addr) override;
  bool wants_registers() const override { return !want_registers_.empty(); }

 private:
  std::vector<BusObserver*> observers_;
  std::vector<BusObserver*> want_instructions_;
  std::vector<BusObserver*> want_registers_;
};

}  // namespace sim
