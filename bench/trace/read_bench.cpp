// Host time of one READ command through the whole stack (the program's d_rw,
// start_script, the controller, the bus and a disk on memory), with tracing
// off and on. Off means no observer: the machine then only tests a null
// pointer at each event, so "off" is the cost of a READ as if the trace did
// not exist. Beside it: an observer that does nothing (the price of the
// hooks themselves) and the real trace into /dev/null, without and with the
// script instructions.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "COMMANDS/commands.h"
#include "bench/support/quiet_stdout.h"
#include "sim/trace.h"
#include "tests/support/scenario.h"

namespace {

dos::static_array<unsigned char, 1024> data;

enum Tracing { kOff, kNullObserver, kTrace, kTraceScript };

void BM_ReadCommand(benchmark::State& state) {
  const auto tracing = Tracing(state.range(0));
  vyx_test::Scenario s;
  sim::disk::DiskOptions options = vyx_test::small_disk();
  options.unit_attention = false;
  s.attach_disk(0, options);
  s.bring_up_attached(0, 2047, 512);

  FILE* null = std::fopen("/dev/null", "w");
  sim::BusObserver nothing;
  std::unique_ptr<sim::BusObserver> trace;
  if (tracing == kNullObserver) s.machine().set_observer(&nothing);
  if (tracing >= kTrace) {
    trace = sim::make_bus_trace(null, tracing == kTraceScript);
    s.machine().set_observer(trace.get());
  }
  {
    vyx_bench::QuietStdout quiet;
    for (auto _ : state) {
      // Two blocks, as the menu's Read of "0,16,2" asks.
      if (d_rw(1, 0, 16, 2, data.ptr(), uint16_t(data.size())) != 0) {
        state.SkipWithError("READ failed");
        break;
      }
    }
  }
  s.machine().set_observer(nullptr);
  trace.reset();
  std::fclose(null);
}
BENCHMARK(BM_ReadCommand)
    ->ArgName("tracing")
    ->Arg(kOff)
    ->Arg(kNullObserver)
    ->Arg(kTrace)
    ->Arg(kTraceScript)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
