// A benchmark main that also prints, for named pairs, the time of ours over the reference's.
// With --benchmark_repetitions the medians are compared. Beside the wall-clock ratio comes the
// ratio of CPU times, which a busy shared machine disturbs less (the cases are single-threaded).
// Times are compared in seconds, since two cases may report in different units, and a case that
// did not run (skipped with an error) gives no ratio.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct RatioPair {
  std::string ours, reference;
};

// Hands on the run that stands for each benchmark (named with its arguments): its one run or,
// with repetitions, their median.
class StandingRunReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      std::string name = r.run_name.function_name;
      if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type == Run::RT_Aggregate && !median) continue;
      if (median) {
        medians_.insert(name);
      } else if (medians_.count(name) != 0) {
        continue;
      }
      Keep(name, r);
    }
    ConsoleReporter::ReportRuns(runs);
  }

 protected:
  virtual void Keep(const std::string& name, const Run& r) = 0;

 private:
  std::set<std::string> medians_;
};

class RatioReporter : public StandingRunReporter {
 public:
  void PrintRatios(const std::vector<RatioPair>& pairs) const {
    std::printf("\ntime ratios (ours / reference; below 1 is faster)%*s  wall    cpu\n", 43, "");
    for (const RatioPair& p : pairs) {
      auto a = times_.find(p.ours), b = times_.find(p.reference);
      if (a == times_.end() || b == times_.end() || b->second.wall <= 0) {
        std::printf("  %-44s / %-44s    did not run\n", p.ours.c_str(), p.reference.c_str());
        continue;
      }
      const Times &ta = a->second, &tb = b->second;
      std::printf("  %-44s / %-44s %6.2f %6.2f\n", p.ours.c_str(), p.reference.c_str(), ta.wall / tb.wall,
                  tb.cpu > 0 ? ta.cpu / tb.cpu : 0.0);
    }
  }
  // The standing wall-clock and CPU times of a benchmark in seconds; false when it did not run.
  bool Seconds(const std::string& name, double* wall, double* cpu) const {
    auto it = times_.find(name);
    if (it == times_.end()) return false;
    *wall = it->second.wall;
    *cpu = it->second.cpu;
    return true;
  }

 private:
  struct Times {
    double wall, cpu;
  };
  void Keep(const std::string& name, const Run& r) override {
    if (r.error_occurred) {
      times_.erase(name);
      return;
    }
    const double toSeconds = 1.0 / benchmark::GetTimeUnitMultiplier(r.time_unit);
    times_[name] = {r.GetAdjustedRealTime() * toSeconds, r.GetAdjustedCPUTime() * toSeconds};
  }
  std::map<std::string, Times> times_;
};

// Keeps each benchmark's rate (a counter, items per second unless named), for benches that
// compare rates of different work.
class RateReporter : public StandingRunReporter {
 public:
  explicit RateReporter(std::string counter = "items_per_second") : counter_(std::move(counter)) {}
  std::map<std::string, double> rate;

 private:
  void Keep(const std::string& name, const Run& r) override {
    auto it = r.counters.find(counter_);
    if (it != r.counters.end() && !r.error_occurred) rate[name] = it->second;
  }
  std::string counter_;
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
