// Host time of a 10-block READ through the whole stack (the program's d_rw,
// start_script, the controller, the bus and a disk on memory) with the
// waveform dump into /dev/null, against the same READ without it. The dump
// draws about ten line changes per byte, so its cost grows with the data.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "COMMANDS/commands.h"
#include "bench/support/median_reporter.h"
#include "bench/support/quiet_stdout.h"
#include "sim/vcd.h"
#include "tests/support/scenario.h"

namespace {

dos::static_array<unsigned char, 5120> data;

void read_10_blocks(benchmark::State& state, bool dump) {
  vyx_test::Scenario s;
  sim::disk::DiskOptions options = vyx_test::small_disk();
  options.unit_attention = false;
  s.attach_disk(0, options);
  s.bring_up_attached(0, 2047, 512);
  FILE* null = std::fopen("/dev/null", "w");
  std::unique_ptr<sim::BusObserver> vcd;
  if (dump) {
    vcd = sim::make_vcd_writer(null, 1);
    s.machine().set_observer(vcd.get());
  }
  {
    vyx_bench::QuietStdout quiet;
    for (auto _ : state) {
      if (d_rw(1, 0, 16, 10, data.ptr(), uint16_t(data.size())) != 0) {
        state.SkipWithError("READ failed");
        break;
      }
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 5120);
  s.machine().set_observer(nullptr);
  vcd.reset();
  std::fclose(null);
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
