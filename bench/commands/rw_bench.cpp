// A 10-block READ through the whole stack (command layer, script engine,
// simulated controller, bus and disk on an image file) beside a plain pread
// of the same 5120 random bytes from the same file, interleaved in one run,
// and the ratio of their median times.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "COMMANDS/commands.h"
#include "bench/support/bench_main.h"
#include "bench/support/quiet_stdout.h"
#include "sim/chip/controller.h"
#include "tests/support/scenario.h"

namespace {

constexpr uint32_t kBlock = 512;
constexpr uint32_t kBlocks = 2048;
constexpr uint16_t kCount = 10;
constexpr uint32_t kFirst = 100;
constexpr std::size_t kBytes = kCount * kBlock;

dos::static_array<unsigned char, kBytes> data;

const std::vector<uint8_t>& image_bytes() {
  static const std::vector<uint8_t> bytes = vyx_bench::random_bytes(std::size_t(kBlock) * kBlocks);
  return bytes;
}

// The image both sides read: made once, of random bytes, removed at exit.
struct Image {
  Image() {
    char name[] = "/tmp/vyx_rw_bench_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) std::abort();
    const auto& bytes = image_bytes();
    if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
    close(fd);
    path = name;
  }
  ~Image() { unlink(path.c_str()); }
  std::string path;
};

const std::string& image_path() {
  static const Image image;
  return image.path;
}

void BM_DRwRead10Blocks(benchmark::State& state) {
  vyx_test::Scenario s;
  sim::disk::DiskOptions options;
  options.image = image_path();
  options.unit_attention = false;
  s.attach_disk(0, options);
  s.bring_up_attached(0, kBlocks - 1, kBlock);
  const uint64_t executed_before = s.controller().instructions();
  {
    vyx_bench::QuietStdout quiet;
    for (auto _ : state) {
      if (d_rw(1, 0, kFirst, kCount, data.ptr(), uint16_t(data.size())) != 0) {
        state.SkipWithError("READ failed");
        break;
      }
      benchmark::DoNotOptimize(data[0]);
    }
  }
  if (data[kBytes - 1] != image_bytes()[kFirst * kBlock + kBytes - 1])
    state.SkipWithError("wrong data");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
  // Script instructions the controller model runs per command, to show
  // where the time goes.
  state.counters["instructions"] = benchmark::Counter(
      double(s.controller().instructions() - executed_before) / double(state.iterations()));
}
BENCHMARK(BM_DRwRead10Blocks)->Unit(benchmark::kMicrosecond);

void BM_PlainPread(benchmark::State& state) {
  int fd = open(image_path().c_str(), O_RDONLY);
  std::vector<uint8_t> buf(kBytes);
  for (auto _ : state) {
    if (pread(fd, buf.data(), kBytes, off_t(kFirst) * kBlock) != ssize_t(kBytes)) {
      state.SkipWithError("pread failed");
      break;
    }
    benchmark::DoNotOptimize(buf.data());
  }
  close(fd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_PlainPread)->Unit(benchmark::kMicrosecond);

const vyx_bench::Ratio rw_over_pread("d_rw / pread of the same bytes", "BM_DRwRead10Blocks",
                                     "BM_PlainPread");

}  // namespace
