// What the bus trace costs when it is on: the events of one two-block READ,
// written to /dev/null, with and without the script instructions.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/support/bench_main.h"
#include "sim/observe/trace.h"

namespace {

using sim::Phase;

// The events a READ(6) of two 512-byte blocks reports, in order.
void read_command(sim::BusObserver& o, uint64_t t) {
  static const uint8_t identify[] = {0xC0};
  static const uint8_t cdb[] = {0x08, 0x00, 0x00, 0x10, 0x02, 0x00};
  static const std::vector<uint8_t> block = vyx_bench::random_bytes(512);
  static const uint8_t good[] = {0x00};
  o.arbitration(0, t, 7);
  o.selection(0, t + 1, 7, 0, true, true);
  o.connection_setting(0, t + 1, 0x33, 0x18);
  o.transfer(0, t + 2, Phase::kMessageOut, identify, 1);
  o.transfer(0, t + 3, Phase::kCommand, cdb, sizeof cdb);
  o.transfer(0, t + 4, Phase::kDataIn, block.data(), block.size());
  o.transfer(0, t + 5, Phase::kDataIn, block.data(), block.size());
  o.transfer(0, t + 6, Phase::kStatus, good, 1);
  o.transfer(0, t + 7, Phase::kMessageIn, good, 1);
  o.bus_free(0, t + 8, true);
  o.condition(0, t + 8, 0x0C, 0x04);
}

// The instructions the stored script runs for that READ: 41 fetches.
void read_instructions(sim::BusObserver& o, uint64_t t) {
  static const uint32_t jump[] = {0x878B0000, 0x00000030};
  static const uint32_t move[] = {0x1F000000, 0x00000008};
  static const uint32_t memory_move[] = {0xC0000004, 0x00012474, 0x0000D834};
  for (int i = 0; i < 30; ++i) o.instruction(0, t, 0x12350 + 8 * (i % 8), jump, 2);
  for (int i = 0; i < 7; ++i) o.instruction(0, t, 0x12398, move, 2);
  for (int i = 0; i < 4; ++i) o.instruction(0, t, 0x12488, memory_move, 3);
}

void BM_TraceOfOneRead(benchmark::State& state) {
  const bool script = state.range(0) != 0;
  FILE* null = std::fopen("/dev/null", "w");
  auto trace = sim::make_bus_trace(null, script);
  const uint32_t self_test[] = {0x98080000, 0x00000001};
  trace->instruction(0, 0, 0x12340, self_test, 2);  // fixes the script start
  uint64_t t = 0;
  for (auto _ : state) {
    read_command(*trace, t);
    if (script) read_instructions(*trace, t);
    t += 1000;
  }
  trace.reset();
  std::fclose(null);
}
BENCHMARK(BM_TraceOfOneRead)->ArgName("script")->Arg(0)->Arg(1);

const vyx_bench::Ratio script_lines("trace with script lines / without",
                                    "BM_TraceOfOneRead/script:1", "BM_TraceOfOneRead/script:0");

}  // namespace
