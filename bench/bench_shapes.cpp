// The shape library beside plain references, in the same run:
// - the sample shapes parsed from a volume (entry opened, chunks read through the class
//   registry into part trees) against the same entries' bytes read unparsed;
// - segment and box tests of parts against a plain slab-test loop on the same boxes.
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
  }
};

Scene& TheScene() {
  static Scene s;
  return s;
}

void BM_SegmentHitsBox(benchmark::State& state) {
  Scene& s = TheScene();
  const Transform3 identity;
  int64_t hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBoxes; ++i)
      hits += s.parts[static_cast<size_t>(i)].SegmentHitsBox(identity, s.segments[static_cast<size_t>(i)]);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_SegmentHitsBox);

// The textbook slab test: the segment's parameter range clipped by each pair of planes.
bool Slab(const Box& b, const Segment& s) {
  float t0 = 0.0f, t1 = 1.0f;
  const float p[3] = {s.start.x, s.start.y, s.start.z};
  const float d[3] = {s.end.x - s.start.x, s.end.y - s.start.y, s.end.z - s.start.z};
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

void BM_PlainSlabTest(benchmark::State& state) {
  Scene& s = TheScene();
  int64_t hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBoxes; ++i)
      hits += Slab(s.parts[static_cast<size_t>(i)].Bounds(), s.segments[static_cast<size_t>(i)]);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_PlainSlabTest);

void BM_BoxTest(benchmark::State& state) {
  Scene& s = TheScene();
  const Transform3 identity;
  int64_t hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBoxes; ++i)
      hits += s.parts[static_cast<size_t>(i)].BoxTest(identity, s.parts[static_cast<size_t>((i + 1) % kBoxes)].Bounds());
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_BoxTest);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"BM_ParseShapesFromVolume", "BM_ReadShapeBytesFromVolume"},
                               {"BM_SegmentHitsBox", "BM_PlainSlabTest"},
                               {"BM_BoxTest", "BM_PlainSlabTest"}});
}
