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

#include <cstdio>
#include <memory>

#include "sim/observer.h"

namespace sim {

// Returns an observer that writes the dump of buses 0 to `buses` - 1 to
// `out` (reports of other buses are ignored). The dump is complete when
// the observer is destroyed; `out` is flushed then but not closed.
std::unique_ptr<BusObserver> make_vcd_writer(FILE* out, int buses);

}  // namespace sim
