// The hex dump of a 10-block Read (5120 bytes, 320 rows) into /dev/null,
// beside its floor: the same finished text handed to stdio in one call.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "TOOLS/tools.h"
#include "bench/support/quiet_stdout.h"

namespace {

constexpr uint16_t kBytes = 5120;

dos::static_array<unsigned char, kBytes> data;

// Every byte value, printable and not, as a disk's blocks would hold them.
void fill() {
  for (unsigned i = 0; i < kBytes; ++i) data[i] = uint8_t(i * 7 + i / 512);
}

void BM_PrintBuffer5120(benchmark::State& state) {
  fill();
  vyx_bench::QuietStdout quiet;
  for (auto _ : state) print_buffer(data, kBytes);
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
  for (auto _ : state) std::fwrite(text.data(), 1, text.size(), stdout);
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_WriteSameText);

}  // namespace

BENCHMARK_MAIN();
