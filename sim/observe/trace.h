// The bus trace: one line per bus event, each with its virtual time, written
// as the events happen.
#pragma once

#include <cstdio>
#include <memory>
#include <vector>

#include "sim/chip/observer.h"

namespace sim {

// Returns an observer that writes the trace to `out`; with `script` it also
// lists each script instruction executed, with `registers` each host access
// to a controller register. Each line names its bus as `labels[bus]` (the
// number the operator knows the controller by), or as its index where
// `labels` has none.
std::unique_ptr<BusObserver> make_bus_trace(FILE* out, bool script, bool registers = false,
                                            std::vector<int> labels = {});

}  // namespace sim
