// Host time of a 10-block READ through the whole stack (the program's d_rw,
// start_script, the controller, the bus and a disk on memory) with the
// waveform dump into /dev/null, against the same READ without it, both
// reading random bytes. The dump draws a line change for every data line that
// flips, so its cost grows with the data and with how much the bytes differ.
#include <benchmark/benchmark.h>

#include "bench/support/bench_main.h"
#include "bench/support/read_stack.h"
#include "sim/observe/vcd.h"

namespace {

dos::static_array<unsigned char, 5120> data;

void read_10_blocks(benchmark::State& state, bool dump) {
  vyx_bench::ReadStack stack;
  if (dump) stack.observe(sim::make_vcd_writer(stack.null(), 1));
  stack.time_reads(state, 10, data);
  state.SetBytesProcessed(int64_t(state.iterations()) * 5120);
}

void BM_Read10Blocks(benchmark::State& state) {
  read_10_blocks(state, false);
}
void BM_Read10BlocksWithVcd(benchmark::State& state) {
  read_10_blocks(state, true);
}
BENCHMARK(BM_Read10Blocks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read10BlocksWithVcd)->Unit(benchmark::kMicrosecond);

const vyx_bench::Ratio with_vcd("READ with --vcd / without", "BM_Read10BlocksWithVcd",
                                "BM_Read10Blocks");

}  // namespace
