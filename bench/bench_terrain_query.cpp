// Ground heights and sight lines over the sample sector "vorel1.ted": 1M ground heights beside a
// bilinear lookup in a flat array of the same vertex grid, and 100k sight lines of 20,000 units
// beside a brute-force reference that samples the ground every unit along the line (on a share
// of the same lines, compared by rate; the two must give the same answers there).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "datakit/terrain_sample.h"
#include "ratio_report.h"
#include "render3d/terrain/ground_query.h"
#include "render3d/terrain/terrain_ray.h"

namespace {

// The benchmarks share one instance, so the flat grid, the points and the lines all belong to the
// same terrain.
struct Scene {
  TerrainData terrain;
  std::vector<float> flat;  // vertex heights, 257 x 257, of the root's finest level
  int32_t across = 256;
  std::vector<Vector3> points;
  std::vector<std::pair<Vector3, Vector3>> lines;
};

// Built once, at the first call. A failure ends the program, so callers get a complete scene and
// need no check.
Scene& Sector() {
  static std::unique_ptr<Scene> scene = [] {
    auto s = std::make_unique<Scene>();
    TerrainData built;
    std::string error;
    const std::string path = (std::filesystem::temp_directory_path() / ("bench_terrain_" + std::to_string(::getpid()) + ".ted")).string();
    // The terrain is saved and opened again, so the queries run on a volume opened from a file and
    // not on the one built in memory.
    if (!datakit::BuildSampleTerrain(built, &error) || !SaveTerrainVolume(built, path, &error) ||
        !OpenTerrainVolume(s->terrain, path)) {
      std::fprintf(stderr, "bench_terrain_query: %s\n", error.c_str());
      std::exit(1);
    }
    std::filesystem::remove(path);  // the mapping stays
    TerrainData& t = s->terrain;
    s->flat.resize(257 * 257);
    // Vertex 256 would lie on the far edge, outside the last cell, so it is sampled one unit short
    // of it: 255 x 512 + 511 = 131,071 in place of 131,072.
    for (int32_t y = 0; y <= 256; ++y)
      for (int32_t x = 0; x <= 256; ++x)
        s->flat[y * 257 + x] = QueryGround(&t, t.left + std::min(x, 255) * 512 + (x == 256 ? 511 : 0),
                                           t.top + std::min(y, 255) * 512 + (y == 256 ? 511 : 0)).height;
    // The fixed seed gives the same points and lines on every run with the same standard library.
    std::mt19937 rng(1918);
    std::uniform_real_distribution<float> px(t.left, t.right - 1), py(t.top, t.bottom - 1), turn(0, 6.2831853f);
    for (int i = 0; i < 1000000; ++i) s->points.push_back({px(rng), py(rng), 0});
    // Lines are 20,000 units long, so starting at least that far from each edge keeps the far end
    // inside the sector whatever the direction.
    std::uniform_real_distribution<float> inner(t.left + 20000, t.right - 20000), innerY(t.top + 20000, t.bottom - 20000);
    // Lines start 50 to 2,500 units above the ground and end within 500 of it, above or below.
    // About half therefore end under the ground and must hit; for the rest it depends on the land
    // between.
    std::uniform_real_distribution<float> above(50, 2500), below(-500, 500);
    for (int i = 0; i < 100000; ++i) {
      Vector3 a{inner(rng), innerY(rng), 0};
      const float th = turn(rng);
      Vector3 b{a.x + 20000 * std::cos(th), a.y + 20000 * std::sin(th), 0};
      a.z = QueryGround(&t, int32_t(a.x), int32_t(a.y)).height + above(rng);
      b.z = QueryGround(&t, int32_t(b.x), int32_t(b.y)).height + below(rng);
      s->lines.push_back({a, b});
    }
    return s;
  }();
  return *scene;
}

void BM_GroundHeight(benchmark::State& state) {
  Scene& s = Sector();
  for (auto _ : state) {
    int64_t sum = 0;
    for (const Vector3& p : s.points) sum += GetGroundHeight(&s.terrain, p.x, p.y);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.points.size()));
}

