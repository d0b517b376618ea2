// The shared benchmark main and its ratio lines (see bench_main.h).
#include "bench/support/bench_main.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace vyx_bench {
namespace {

// Pairs of benchmarks are registered by Ratio objects before main runs, then measured and compared
// by run_benchmarks. The reporter passes the summaries on to the console and keeps each
// repetition's time under the benchmark's name. Once all runs are over, print_ratios looks up both
// names of each pair and prints how their times compare. Names must match key_of exactly,
// arguments included.
struct Pair {
  std::string label, a, b;
  Clock clock;
};

// A function-local static, so that Ratio objects at namespace scope in other source files can
// register whatever the order of static initialization.
std::vector<Pair>& pairs() {
  static std::vector<Pair> list;
  return list;
}

// A run's key: the benchmark's name with its arguments, as printed.
std::string key_of(const benchmark::BenchmarkReporter::Run& r) {
  // Suffixes such as /real_time are left out, so a Ratio names a UseRealTime benchmark without
  // them.
  const auto& n = r.run_name;
  return n.args.empty() ? n.function_name : n.function_name + "/" + n.args;
}

// Interpolates between neighbours: 12 values at q 0.25 give position 2.75, three quarters of the
// way from v[2] to v[3]. Takes a copy, since sorting the caller's vector would lose its repetition
// order; v must not be empty.
double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const double at = q * double(v.size() - 1);
  const std::size_t i = std::size_t(at);
  if (i + 1 >= v.size()) return v.back();
  return v[i] + (v[i + 1] - v[i]) * (at - double(i));
}

// The console reporter, showing only the summaries of repeated benchmarks,
// that keeps every repetition's time per iteration for the ratio lines.
class Reporter : public benchmark::ConsoleReporter {
 public:
  Reporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate || r.repetitions <= 1) shown.push_back(r);
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const double unit = benchmark::GetTimeUnitMultiplier(r.time_unit);
      Times& t = times_[key_of(r)];
      const auto i = std::size_t(r.repetition_index);
      // Stored by repetition index, not arrival order, so that entry i of both sides is the same
      // round; gaps stay 0 and print_ratios drops those rounds.
      if (t.cpu.size() <= i) {
        t.cpu.resize(i + 1, 0);
        t.real.resize(i + 1, 0);
      }
      t.cpu[i] = r.GetAdjustedCPUTime() / unit;
      t.real[i] = r.GetAdjustedRealTime() / unit;
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }

  void print_ratios() const {
    for (const Pair& p : pairs()) {
      auto a = times_.find(p.a), b = times_.find(p.b);
      // A benchmark filtered out on the command line has no times, so its pair prints nothing.
      if (a == times_.end() || b == times_.end()) continue;
      const auto& ta = p.clock == Clock::kCpu ? a->second.cpu : a->second.real;
      const auto& tb = p.clock == Clock::kCpu ? b->second.cpu : b->second.real;
      std::vector<double> rounds;
      for (std::size_t i = 0; i < ta.size() && i < tb.size(); ++i)
        if (ta[i] > 0 && tb[i] > 0) rounds.push_back(ta[i] / tb[i]);
      if (rounds.empty()) continue;
      const double ratio = quantile(ta, 0.5) / quantile(tb, 0.5);
      std::printf("%s: A/B time %.3f, round by round %.3f-%.3f (quartiles of %zu, %s time)\n",
                  p.label.c_str(), ratio, quantile(rounds, 0.25), quantile(rounds, 0.75),
                  rounds.size(), p.clock == Clock::kCpu ? "processor" : "wall");
    }
    std::fflush(stdout);
  }

 private:
  struct Times {
    std::vector<double> cpu, real;  // seconds per iteration, by repetition
  };
  std::map<std::string, Times> times_;
};

}  // namespace

Ratio::Ratio(const char* label, const char* a, const char* b, Clock clock) {
  pairs().push_back({label, a, b, clock});
}

int run_benchmarks(int argc, char** argv) {
  // The defaults go first: a flag the user gives later overrides them.
  static char repetitions[] = "--benchmark_repetitions=12";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char min_time[] = "--benchmark_min_time=0.1";
  std::vector<char*> args{argv[0], repetitions, interleave, min_time};
  args.insert(args.end(), argv + 1, argv + argc);
  int count = int(args.size());
  // Added after counting: argv ends in a null pointer that argc excludes.
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}

}  // namespace vyx_bench
