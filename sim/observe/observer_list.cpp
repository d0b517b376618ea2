/*
 * Passes each bus event on to several observers by calling the same method on each with unchanged
 * arguments, so a machine that reports to one observer can feed many. An observer goes into the
 * general list and, if it asks for them, into separate lists for instruction and register reports.
 * Those two reports loop over their own lists alone, and the same lists decide what this object
 * itself asks for. Calls are made directly, so an event returns only after the last observer has
 * handled it.
 */
#include "sim/observe/observer_list.h"

namespace sim {

// The two wants questions are asked once, here, so a later change of answer has no effect. A
// nested ObserverList must therefore be filled before it is added. An observer added twice gets
// each report twice. No observer may call this from inside a report, since growing a vector
// invalidates the loop running over it.
void ObserverList::add(BusObserver* observer) {
  if (observer == nullptr) return;
  observers_.push_back(observer);
  if (observer->wants_instructions()) want_instructions_.push_back(observer);
  if (observer->wants_registers()) want_registers_.push_back(observer);
}

void ObserverList::arbitration(int bus, uint64_t t, int id) {
  for (BusObserver* o : observers_) o->arbitration(bus, t, id);
}

void ObserverList::selection(int bus, uint64_t t, int initiator, int target, bool atn,
                             bool answered) {
  for (BusObserver* o : observers_) o->selection(bus, t, initiator, target, atn, answered);
}

void ObserverList::reselection(int bus, uint64_t t, int target, int initiator) {
  for (BusObserver* o : observers_) o->reselection(bus, t, target, initiator);
}

void ObserverList::connection_setting(int bus, uint64_t t, uint8_t scntl3, uint8_t sync_xfer) {
  for (BusObserver* o : observers_) o->connection_setting(bus, t, scntl3, sync_xfer);
}

void ObserverList::transfer(int bus, uint64_t t, Phase phase, const uint8_t* bytes, std::size_t n) {
  for (BusObserver* o : observers_) o->transfer(bus, t, phase, bytes, n);
}

void ObserverList::request(int bus, uint64_t t, Phase phase) {
  for (BusObserver* o : observers_) o->request(bus, t, phase);
}

void ObserverList::atn(int bus, uint64_t t, bool asserted) {
  for (BusObserver* o : observers_) o->atn(bus, t, asserted);
}

void ObserverList::ack_released(int bus, uint64_t t) {
  for (BusObserver* o : observers_) o->ack_released(bus, t);
}

void ObserverList::bus_free(int bus, uint64_t t, bool expected) {
  for (BusObserver* o : observers_) o->bus_free(bus, t, expected);
}

void ObserverList::bus_reset(int bus, uint64_t t, int by) {
  for (BusObserver* o : observers_) o->bus_reset(bus, t, by);
}

void ObserverList::bus_reset_end(int bus, uint64_t t) {
  for (BusObserver* o : observers_) o->bus_reset_end(bus, t);
}

void ObserverList::condition(int bus, uint64_t t, int reg, uint8_t bit) {
  for (BusObserver* o : observers_) o->condition(bus, t, reg, bit);
}

void ObserverList::script_interrupt(int bus, uint64_t t, uint32_t code) {
  for (BusObserver* o : observers_) o->script_interrupt(bus, t, code);
}

void ObserverList::script_start(int bus, uint32_t addr) {
  for (BusObserver* o : observers_) o->script_start(bus, addr);
}

void ObserverList::instruction(int bus, uint64_t t, uint32_t addr, const uint32_t* words, int n) {
  for (BusObserver* o : want_instructions_) o->instruction(bus, t, addr, words, n);
}

void ObserverList::register_access(int bus, uint64_t t, bool write, int reg, uint8_t value,
                                   bool port, uint32_t addr) {
  for (BusObserver* o : want_registers_) o->register_access(bus, t, write, reg, value, port, addr);
}

void ObserverList::settled(uint64_t t) {
  for (BusObserver* o : observers_) o->settled(t);
}

}  // namespace sim
