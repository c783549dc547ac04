// Resource cache lookups by name against a std::unordered_map of the same names, with 1,000
// entries, for names that are cached (hits) and names that are not (misses). The ratios of the
// cache's time to the map's are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/resource_cache.h"

namespace {

constexpr int kEntries = 1000;

// Names as the game has them: a folder part, mixed extensions, mixed case.
std::vector<std::string> Names(const char* stem) {
  static const char* kExtensions[] = {"dts", "dml", "wav", "bmp", "pba"};
  std::vector<std::string> out;
  for (int i = 0; i < kEntries; ++i) {
    char name[48];
    std::snprintf(name, sizeof name, "data\\%s%04d.%s", stem, (i * 7919) % 10000, kExtensions[i % 5]);
    out.push_back(name);
  }
  return out;
}

const std::vector<std::string>& Cached() {
  static const std::vector<std::string> names = Names("obj");
  return names;
}
const std::vector<std::string>& Missing() {
  static const std::vector<std::string> names = Names("nil");
  return names;
}

int g_objects[kEntries];

void FillCache() {
  static bool filled = false;
  if (filled) return;
  filled = true;
  for (int i = 0; i < kEntries; ++i) InsertCachedResource(ResourceType::kWave, Cached()[static_cast<size_t>(i)].c_str(), &g_objects[i]);
}

const std::unordered_map<std::string, void*>& Map() {
  static const std::unordered_map<std::string, void*> map = [] {
    std::unordered_map<std::string, void*> m;
    for (int i = 0; i < kEntries; ++i) m.emplace(Cached()[static_cast<size_t>(i)], &g_objects[i]);
    return m;
  }();
  return map;
}

void CacheLookups(benchmark::State& state, const std::vector<std::string>& names) {
  FillCache();
  for (auto _ : state)
    for (const std::string& n : names) benchmark::DoNotOptimize(FindCachedResource(n.c_str(), 0));
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void MapLookups(benchmark::State& state, const std::vector<std::string>& names) {
  const auto& map = Map();
  for (auto _ : state)
    for (const std::string& n : names) {
      // The same question as the cache's: a name given as text.
      auto it = map.find(std::string(n.c_str()));
      benchmark::DoNotOptimize(it == map.end() ? nullptr : it->second);
    }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_CacheHits(benchmark::State& s) { CacheLookups(s, Cached()); }
void BM_MapHits(benchmark::State& s) { MapLookups(s, Cached()); }
void BM_CacheMisses(benchmark::State& s) { CacheLookups(s, Missing()); }
void BM_MapMisses(benchmark::State& s) { MapLookups(s, Missing()); }
BENCHMARK(BM_CacheHits);
BENCHMARK(BM_MapHits);
BENCHMARK(BM_CacheMisses);
BENCHMARK(BM_MapMisses);

// Keeps each run's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.iterations > 0) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* kind : {"Hits", "Misses"}) {
    const auto cache = reporter.times.find(std::string("BM_Cache") + kind);
    const auto map = reporter.times.find(std::string("BM_Map") + kind);
    if (cache != reporter.times.end() && map != reporter.times.end() && map->second > 0)
      std::printf("cache / unordered_map, %s with %d entries: %.2f\n", kind, kEntries, cache->second / map->second);
  }
  benchmark::Shutdown();
  return 0;
}
