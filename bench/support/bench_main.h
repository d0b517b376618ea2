// One main for every benchmark program: repetitions of all benchmarks run
// in random interleaving, so load that comes and goes falls on both sides
// of a comparison alike, and each declared pair ends the run with one line:
// the ratio of the two medians and the spread of the ratio across rounds.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace vyx_bench {

// Which clock a pair is compared on: the process's processor time (the
// default: a loaded machine's waits do not count), or the wall clock, for a
// benchmark whose cost is waiting on something else (a server's answers).
enum class Clock { kCpu, kReal };

// Declares, before main runs, that benchmark `a` is compared with `b` (names
// as the library prints them, such as "BM_ReadCommand/tracing:2"). After the
// run one line follows:
//   "LABEL: A/B time 1.840, round by round 1.800-1.900 (quartiles of 12, processor time)"
// the median time of `a` over the median time of `b`, and the first and
// third quartiles of the same ratio taken within each round of repetitions.
struct Ratio {
  Ratio(const char* label, const char* a, const char* b, Clock clock = Clock::kCpu);
};

// Parses the command line, with this project's defaults in front of the
// user's flags (12 repetitions, random interleaving, 0.1 s per repetition),
// runs every benchmark, prints only each one's summary and then the ratio
// lines. Returns the exit status. For a main that has set-up of its own; the
// shared main is just this call.
int run_benchmarks(int argc, char** argv);

// `n` bytes of the kind users read: random, from a fixed seed, so every run
// reads the same bytes.
inline std::vector<uint8_t> random_bytes(std::size_t n, uint32_t seed = 1) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = uint8_t(generator() >> 24);
  return bytes;
}

}  // namespace vyx_bench
