// The bus trace: one line per bus event, each with its virtual time, written
// as the events happen.
#pragma once

#include <cstdio>
#include <memory>

#include "sim/observer.h"

namespace sim {

// Returns an observer that writes the trace to `out`; with `script` it also
// lists each script instruction executed, with `registers` each host access
// to a controller register.
std::unique_ptr<BusObserver> make_bus_trace(FILE* out, bool script, bool registers = false);

}  // namespace sim
