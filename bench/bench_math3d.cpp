// Transforming and projecting a million object-space vertices through the perspective camera:
// the batch entry the renderer uses, a plain loop of one call per point, and GLM's mat4 x vec4
// with a divide doing the same work (same matrix, same rounding helper, same output record).
// Prints the benchmark table on stderr and one JSON object on stdout with the vertices per
// second of each and the ratios; with --benchmark_repetitions=N the medians are compared
// (--benchmark_enable_random_interleaving=true spreads a busy machine's changes over all sides).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "ratio_report.h"
#include "render3d/math/camera.h"
#include "render3d/math/rounding.h"

namespace {

// Projects the same 1,048,576 random points in four ways and compares the vertex rates. Scene sets
// up the camera, the object transform and the points once, and all four benchmarks read them and
// write to the same output array, so memory layout is equal for them. The GLM side takes its
// matrix from the camera's own transform. Then main runs them and works out the ratios from the
// rates collected by name.
constexpr int kVertices = 1 << 20;

struct Scene {
  QVPerspectiveCamera camera{{0, 0, 639, 479}, {-3.0043f, 2.2520f, 3.0043f, -2.2520f}, 1.0f, 5.0f, 1};
  std::vector<Vector3> points;
  std::vector<ProjectedVertex> out;
  std::vector<int32_t> flags;

  Scene() : points(kVertices), out(kVertices), flags(kVertices) {
    // The object's origin is (100, 500, -50) from the camera, about 512 units away. Vertices reach
    // at most 60 on an axis, or 104 from that origin, so the nearest is still some 400 units off.
    camera.context.position = {1000, -2000, 300};
    camera.context.angles = {0.1f, -0.05f, 0.3f};
    camera.Update({2, nullptr, nullptr});
    Transform3 object;
    TransformFromEuler({0.2f, 0.4f, -1.0f}, object);
    object.translation = {1100, -1500, 250};
    camera.SetObjectTransform(object);
    // A fixed seed gives the same points on every run with the same standard library.
    std::mt19937 rng(1918);
    std::uniform_real_distribution<float> d(-60, 60);
    for (Vector3& p : points) p = {d(rng), d(rng), d(rng)};
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void Count(benchmark::State& state) {
  // The product is taken in 64 bits, since 2048 iterations of 1 << 20 vertices already reach 2^31.
  state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}

void BM_Batch(benchmark::State& state) {
  Scene& s = TheScene();
  const QVCamera& camera = s.camera;
  for (auto _ : state) {
    camera.TransformProjectPoints(kVertices, s.points.data(), nullptr, s.out.data(), {}, nullptr, nullptr);
    // The results are not read afterwards. Exposing the pointer and clobbering memory forces the
    // compiler to keep the stores.
    benchmark::DoNotOptimize(s.out.data());
    benchmark::ClobberMemory();
  }
  Count(state);
}

// The same batch call, but with the two flag outputs supplied instead of null, so the difference
// from BM_Batch is the price of the flags.
void BM_BatchClipFlags(benchmark::State& state) {
  Scene& s = TheScene();
  const QVCamera& camera = s.camera;
  int32_t anyBehind = 0;
  for (auto _ : state) {
    camera.TransformProjectPoints(kVertices, s.points.data(), nullptr, s.out.data(), {}, s.flags.data(), &anyBehind);
    benchmark::DoNotOptimize(s.out.data());
    benchmark::ClobberMemory();
  }
  Count(state);
}

// Writes the same records as the batch, with the call repeated for one point at a time.
void BM_OneCallPerPoint(benchmark::State& state) {
  Scene& s = TheScene();
  const QVCamera& camera = s.camera;
  for (auto _ : state) {
    for (int i = 0; i < kVertices; ++i) camera.TransformProjectPoint(s.points[size_t(i)], s.out[size_t(i)]);
    benchmark::DoNotOptimize(s.out.data());
    benchmark::ClobberMemory();
  }
  Count(state);
}

void BM_Glm(benchmark::State& state) {
  Scene& s = TheScene();
  // The camera's object-to-screen transform as a column-major mat4.
  const Rotation3& r = s.camera.objectToScreen.rotation;
  const Vector3& t = s.camera.objectToScreen.translation;
  // GLM takes columns, so each vec4 collects one column of the rotation (r00, r10, r20), and the
  // translation comes last.
  const glm::mat4 m(glm::vec4(r.r00, r.r10, r.r20, 0), glm::vec4(r.r01, r.r11, r.r21, 0),
                    glm::vec4(r.r02, r.r12, r.r22, 0), glm::vec4(t.x, t.y, t.z, 1));
  const float xc = s.camera.xCentre, yc = s.camera.yCentre;
  for (auto _ : state) {
    for (int i = 0; i < kVertices; ++i) {
      const Vector3& p = s.points[size_t(i)];
      const glm::vec4 c = m * glm::vec4(p.x, p.y, p.z, 1.0f);
      // One reciprocal of the depth serves both coordinates and is stored too. With c = (20000,
      // 200, 10000), w is 0.005 and the point lands 100 right of the centre and 50 above it; z is
      // subtracted because screen rows grow downwards.
      const float w = 1.0f / c.y;
      ProjectedVertex& o = s.out[size_t(i)];
      o.x = RoundToInt32(c.x * w + xc);
      o.y = RoundToInt32(yc - c.z * w);
      o.depth = RoundToInt32(c.y);
      o.invDepth = w;
    }
    benchmark::DoNotOptimize(s.out.data());
    benchmark::ClobberMemory();
  }
  Count(state);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("batch", BM_Batch)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("batch_clip_flags", BM_BatchClipFlags)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("one_call_per_point", BM_OneCallPerPoint)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("glm_mat4_vec4", BM_Glm)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Builds the scene before any benchmark starts.
  TheScene();
  bench::RateReporter collector;
  // The table goes to stderr so that stdout carries nothing but the JSON object, which a script
  // can then parse.
  collector.SetOutputStream(&std::cerr);
  collector.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&collector);
  // Indexing the map gives 0 for a benchmark that was filtered out, and the ratio below turns a
  // zero divisor into 0.0. The output therefore has no infinity or NaN, which JSON cannot hold.
  auto rate = [&](const char* name) { return collector.rate[name]; };
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf(
      "{\"vertices\": %d, \"batch_per_s\": %.4g, \"batch_clip_flags_per_s\": %.4g, \"one_call_per_point_per_s\": %.4g, "
      "\"glm_per_s\": %.4g, \"batch_over_loop\": %.3f, \"batch_over_glm\": %.3f, \"clip_flags_over_glm\": %.3f}\n",
      kVertices, rate("batch"), rate("batch_clip_flags"), rate("one_call_per_point"), rate("glm_mat4_vec4"),
      ratio(rate("batch"), rate("one_call_per_point")), ratio(rate("batch"), rate("glm_mat4_vec4")),
      ratio(rate("batch_clip_flags"), rate("glm_mat4_vec4")));
  benchmark::Shutdown();
  return 0;
}
