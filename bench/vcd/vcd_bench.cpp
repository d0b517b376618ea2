// Host time of a 10-block READ through the whole stack (the program's d_rw,
// start_script, the controller, the bus and a disk on memory) with the
// waveform dump into /dev/null, against the same READ without it. The dump
// draws about ten line changes per byte, so its cost grows with the data.
#include <benchmark/benchmark.h>

#include "bench/support/median_reporter.h"
#include "bench/support/read_stack.h"
#include "sim/vcd.h"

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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vyx_bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("READ with --vcd / without, throughput (medians)", "BM_Read10BlocksWithVcd",
                       "BM_Read10Blocks");
  benchmark::Shutdown();
  return 0;
}
