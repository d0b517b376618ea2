// The hex dump of a 10-block Read (5120 random bytes, 320 rows) into
// /dev/null, beside its floor: the same finished text handed to stdio in one
// call. Both end with the flush that the next prompt brings, so each side is
// one write, as in a session whose output no terminal reads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "TOOLS/tools.h"
#include "bench/support/bench_main.h"
#include "bench/support/quiet_stdout.h"

namespace {

constexpr uint16_t kBytes = 5120;

dos::static_array<unsigned char, kBytes> data;

void fill() {
  const auto bytes = vyx_bench::random_bytes(kBytes);
  std::memcpy(data.ptr().host(), bytes.data(), kBytes);
}

void BM_PrintBuffer5120(benchmark::State& state) {
  fill();
  vyx_bench::QuietStdout quiet;
  for (auto _ : state) {
    print_buffer(data, kBytes);
    std::fflush(stdout);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_PrintBuffer5120);

// The text print_buffer writes for the same bytes, written at once.
void BM_WriteSameText(benchmark::State& state) {
  fill();
  std::string text;
  {
    FILE* file = std::tmpfile();
    std::fflush(stdout);
    const int saved = dup(1);
    dup2(fileno(file), 1);
    print_buffer(data, kBytes);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) text += char(c);
    std::fclose(file);
  }
  vyx_bench::QuietStdout quiet;
  for (auto _ : state) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_WriteSameText);

const vyx_bench::Ratio dump_over_write("dump / one fwrite of its text", "BM_PrintBuffer5120",
                                       "BM_WriteSameText");

}  // namespace

int main(int argc, char** argv) {
  // Standard output as the program has it where no terminal reads it: one
  // large buffer, so each side's flush is one write.
  static char buffer[1 << 20];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  return vyx_bench::run_benchmarks(argc, argv);
}
