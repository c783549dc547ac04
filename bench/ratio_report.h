// A benchmark main that also prints, for named pairs, the time of ours over the reference's.
// With --benchmark_repetitions the medians are compared. Beside the wall-clock ratio comes the
// ratio of CPU times, which a busy shared machine disturbs less (the cases are single-threaded).
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct RatioPair {
  std::string ours, reference;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      std::string name = r.run_name.function_name;
      if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type == Run::RT_Aggregate && !median) continue;
      if (median || medians_.count(name) == 0) {
        times_[name] = r.GetAdjustedRealTime();
        cpuTimes_[name] = r.GetAdjustedCPUTime();
      }
      if (median) medians_[name] = true;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios(const std::vector<RatioPair>& pairs) const {
    std::printf("\ntime ratios (ours / reference; below 1 is faster)%*s  wall    cpu\n", 43, "");
    for (const RatioPair& p : pairs) {
      auto a = times_.find(p.ours), b = times_.find(p.reference);
      if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
      const double ca = cpuTimes_.at(p.ours), cb = cpuTimes_.at(p.reference);
      std::printf("  %-44s / %-44s %6.2f %6.2f\n", p.ours.c_str(), p.reference.c_str(), a->second / b->second,
                  cb > 0 ? ca / cb : 0.0);
    }
  }

 private:
  std::map<std::string, double> times_, cpuTimes_;
  std::map<std::string, bool> medians_;
};

// Keeps each benchmark's items per second, for benches that compare rates of different work.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rate;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end()) rate[r.benchmark_name()] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

inline int RunWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(pairs);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
