// A console reporter that also keeps each benchmark's median time per
// iteration, so that a benchmark program can print the ratio of two peers'
// throughputs (the same work per iteration) measured in the same run. The median is the library's
// median aggregate when repetitions report one, else the median of the repetitions seen (one
// repetition: its own figure); so the ratio line holds whatever the repetition and aggregate flags.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vyx_bench {

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  MedianReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const double seconds =
          r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      Figures& f = figures_[r.run_name.function_name];
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") f.median = seconds;
      } else {
        f.runs.push_back(seconds);
      }
    }
  }

  // The median seconds per iteration of the benchmark registered as `name`,
  // or 0 when it did not run (or failed).
  double median(const std::string& name) const {
    auto it = figures_.find(name);
    if (it == figures_.end()) return 0;
    const Figures& f = it->second;
    if (f.median > 0) return f.median;
    if (f.runs.empty()) return 0;
    std::vector<double> v = f.runs;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }

  // "NAME: 0.123", the throughput of `a` over that of `b` (the time per
  // iteration of b over that of a); nothing when either did not run.
  void print_ratio(const char* name, const std::string& a, const std::string& b) const {
    const double x = median(a), y = median(b);
    if (x > 0 && y > 0) std::printf("%s: %.3f\n", name, y / x);
  }

 private:
  struct Figures {
    double median = 0;
    std::vector<double> runs;
  };
  std::map<std::string, Figures> figures_;
};

}  // namespace vyx_bench
