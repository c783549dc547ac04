// Building a 1025 x 1025-sample terrain block through the terrain editor and reading every vertex
// back, beside copying the same samples into a flat array, and beside the floor of the cell format:
// writing its 8 bytes a cell and reading them back.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ratio_report.h"
#include "gfx/gfx_bitmap.h"
#include "render3d/terrain/terrain_edit.h"

namespace {

constexpr int32_t kSamples = 1025;

const GFXBitmap& Heights() {
  static std::unique_ptr<GFXBitmap> bm = [] {
    std::unique_ptr<GFXBitmap> b(GFXBitmap::Create(kSamples, kSamples, 8));
    uint32_t s = 12345;
    for (int32_t y = 0; y < kSamples; ++y)
      for (int32_t x = 0; x < kSamples; ++x) {
        s = s * 1664525u + 1013904223u;
        b->Row(y)[x] = static_cast<uint8_t>((x / 4 + y / 4 + (s >> 29)) % 255);
      }
    return b;
  }();
  return *bm;
}

void BM_TerrainBuildAndReadBack(benchmark::State& state) {
  const GFXBitmap& bm = Heights();
  std::vector<uint8_t> out(static_cast<size_t>(kSamples) * kSamples);
  for (auto _ : state) {
    // One dense level: the coarser ones could not address a level of 2^18 nodes.
    TerrainBlock block;
    if (!BuildBlockLevels(block, 1, bm)) state.SkipWithError("the block was refused");
    const TerrainCellGrid& g = *block.levels[0].owned;
    for (int32_t y = 0; y <= g.Height(); ++y) g.VertexRow(y, &out[static_cast<size_t>(y) * kSamples]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSamples * kSamples);
}

void BM_FlatCopy(benchmark::State& state) {
  const GFXBitmap& bm = Heights();
  std::vector<uint8_t> out(static_cast<size_t>(kSamples) * kSamples);
  for (auto _ : state) {
    std::vector<uint8_t> flat(static_cast<size_t>(kSamples) * kSamples);
    for (int32_t y = 0; y < kSamples; ++y) {
      const uint8_t* row = bm.Row(kSamples - 1 - y);
      for (int32_t x = 0; x < kSamples; ++x) flat[static_cast<size_t>(y) * kSamples + x] = row[x] == 255 ? 254 : row[x];
    }
    for (size_t i = 0; i < flat.size(); ++i) out[i] = flat[i];
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSamples * kSamples);
}

// The floor of any build in the cell format: writing its bytes (8 a cell, 1024 x 1024 cells) and
// reading one byte of each cell back, with no work per byte.
void BM_CellBytesFloor(benchmark::State& state) {
  constexpr size_t kCellBytes = size_t{kSamples - 1} * (kSamples - 1) * 8;
  std::vector<uint8_t> out(static_cast<size_t>(kSamples) * kSamples);
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> cells(new uint8_t[kCellBytes]);
    std::memset(cells.get(), 0x55, kCellBytes);
    benchmark::DoNotOptimize(cells.get());
    for (size_t i = 0, o = 0; i < kCellBytes; i += 8, ++o) out[o % out.size()] = cells[i + 2];
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSamples * kSamples);
}

BENCHMARK(BM_TerrainBuildAndReadBack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellBytesFloor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"BM_TerrainBuildAndReadBack", "BM_FlatCopy"},
                               {"BM_CellBytesFloor", "BM_FlatCopy"},
                               {"BM_TerrainBuildAndReadBack", "BM_CellBytesFloor"}});
}
