// Host time of the simulated controller: raw script instructions, and one
// whole 10-block READ command through the bus.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/support/bench_main.h"
#include "sim/chip/controller.h"
#include "sim/machine.h"
#include "sim/observe/trace.h"
#include "tests/sim/sim_fixture.h"

namespace {

using simtest::mem;

// Two nested 8-bit counters in SCRATCHA0/1: 3 instructions per inner step.
constexpr uint32_t kLoop = 0x24000;
constexpr uint32_t kCountLoop[] = {
    0x7E340100, 0,           // 00 SCRATCHA0 += 1
    0x72340000, 0,           // 08 SCSI_FIRST_BYTE = SCRATCHA0
    0x80840000, 0xFFFFFFE8,  // 10 JUMP 00 if not data 0
    0x7E350100, 0,           // 18 SCRATCHA1 += 1
    0x72350000, 0,           // 20 SCSI_FIRST_BYTE = SCRATCHA1
    0x80840000, 0xFFFFFFD0,  // 28 JUMP 00 if not data 0
    0x98080000, 0x42,        // 30 INT 0x42
};

// How the machine is watched while the loop runs.
enum class Watch {
  kNone,     // no observer
  kEvents,   // an observer of bus events only (tracing off, a waveform dump)
  kListing,  // an observer that also wants every instruction
  kTrace,    // the bus trace without script lines (--trace), into /dev/null
};

struct Listing : sim::BusObserver {
  uint64_t seen = 0;
  void instruction(int, uint64_t, uint32_t, const uint32_t*, int) override { ++seen; }
  bool wants_instructions() const override { return listing; }
  bool listing = false;
};

void script_instructions(benchmark::State& state, Watch watch) {
  simtest::Rig rig;
  Listing observer;
  observer.listing = watch == Watch::kListing;
  FILE* null = std::fopen("/dev/null", "w");
  std::unique_ptr<sim::BusObserver> trace = sim::make_bus_trace(null, false);
  if (watch == Watch::kTrace) {
    rig.machine.set_observer(trace.get());
  } else if (watch != Watch::kNone) {
    rig.machine.set_observer(&observer);
  }
  std::memcpy(mem(kLoop), kCountLoop, sizeof kCountLoop);
  sim::Controller& chip = rig.chip();
  uint64_t before = chip.instructions();
  for (auto _ : state) {
    rig.start_at(kLoop);
    benchmark::DoNotOptimize(rig.wait(1000).code);
  }
  double executed = double(chip.instructions() - before);
  state.counters["instructions/s"] = benchmark::Counter(executed, benchmark::Counter::kIsRate);
  rig.machine.set_observer(nullptr);
  trace.reset();
  std::fclose(null);
}

// The processor alone, without an observer: what a model built without any
// hooks would run, since an untraced burst holds no hook at all.
void BM_ScriptInstructions(benchmark::State& state) {
  script_instructions(state, Watch::kNone);
}
BENCHMARK(BM_ScriptInstructions)->Unit(benchmark::kMicrosecond);

// The same with an observer that does not list instructions.
void BM_ScriptInstructionsObserved(benchmark::State& state) {
  script_instructions(state, Watch::kEvents);
}
BENCHMARK(BM_ScriptInstructionsObserved)->Unit(benchmark::kMicrosecond);

// The same under the bus trace without its script lines: the processor
// must run as it does unwatched.
void BM_ScriptInstructionsTraced(benchmark::State& state) {
  script_instructions(state, Watch::kTrace);
}
BENCHMARK(BM_ScriptInstructionsTraced)->Unit(benchmark::kMicrosecond);

// The same with every instruction reported (--trace-script).
void BM_ScriptInstructionsListed(benchmark::State& state) {
  script_instructions(state, Watch::kListing);
}
BENCHMARK(BM_ScriptInstructionsListed)->Unit(benchmark::kMicrosecond);

// A disk-like target that answers one READ of 10 blocks, again and again.
class ReadTarget : public sim::Target {
 public:
  bool select(bool, uint64_t) override {
    step_ = 0;
    return true;
  }
  sim::Request next(uint64_t now) override {
    static constexpr sim::Phase kPhases[] = {sim::Phase::kMessageOut, sim::Phase::kCommand,
                                             sim::Phase::kDataIn, sim::Phase::kStatus,
                                             sim::Phase::kMessageIn};
    sim::Request r;
    r.at = now;
    if (step_ < 5) {
      r.kind = sim::Request::kPhase;
      r.phase = kPhases[step_];
    } else {
      r.kind = sim::Request::kBusFree;
    }
    return r;
  }
  std::size_t send(uint8_t* dst, std::size_t n, bool&, uint64_t) override {
    if (step_ == 2) {
      std::size_t k = std::min(n, kDataBytes - sent_);
      std::memcpy(dst, data_ + sent_, k);
      sent_ += k;
      if (sent_ == kDataBytes) {
        sent_ = 0;
        ++step_;
      }
      return k;
    }
    dst[0] = 0;
    ++step_;
    return 1;
  }
  std::size_t receive(const uint8_t*, std::size_t n, bool, uint64_t) override {
    ++step_;
    return n;
  }
  void ack_released(uint64_t) override {}
  sim::Action pending(uint64_t) override { return {}; }
  void action_done(bool, uint64_t) override {}
  void bus_reset(uint64_t) override {}
  void abandon(uint64_t) override {}

 private:
  int step_ = 0;
  std::size_t sent_ = 0;
  std::vector<uint8_t> random_ = vyx_bench::random_bytes(5120);
  uint8_t* data_ = random_.data();
  static constexpr std::size_t kDataBytes = 5120;
};

void BM_TenBlockRead(benchmark::State& state) {
  simtest::Rig rig;
  rig.machine.attach(0, 0, std::make_unique<ReadTarget>());
  rig.data_blocks(10);
  rig.entry(cmd_adr_off, 10, simtest::kCmd);
  rig.run(start_offset[kStartSelfTest]);  // warm
  uint64_t before = rig.chip().instructions();
  int64_t commands = 0;
  for (auto _ : state) {
    simtest::Stop s = rig.command();
    if (s.code != 0 || s.dstat != DSTAT_SIR) state.SkipWithError("command failed");
    ++commands;
  }
  state.counters["instructions/command"] =
      double(rig.chip().instructions() - before) / double(std::max<int64_t>(commands, 1));
}
BENCHMARK(BM_TenBlockRead)->Unit(benchmark::kNanosecond);

const vyx_bench::Ratio observed("instructions observed / alone", "BM_ScriptInstructionsObserved",
                                "BM_ScriptInstructions");
const vyx_bench::Ratio traced("instructions under --trace / alone", "BM_ScriptInstructionsTraced",
                              "BM_ScriptInstructions");
const vyx_bench::Ratio listed("instructions listed / alone", "BM_ScriptInstructionsListed",
                              "BM_ScriptInstructions");

}  // namespace
