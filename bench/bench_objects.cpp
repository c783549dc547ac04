// The display objects beside a plain reference, in the same run: 1,500 mixed objects (ground
// objects, soldiers, effects, bullets) queued, prepared (camera position, detail, visibility) and
// depth-sorted each frame, against a plain loop that transforms 1,500 points and sorts them with
// std::sort. Allocations inside the frame loop are counted (the objects should make none).
// Interleave repetitions on a shared machine: --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "allocation_counter.h"
#include "ratio_report.h"
#include "render3d/math/camera.h"
#include "render3d/objects/base_object.h"
#include "render3d/objects/ground_objects.h"
#include "render3d/objects/object_seams.h"
#include "render3d/shapes/shape.h"
#include "services/class_item.h"
#include "services/resource_cache.h"

namespace {

// Both benchmarks work on one shared scene of this many objects, built on first use and left in
// place afterwards. One takes the objects through queue, prepare, sort and clear each frame; the
// other transforms and sorts copies of their positions, and main pairs the two by name for a
// ratio.
constexpr int kObjects = 1500;

uint32_t g_seed = 1917;
// The fixed seed and the wrapping 32-bit product give the same sequence each run. Dropping the low
// 8 bits leaves 24, which a float holds exactly, so dividing by 2^24 gives a fraction from 0 to
// just under 1.
float Random(float lo, float hi) {
  g_seed = g_seed * 1664525u + 1013904223u;
  return lo + (hi - lo) * static_cast<float>(g_seed >> 8) / 16777216.0f;
}

// With frames at 0 the shape keeps the sequence fields its constructor gave it.
void PutShape(uint32_t c, uint32_t t, int32_t level, float radius, int32_t frames) {
  auto* shape = new QVShape;
  shape->fRadius = radius;
  if (frames > 0) {
    shape->fnSequences = 1;
    shape->sequenceLengths = new int32_t[1]{frames};
  }
  char name[16];
  ShapeFileName(c, t, level, name);
  InsertCachedResource(ResourceType::kShape, name, static_cast<ClassItem*>(shape));
}

struct Scene {
  QVPerspectiveCamera camera{ViewportRect{0, 0, 639, 479}, WindowRect{-1, 0.75f, 1, -0.75f}, 1, 1, 0};
  std::vector<TDBaseObject*> objects;
  std::vector<Vector3> points;
  Scene() {
    ObjectSeams seams;
    // The column indexes five entries unchecked, so it must be 0 to 4. Class 0x0b gets 0 except in
    // column 4; another class in column 2 gets 5000.
    seams.rangeWorld = [](uint32_t c, uint32_t, int32_t column) {
      static const int32_t ranges[5] = {800, 2000, 5000, 12000, 40000};
      return c == 0x0b ? (column == 4 ? 6000 : 0) : ranges[column];
    };
    SetObjectSeams(seams);
    // Radii fall with the level: 18, 15, 12, 9. The shapes are cached before any object below
    // calls LoadShapes.
    for (int32_t L = 0; L < 4; ++L) PutShape(9, 3, L, 18.0f - 3 * L, 3);
    PutShape(12, 0, 0, 15, 10);
    PutShape(4, 0, 0, 3, 16);
    PutShape(4, 0, 1, 3, 0);
    camera.Update();
    for (int i = 0; i < kObjects; ++i) {
      TDBaseObject* o = nullptr;
      // The kinds alternate, 375 of each.
      switch (i % 4) {
        case 0: o = new TDArtifactObject(9, 3, 0); break;
        case 1: o = new TDInfantryObject(0); break;
        case 2: o = new TDCycleObject(1, 12, 0, 0); break;
        default: o = new TDProjectileObject(1, 1, 15); break;
      }
      o->LoadShapes(0);
      o->SetPosition({Random(-20000, 20000), Random(-2000, 40000), Random(-200, 500)});
      o->angles = {0, 0, Random(0, 6.28f)};
      objects.push_back(o);
      // Copied after SetPosition, so both benchmarks work from the same coordinates.
      points.push_back(o->position);
    }
  }
};

// Callers fetch the scene before their timed loop, which keeps its construction out of the
// measurement.
Scene& TheScene() {
  static Scene s;
  return s;
}

void BM_ObjectsPrepareAndSort(benchmark::State& state) {
  Scene& s = TheScene();
  std::vector<PreparedObject> visible(kObjects);
  int32_t shown = 0;
  int64_t allocations = 0, frames = 0;
  PreparedOrder order(PreparedOrder::Key::kDeepestFirst);
  for (auto _ : state) {
    int64_t before = g_allocations.load();
    for (TDBaseObject* o : s.objects) o->QueueForDraw();
    shown = TDBaseObject::PrepareDrawQueue(visible.data(), kObjects);
    order.Sort(visible.data(), shown);
    benchmark::DoNotOptimize(visible.data());
    // Empties the queue before the next frame queues the same objects again.
    TDBaseObject::ClearDrawQueue();
    allocations += g_allocations.load() - before;
    ++frames;
  }
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(std::max<int64_t>(frames, 1));
  state.counters["visible"] = static_cast<double>(shown);
  // Counts queued objects, not visible ones, to match the plain loop's item count.
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ObjectsPrepareAndSort);

struct PlainPoint {
  float depth;
  int32_t index;
};

void BM_PlainPointsSort(benchmark::State& state) {
  Scene& s = TheScene();
  std::vector<PlainPoint> sorted(kObjects);
  const Transform3& w = s.camera.worldToCamera;
  for (auto _ : state) {
    for (int i = 0; i < kObjects; ++i) {
      Vector3 c;
      TransformPoint(s.points[static_cast<size_t>(i)], w, c);
      // Camera-space y serves as the depth.
      sorted[static_cast<size_t>(i)] = {c.y, i};
    }
    // Greater depth first, the same order as kDeepestFirst.
    std::sort(sorted.begin(), sorted.end(), [](const PlainPoint& a, const PlainPoint& b) { return a.depth > b.depth; });
    benchmark::DoNotOptimize(sorted.data());
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PlainPointsSort);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv, {{"BM_ObjectsPrepareAndSort", "BM_PlainPointsSort"}});
}
