// The whole stack set up for timing READ commands: the program brought up on
// a machine with one disk on memory holding random bytes (no unit attention,
// so every READ is timed alike), and /dev/null open for a trace or a dump to
// write into.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "COMMANDS/commands.h"
#include "bench/support/bench_main.h"
#include "bench/support/quiet_stdout.h"
#include "sim/disk/disk.h"
#include "sim/machine.h"
#include "tests/support/scenario.h"

namespace vyx_bench {

class ReadStack {
 public:
  ReadStack() {
    sim::disk::Disk& disk = s_.attach_disk(0, vyx_test::quiet_disk());
    const auto bytes = random_bytes(2048 * 512);
    sim::disk::image_of(disk)->write(0, bytes.data(), bytes.size());
    s_.bring_up_attached(0, 2047, 512);
  }
  ~ReadStack() {
    s_.machine().set_observer(nullptr);
    observer_.reset();  // may still write to null_
    std::fclose(null_);
  }
  ReadStack(const ReadStack&) = delete;
  ReadStack& operator=(const ReadStack&) = delete;

  FILE* null() const { return null_; }
  // Every bus event goes to `observer` from now on, kept here until the end.
  void observe(std::unique_ptr<sim::BusObserver> observer) {
    observer_ = std::move(observer);
    s_.machine().set_observer(observer_.get());
  }

  // One READ of `blocks` blocks from block 16 of drive 0 into `buffer` per
  // iteration, with standard output into /dev/null; a failed READ ends the
  // benchmark with an error.
  template <std::size_t N>
  void time_reads(benchmark::State& state, uint16_t blocks,
                  dos::static_array<unsigned char, N>& buffer) {
    QuietStdout quiet;
    for (auto _ : state) {
      if (d_rw(1, 0, 16, blocks, buffer.ptr(), uint16_t(buffer.size())) != 0) {
        state.SkipWithError("READ failed");
        break;
      }
    }
  }

 private:
  vyx_test::Scenario s_;
  std::unique_ptr<sim::BusObserver> observer_;
  FILE* null_ = std::fopen("/dev/null", "w");
};

}  // namespace vyx_bench
