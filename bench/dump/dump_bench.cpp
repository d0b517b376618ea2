// The hex dump of a Read into /dev/null, beside its floor: the same finished
// text handed to stdio in one call. Lengths as users read them: a 10-block
// Read (5120 random bytes, 320 rows), one block, an INQUIRY's 36 bytes. Both
// sides end with the flush that the next prompt brings, so each is one
// write, as in a session whose output no terminal reads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "TOOLS/tools.h"
#include "bench/support/bench_main.h"
#include "bench/support/quiet_stdout.h"

namespace {

constexpr uint16_t kMostBytes = 5120;

dos::static_array<unsigned char, kMostBytes> data;

void fill() {
  const auto bytes = vyx_bench::random_bytes(kMostBytes);
  std::memcpy(data.ptr().host(), bytes.data(), kMostBytes);
}

void BM_PrintBuffer(benchmark::State& state) {
  fill();
  const auto length = uint16_t(state.range(0));
  vyx_bench::QuietStdout quiet;
  for (auto _ : state) {
    print_buffer(data, length);
    std::fflush(stdout);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * length);
}
BENCHMARK(BM_PrintBuffer)->Arg(36)->Arg(512)->Arg(kMostBytes);

// The text print_buffer writes for the same bytes, written at once.
void BM_WriteSameText(benchmark::State& state) {
  fill();
  const auto length = uint16_t(state.range(0));
  std::string text;
  {
    FILE* file = std::tmpfile();
    std::fflush(stdout);
    const int saved = dup(1);
    dup2(fileno(file), 1);
    print_buffer(data, length);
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
  state.SetBytesProcessed(int64_t(state.iterations()) * length);
}
BENCHMARK(BM_WriteSameText)->Arg(36)->Arg(512)->Arg(kMostBytes);

const vyx_bench::Ratio ten_blocks("dump of 10 blocks / one fwrite of its text",
                                  "BM_PrintBuffer/5120", "BM_WriteSameText/5120");
const vyx_bench::Ratio one_block("dump of 1 block / one fwrite of its text", "BM_PrintBuffer/512",
                                 "BM_WriteSameText/512");
const vyx_bench::Ratio inquiry("dump of an INQUIRY / one fwrite of its text", "BM_PrintBuffer/36",
                               "BM_WriteSameText/36");

}  // namespace

int main(int argc, char** argv) {
  // Standard output as the program has it where no terminal reads it: one
  // large buffer, so each side's flush is one write.
  static char buffer[1 << 20];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  return vyx_bench::run_benchmarks(argc, argv);
}
