// What the bus and the controller report as they work, for the bus trace
// and the waveform dump. Every hook has an empty default; a machine without
// an observer calls none. A new hook is forwarded by ObserverList too
// (sim/observe/observer_list.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/bus/scsi.h"

namespace sim {

class BusObserver {
 public:
  virtual ~BusObserver() = default;
  // `bus` numbers the controllers (0 = first) so several buses share one trace.
  virtual void arbitration(int bus, uint64_t t, int id) { (void)bus, (void)t, (void)id; }
  virtual void selection(int bus, uint64_t t, int initiator, int target, bool atn, bool answered) {
    (void)bus, (void)t, (void)initiator, (void)target, (void)atn, (void)answered;
  }
  virtual void reselection(int bus, uint64_t t, int target, int initiator) {
    (void)bus, (void)t, (void)target, (void)initiator;
  }
  // The synchronous setting the controller uses in the new connection.
  virtual void connection_setting(int bus, uint64_t t, uint8_t scntl3, uint8_t sync_xfer) {
    (void)bus, (void)t, (void)scntl3, (void)sync_xfer;
  }
  // Bytes moved in one information phase by one block move.
  virtual void transfer(int bus, uint64_t t, Phase phase, const uint8_t* bytes, std::size_t n) {
    (void)bus, (void)t, (void)phase, (void)bytes, (void)n;
  }
  // The connected target asserts REQ in `phase` (reported when the
  // controller meets the request, also when it moves nothing in it: a phase
  // mismatch, a request during WAIT DISCONNECT). Reported again for the
  // same request as a block move goes on.
  virtual void request(int bus, uint64_t t, Phase phase) { (void)bus, (void)t, (void)phase; }
  // The script raised (SET ATN) or dropped (CLEAR ATN) ATN. ATN raised by a
  // selection, and dropped before the last byte of a message out, at a bus
  // free or a reset, follow from the other hooks.
  virtual void atn(int bus, uint64_t t, bool asserted) { (void)bus, (void)t, (void)asserted; }
  // The script released the ACK held after the last message-in byte (CLEAR
  // ACK), or the chip released it between the bytes of a message-in move.
  virtual void ack_released(int bus, uint64_t t) { (void)bus, (void)t; }
  virtual void bus_free(int bus, uint64_t t, bool expected) { (void)bus, (void)t, (void)expected; }
  // RST driven: by = the SCSI id that drove it (7 = the controller).
  virtual void bus_reset(int bus, uint64_t t, int by) { (void)bus, (void)t, (void)by; }
  // RST released: by the chip when SCSI_CTL1 lets it go (or a chip reset
  // clears it), for a target's reset at the end of its hold time (reported
  // with the reset, so `t` may lie ahead).
  virtual void bus_reset_end(int bus, uint64_t t) { (void)bus, (void)t; }
  // A condition the controller raised: register offset (DSTAT 0x0C, SIST0
  // 0x42, SIST1 0x43) and the bit.
  virtual void condition(int bus, uint64_t t, int reg, uint8_t bit) {
    (void)bus, (void)t, (void)reg, (void)bit;
  }
  // An INT instruction stops the script with `code`; its condition follows.
  virtual void script_interrupt(int bus, uint64_t t, uint32_t code) {
    (void)bus, (void)t, (void)code;
  }
  // The script on `bus` begins at physical `addr`: offsets count from there.
  // Said by whoever placed the script; without it the first instruction
  // fetched is taken as the start.
  virtual void script_start(int bus, uint32_t addr) { (void)bus, (void)addr; }
  // One script instruction fetched at physical `addr` (2 or 3 words).
  virtual void instruction(int bus, uint64_t t, uint32_t addr, const uint32_t* words, int n) {
    (void)bus, (void)t, (void)addr, (void)words, (void)n;
  }
  // Every bus has reported everything it did before `t`: later reports
  // of any bus are at `t` or after. The machine says so each time it has
  // brought all its controllers up to its clock.
  virtual void settled(uint64_t t) { (void)t; }
  // Whether instruction() is wanted (it is costly to report every one).
  virtual bool wants_instructions() const { return false; }
  // A host access to a register of the controller on `bus`: its offset, the
  // value read or written, and the port or memory-window address it used.
  virtual void register_access(int bus, uint64_t t, bool write, int reg, uint8_t value, bool port,
                               uint32_t addr) {
    (void)bus, (void)t, (void)write, (void)reg, (void)value, (void)port, (void)addr;
  }
  // Whether register_access() is wanted (the host polls ISTAT often).
  virtual bool wants_registers() const { return false; }
};

}  // namespace sim
