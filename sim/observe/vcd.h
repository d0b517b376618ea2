// The SCSI buses as a Value Change Dump (IEEE 1364), for waveform viewers
// and logic-analyser software: one scope per bus ("scsi0", "scsi1", ...),
// 1-bit wires BSY, SEL, ATN, RST, REQ, ACK, MSG, C/D, I/O, DB0 to DB7 and
// DBP, 1 = asserted, `z` on data lines nobody drives, times in nanoseconds
// of the virtual clock.
//
// The writer draws the lines from the bus events as the controller times
// them, with the edges inside each event at the moments of bus_timing.h;
// docs/waveforms.md lists them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sim/chip/observer.h"
#include "sim/disk/options.h"

namespace sim {

// Where the dump begins, as a logic analyser's trigger: at power-on, at
// the first bus reset, or at the selection that sends the first command of
// a kind or the N-th command (counted from 1 over every bus). Before it
// nothing is written but the lines' state, given at its moment.
struct VcdFrom {
  enum class Kind : uint8_t { kStart, kReset, kCommand, kNth };
  Kind kind = Kind::kStart;
  disk::FaultCommand command = disk::FaultCommand::kAny;
  uint64_t nth = 0;
};

// Reads --vcd-from's EVENT: "reset", a command as fault=KIND:CMD names it
// ("read", "write", "inquiry", ...), or a number N from 1. False, with what
// is wrong in `why`, for anything else.
bool parse_vcd_from(const char* text, VcdFrom& from, std::string& why);

// Returns an observer that writes the dump of buses 0 to `buses` - 1 to
// `out` (reports of other buses are ignored), from `from` on. Each bus is
// the scope `scsiN`, N being `labels[bus]` (the number the operator knows
// the controller by, as the trace labels it), or its index where `labels`
// has none; the scopes are declared in the order of N. The dump is complete
// when the observer is destroyed; `out` is flushed then but not closed.
std::unique_ptr<BusObserver> make_vcd_writer(FILE* out, int buses, const VcdFrom& from = {},
                                             std::vector<int> labels = {});

}  // namespace sim
