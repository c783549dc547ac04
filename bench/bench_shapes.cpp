// The shape library beside plain references, in the same run:
// - the sample shapes parsed from a volume (entry opened, chunks read through the class
//   registry into part trees) against the same entries' bytes read unparsed;
// - segment and box tests of parts against a plain slab-test loop on the same boxes (the
//   segments all parts at once, and one call per part).
// Time ratios (ours over the reference) are printed at the end; interleave repetitions on a
// shared machine: --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "services/class_item.h"
#include "services/volume_stream.h"
#include "datakit/shape_source.h"
#include "datakit/volume_tool.h"
#include "ratio_report.h"
#include "render3d/shapes/shape.h"
#include "render3d/shapes/shape_classes.h"
#include "render3d/shapes/switch_parts.h"

namespace {

namespace fs = std::filesystem;

struct Samples {
  std::string volume;
  std::vector<std::string> names;
  size_t bytes = 0;
  Samples() {
    RegisterShapeClasses();
    const fs::path folder = fs::temp_directory_path() / "bench_shapes";
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::vector<datakit::VolumeItem> items;
    for (const char* const* name = datakit::SampleShapes(); *name; ++name) {
      const std::string file = std::string(*name) + ".dts";
      std::string error;
      if (!datakit::CompileShape(fs::path(VOREL_DATAKIT_SHAPES) / (std::string(*name) + ".txt"), folder / file, &error))
        continue;
      datakit::VolumeItem item;
      item.name = file;
      std::error_code e;
      const auto size = fs::file_size(folder / file, e);
      item.bytes.resize(static_cast<size_t>(size));
      FILE* f = std::fopen((folder / file).string().c_str(), "rb");
      if (f) {
        if (std::fread(item.bytes.data(), 1, item.bytes.size(), f) != item.bytes.size()) item.bytes.clear();
        std::fclose(f);
      }
      bytes += item.bytes.size();
      names.push_back(file);
      items.push_back(std::move(item));
    }
    volume = (folder / "shapes.vol").string();
    std::string error;
    datakit::PackVolume(volume, items, VolumeStorage::Stored, 0, 0, &error);
  }
};

Samples& TheSamples() {
  static Samples s;
  return s;
}

void BM_ParseShapesFromVolume(benchmark::State& state) {
  Samples& s = TheSamples();
  VolumeRStream v;
  if (s.names.empty() || !v.OpenVolume(s.volume)) {
    state.SkipWithError("no sample volume");
    return;
  }
  int64_t parts = 0;
  std::vector<uint8_t> buffer(1 << 16);
  // As the shape loader does: the entry read whole, then its chunks parsed from memory.
  for (auto _ : state) {
    for (const std::string& name : s.names) {
      v.OpenEntryByName(name);
      const int32_t size = v.GetEntrySizeByName(name);
      v.Read(size, buffer.data());
      std::unique_ptr<QVShape> shape(ParseShapeFile(buffer.data(), static_cast<size_t>(size)));
      if (shape) parts += shape->fnParts;
    }
  }
  benchmark::DoNotOptimize(parts);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes));
}
BENCHMARK(BM_ParseShapesFromVolume);

void BM_ReadShapeBytesFromVolume(benchmark::State& state) {
  Samples& s = TheSamples();
  VolumeRStream v;
  if (s.names.empty() || !v.OpenVolume(s.volume)) {
    state.SkipWithError("no sample volume");
    return;
  }
  std::vector<uint8_t> buffer(1 << 16);
  for (auto _ : state) {
    for (const std::string& name : s.names) {
      v.OpenEntryByName(name);
      const int32_t size = v.GetEntrySizeByName(name);
      v.Read(size, buffer.data());
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes));
}
BENCHMARK(BM_ReadShapeBytesFromVolume);

// --- segments against boxes ---

constexpr int kBoxes = 4096;

uint32_t g_seed = 1916;
float Random(float lo, float hi) {
  g_seed = g_seed * 1664525u + 1013904223u;
  return lo + (hi - lo) * static_cast<float>(g_seed >> 8) / 16777216.0f;
}

struct Scene {
  std::vector<QVNullPart> parts;
  std::vector<Segment> segments;
  // The parts as a collision query holds them.
  std::vector<const QVPartBase*> gathered;
  Scene() : parts(kBoxes), segments(kBoxes) {
    for (int i = 0; i < kBoxes; ++i) {
      QVNullPart& p = parts[static_cast<size_t>(i)];
      const Vector3 c{Random(-50, 50), Random(-50, 50), Random(-50, 50)};
      const Vector3 h{Random(1, 10), Random(1, 10), Random(1, 10)};
      p.boundsMin = c - h;
      p.boundsMax = c + h;
      segments[static_cast<size_t>(i)] = Segment{{Random(-60, 60), Random(-60, 60), Random(-60, 60)},
                                                 {Random(-60, 60), Random(-60, 60), Random(-60, 60)}};
    }
    for (const QVNullPart& p : parts) gathered.push_back(&p);
  }
};

Scene& TheScene() {
  static Scene s;
  return s;
}

// Both sides carry their input into the boxes' frame through the same turned and moved transform,
// as a collision query does.
const Transform3& Pose() {
  static const Transform3 t = [] {
    Transform3 p;
    TransformFromEuler(Vector3{0.3f, -0.2f, 0.7f}, p);
    p.translation = Vector3{2.5f, -1.5f, 4.0f};
    return p;
  }();
  return t;
}

