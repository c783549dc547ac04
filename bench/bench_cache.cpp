// Resource cache lookups by name, with 1,000 entries, beside two containers of the same names
// that answer without allocating: a std::map with heterogeneous lookup (std::less<>) and a
// std::unordered_map with a transparent hash. Hits are cached names; misses are names of the same
// shape that fall among the cached ones (other numbers, the same folder and extensions), not
// names that sort before them all. The cache does more per question than its peers: it takes the
// part after the last backslash and compares without regard to case.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/resource_cache.h"
#include "ratio_report.h"

namespace {

constexpr int kEntries = 1000;

// Names as the game has them: a folder part, mixed extensions, mixed case.
std::string NameOf(int number, int extension) {
  static const char* kExtensions[] = {"dts", "DML", "wav", "bmp", "Pba"};
  char name[48];
  std::snprintf(name, sizeof name, "data\\Obj%04d.%s", number, kExtensions[extension % 5]);
  return name;
}

const std::vector<std::string>& Cached() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (int i = 0; i < kEntries; ++i) out.push_back(NameOf((i * 7919) % 10000, i));
    return out;
  }();
  return names;
}

// Numbers between the cached ones, so that each miss lands among the stored names.
const std::vector<std::string>& Missing() {
  static const std::vector<std::string> names = [] {
    const std::set<std::string> cached(Cached().begin(), Cached().end());
    std::vector<std::string> out;
    for (int i = 0; out.size() < kEntries; ++i) {
      std::string n = NameOf((i * 7919 + 5) % 10000, i);
      if (cached.count(n) == 0) out.push_back(std::move(n));
    }
    return out;
  }();
  return names;
}

int g_objects[kEntries];

void FillCache() {
  static bool filled = false;
  if (filled) return;
  filled = true;
  for (int i = 0; i < kEntries; ++i) InsertCachedResource(ResourceType::kWave, Cached()[static_cast<size_t>(i)].c_str(), &g_objects[i]);
}

const std::map<std::string, void*, std::less<>>& Map() {
  static const std::map<std::string, void*, std::less<>> map = [] {
    std::map<std::string, void*, std::less<>> m;
    for (int i = 0; i < kEntries; ++i) m.emplace(Cached()[static_cast<size_t>(i)], &g_objects[i]);
    return m;
  }();
  return map;
}

struct ViewHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using HashMap = std::unordered_map<std::string, void*, ViewHash, std::equal_to<>>;
const HashMap& Hashed() {
  static const HashMap map = [] {
    HashMap m;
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

// The same question as the cache's: a name given as text, looked up without a string made of it.
template <class Map>
void MapLookups(benchmark::State& state, const Map& map, const std::vector<std::string>& names) {
  for (auto _ : state)
    for (const std::string& n : names) {
      auto it = map.find(std::string_view(n.c_str()));
      benchmark::DoNotOptimize(it == map.end() ? nullptr : it->second);
    }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_CacheHits(benchmark::State& s) { CacheLookups(s, Cached()); }
void BM_MapHits(benchmark::State& s) { MapLookups(s, Map(), Cached()); }
void BM_UnorderedMapHits(benchmark::State& s) { MapLookups(s, Hashed(), Cached()); }
void BM_CacheMisses(benchmark::State& s) { CacheLookups(s, Missing()); }
void BM_MapMisses(benchmark::State& s) { MapLookups(s, Map(), Missing()); }
void BM_UnorderedMapMisses(benchmark::State& s) { MapLookups(s, Hashed(), Missing()); }
BENCHMARK(BM_CacheHits);
BENCHMARK(BM_MapHits);
BENCHMARK(BM_UnorderedMapHits);
BENCHMARK(BM_CacheMisses);
BENCHMARK(BM_MapMisses);
BENCHMARK(BM_UnorderedMapMisses);

}  // namespace

int main(int argc, char** argv) {
  std::printf("%d names cached; misses fall among them; both peers look up a string_view (no allocation)\n",
              kEntries);
  return bench::RunWithRatios(argc, argv,
                              {{"BM_CacheHits", "BM_MapHits"},
                               {"BM_CacheMisses", "BM_MapMisses"},
                               {"BM_CacheHits", "BM_UnorderedMapHits"},
                               {"BM_CacheMisses", "BM_UnorderedMapMisses"}});
}
