// Host time of one READ command through the whole stack (the program's d_rw,
// start_script, the controller, the bus and a disk on memory), with tracing
// off and on. Off means no observer: the machine then only tests a null
// pointer at each event, so "off" is the cost of a READ as if the trace did
// not exist. Beside it: an observer that does nothing (the price of the
// hooks themselves) and the real trace into /dev/null, without and with the
// script instructions.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/support/bench_main.h"
#include "bench/support/read_stack.h"
#include "sim/observe/trace.h"

namespace {

dos::static_array<unsigned char, 1024> data;

enum Tracing { kOff, kNullObserver, kTrace, kTraceScript };

void BM_ReadCommand(benchmark::State& state) {
  const auto tracing = Tracing(state.range(0));
  vyx_bench::ReadStack stack;
  if (tracing == kNullObserver) stack.observe(std::make_unique<sim::BusObserver>());
  if (tracing >= kTrace) stack.observe(sim::make_bus_trace(stack.null(), tracing == kTraceScript));
  // Two blocks, as the menu's Read of "0,16,2" asks.
  stack.time_reads(state, 2, data);
}
BENCHMARK(BM_ReadCommand)
    ->ArgName("tracing")
    ->Arg(kOff)
    ->Arg(kNullObserver)
    ->Arg(kTrace)
    ->Arg(kTraceScript)
    ->Unit(benchmark::kMicrosecond);

const vyx_bench::Ratio hooks("READ with a null observer / without", "BM_ReadCommand/tracing:1",
                             "BM_ReadCommand/tracing:0");
const vyx_bench::Ratio traced("READ with --trace / without", "BM_ReadCommand/tracing:2",
                              "BM_ReadCommand/tracing:0");
const vyx_bench::Ratio scripted("READ with --trace-script / without", "BM_ReadCommand/tracing:3",
                                "BM_ReadCommand/tracing:0");

}  // namespace