// The reference's plain point transform, R·p + t.
Vector3 Carried(const Vector3& p, const Transform3& t) {
  const Rotation3& r = t.rotation;
  return {r.r00 * p.x + r.r01 * p.y + r.r02 * p.z + t.translation.x, r.r10 * p.x + r.r11 * p.y + r.r12 * p.z + t.translation.y,
          r.r20 * p.x + r.r21 * p.y + r.r22 * p.z + t.translation.z};
}

// The textbook slab test: the segment's parameter range clipped by each pair of planes.
bool Slab(const Box& b, const Vector3& start, const Vector3& end) {
  float t0 = 0.0f, t1 = 1.0f;
  const float p[3] = {start.x, start.y, start.z};
  const float d[3] = {end.x - start.x, end.y - start.y, end.z - start.z};
  const float lo[3] = {b.minimum.x, b.minimum.y, b.minimum.z}, hi[3] = {b.maximum.x, b.maximum.y, b.maximum.z};
  for (int a = 0; a < 3; ++a) {
    if (d[a] == 0.0f) {
      if (p[a] < lo[a] || p[a] > hi[a]) return false;
      continue;
    }
    float near = (lo[a] - p[a]) / d[a], far = (hi[a] - p[a]) / d[a];
    if (near > far) std::swap(near, far);
    if (near > t0) t0 = near;
    if (far < t1) t1 = far;
    if (t0 > t1) return false;
  }
  return true;
}

bool Inside(const Box& b, const Vector3& p) {
  return p.x >= b.minimum.x && p.x <= b.maximum.x && p.y >= b.minimum.y && p.y <= b.maximum.y && p.z >= b.minimum.z &&
         p.z <= b.maximum.z;
}

// The reference box test: the other box's eight corners carried through the transform, any of
// them inside is a hit, else each of its twelve edges slab-tested against the box.
bool PlainBoxTest(const Box& mine, const Transform3& t, const Box& other) {
  Vector3 c[8];
  for (int i = 0; i < 8; ++i)
    c[i] = Carried(Vector3{(i & 1) ? other.maximum.x : other.minimum.x, (i & 2) ? other.maximum.y : other.minimum.y,
                           (i & 4) ? other.maximum.z : other.minimum.z},
                   t);
  for (const Vector3& v : c)
    if (Inside(mine, v)) return true;
  constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                 {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (const auto& e : kEdges)
    if (Slab(mine, c[e[0]], c[e[1]])) return true;
  return false;
}

// Every part against its segment in one call.
void BM_SegmentHitsBox(benchmark::State& state) {
  Scene& s = TheScene();
  const Transform3& pose = Pose();
  int64_t hits = 0;
  for (auto _ : state) {
    hits += SegmentsHitBoxes(pose, s.gathered.data(), s.segments.data(), kBoxes, nullptr);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kBoxes);
  // Hits per pass: the pairs that compare the same work must agree.
  state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SegmentHitsBox);

// One call per part.
void BM_SegmentHitsBoxEach(benchmark::State& state) {
  Scene& s = TheScene();
  const Transform3& pose = Pose();
  int64_t hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBoxes; ++i)
      hits += s.parts[static_cast<size_t>(i)].SegmentHitsBox(pose, s.segments[static_cast<size_t>(i)]);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kBoxes);
  state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SegmentHitsBoxEach);

void BM_PlainSlabTest(benchmark::State& state) {
  Scene& s = TheScene();
  const Transform3& pose = Pose();
  int64_t hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBoxes; ++i) {
      const Segment& g = s.segments[static_cast<size_t>(i)];
      hits += Slab(s.parts[static_cast<size_t>(i)].Bounds(), Carried(g.start, pose), Carried(g.end, pose));
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kBoxes);
  // Hits per pass: the pairs that compare the same work must agree.
  state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlainSlabTest);

void BM_BoxTest(benchmark::State& state) {
  Scene& s = TheScene();
  const Transform3& pose = Pose();
  int64_t hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBoxes; ++i)
      hits += s.parts[static_cast<size_t>(i)].BoxTest(pose, s.parts[static_cast<size_t>((i + 1) % kBoxes)].Bounds());
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kBoxes);
  // Hits per pass: the pairs that compare the same work must agree.
  state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BoxTest);

void BM_PlainBoxSlabTest(benchmark::State& state) {
  Scene& s = TheScene();
  const Transform3& pose = Pose();
  int64_t hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBoxes; ++i)
      hits += PlainBoxTest(s.parts[static_cast<size_t>(i)].Bounds(), pose, s.parts[static_cast<size_t>((i + 1) % kBoxes)].Bounds());
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kBoxes);
  // Hits per pass: the pairs that compare the same work must agree.
  state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlainBoxSlabTest);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"BM_ParseShapesFromVolume", "BM_ReadShapeBytesFromVolume"},
                               {"BM_SegmentHitsBox", "BM_PlainSlabTest"},
                               {"BM_SegmentHitsBoxEach", "BM_PlainSlabTest"},
                               {"BM_BoxTest", "BM_PlainBoxSlabTest"}});
}