// The reference for BM_GroundHeight: find the cell, then blend its four corner heights. It takes
// the same points but skips the terrain structure altogether.
void BM_FlatBilinearHeight(benchmark::State& state) {
  Scene& s = Sector();
  const float left = static_cast<float>(s.terrain.left), top = static_cast<float>(s.terrain.top);
  for (auto _ : state) {
    int64_t sum = 0;
    for (const Vector3& p : s.points) {
      const float gx = (p.x - left) * (1.0f / 512), gy = (p.y - top) * (1.0f / 512);
      // The limit of 255 keeps the neighbours at ix + 1 and iy + 1 inside the 257 x 257 grid.
      const int32_t ix = std::min(static_cast<int32_t>(gx), 255), iy = std::min(static_cast<int32_t>(gy), 255);
      // The position within the cell, from 0 to 1. A point 700 units from the left edge has gx =
      // 1.367, so it lies in cell 1 with fx = 0.367.
      const float fx = gx - ix, fy = gy - iy;
      const float* r0 = &s.flat[iy * 257 + ix];
      const float* r1 = r0 + 257;
      // Blends along x on both rows first, then between the rows along y.
      const float h = (r0[0] * (1 - fx) + r0[1] * fx) * (1 - fy) + (r1[0] * (1 - fx) + r1[1] * fx) * fy;
      sum += static_cast<int32_t>(h);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.points.size()));
}

void BM_LineOfSight(benchmark::State& state) {
  Scene& s = Sector();
  TerrainRay ray;
  ray.Init(&s.terrain);
  int64_t hits = 0;
  for (auto _ : state) {
    // Restarted for each pass, so hit_share below describes one pass over the lines and not the
    // sum of all iterations.
    hits = 0;
    for (const auto& [a, b] : s.lines) hits += ray.Trace(a, b, -1);
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(s.lines.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.lines.size()));
}

// The reference: the ground every unit along the track; a hit is the first sample at or under it.
bool BruteForceHit(TerrainData& t, const Vector3& a, const Vector3& b) {
  // The extra 2 makes the steps slightly shorter than one unit and keeps n above zero for the
  // division, even when both ends share the same x and y.
  const int n = static_cast<int>(std::hypot(b.x - a.x, b.y - a.y)) + 2;
  // The start point itself is not tested, while k = n tests the end point.
  for (int k = 1; k <= n; ++k) {
    const float f = static_cast<float>(k) / n;
    const float x = a.x + (b.x - a.x) * f, y = a.y + (b.y - a.y) * f, z = a.z + (b.z - a.z) * f;
    if (z <= QueryGround(&t, static_cast<int32_t>(x), static_cast<int32_t>(y)).height) return true;
  }
  return false;
}

// A line that misses costs about 20,000 ground queries, so 2,000 lines already come to some 40
// million per iteration.
constexpr size_t kBruteLines = 2000;

void BM_BruteForceLineOfSight(benchmark::State& state) {
  Scene& s = Sector();
  TerrainRay ray;
  ray.Init(&s.terrain);
  int64_t differ = 0;
  for (auto _ : state) {
    differ = 0;
    for (size_t i = 0; i < kBruteLines; ++i) {
      const auto& [a, b] = s.lines[i];
      const bool hit = BruteForceHit(s.terrain, a, b);
      benchmark::DoNotOptimize(hit);
      // The comparison with the ray walk is kept out of the measured time, which should hold the
      // brute-force search alone.
      state.PauseTiming();
      differ += hit != (ray.Trace(a, b, -1) != 0);
      state.ResumeTiming();
    }
  }
  // Lines that graze the ground within the walk's truncation drift may differ.
  state.counters["differ_share"] = static_cast<double>(differ) / kBruteLines;
  // Counts the 2,000 lines actually walked, which makes the rate comparable with the 100,000 of
  // BM_LineOfSight.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kBruteLines));
}

BENCHMARK(BM_GroundHeight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatBilinearHeight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineOfSight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BruteForceLineOfSight)->Unit(benchmark::kMillisecond);

}  // namespace

// Compares items per second and not times, because the two sight-line benchmarks handle different
// numbers of lines per iteration.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* ours, const char* reference) {
    const auto a = reporter.rate.find(ours), b = reporter.rate.find(reference);
    // A pair is left out when either benchmark did not run, for example because of a filter, or
    // when the reference has no rate to divide by.
    if (a != reporter.rate.end() && b != reporter.rate.end() && b->second > 0)
      std::printf("%s / %s (rate, above 1 is faster) = %.2f\n", ours, reference, a->second / b->second);
  };
  std::printf("\n");
  ratio("BM_GroundHeight", "BM_FlatBilinearHeight");
  ratio("BM_LineOfSight", "BM_BruteForceLineOfSight");
  benchmark::Shutdown();
  return 0;
}
