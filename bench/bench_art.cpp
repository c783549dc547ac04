// The data tool's art work: the game palette's tables, the title screen, and reading the
// bitmap and palette files the game loads at start-up.
#include <benchmark/benchmark.h>

#include <memory>

#include "datakit/game_palette.h"
#include "datakit/title_art.h"
#include "gfx/chunk_file.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"

namespace {

// The palette is made and freed in each pass, so the time includes its allocation and release as
// well as filling the tables.
void BM_GamePaletteWithTables(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<GFXPalette> p(datakit::MakeGamePalette());
    benchmark::DoNotOptimize(p->shadeTable[1000]);
  }
}
BENCHMARK(BM_GamePaletteWithTables)->Unit(benchmark::kMillisecond);

// The palette is made once outside the loop; a pass covers drawing the screen and allocating and
// freeing its bitmap.
void BM_TitleScreen(benchmark::State& state) {
  std::unique_ptr<GFXPalette> p(datakit::MakeGamePaletteEntries());
  for (auto _ : state) {
    std::unique_ptr<GFXBitmap> b(datakit::DrawTitleScreen(*p));
    benchmark::DoNotOptimize(b->pixels[0]);
  }
}
BENCHMARK(BM_TitleScreen)->Unit(benchmark::kMillisecond);

void BM_FindNearestColor(benchmark::State& state) {
  std::unique_ptr<GFXPalette> p(datakit::MakeGamePaletteEntries());
  uint32_t c = 12345;
  for (auto _ : state) {
    // A linear congruential step gives a new colour each pass, so the search cannot settle on one
    // answer. The shift drops the low eight bits, which repeat quickly in such a generator, and
    // leaves a 24-bit value.
    c = c * 1103515245u + 12345u;
    benchmark::DoNotOptimize(p->FindNearestColor(c >> 8));
  }
}
BENCHMARK(BM_FindNearestColor);

// Loading the 640x480 title BMP and the palette with its tables from memory.
void BM_LoadTitleFiles(benchmark::State& state) {
  // Both files are written once into memory before the loop, so only loading is timed and no disk
  // is involved.
  std::unique_ptr<GFXPalette> p(datakit::MakeGamePalette());
  std::unique_ptr<GFXBitmap> b(datakit::DrawTitleScreen(*p));
  BufferWStream bmp, pal;
  GFXBitmap::Write(b.get(), bmp, GFXBitmap::kSaveBmp);
  GFXPalette::Write(p.get(), pal, 0);
  for (auto _ : state) {
    // New streams in each pass start reading at the beginning of the buffers again.
    MemRWStream s1(static_cast<int32_t>(bmp.bytes.size()), bmp.bytes.data());
    MemRWStream s2(static_cast<int32_t>(pal.bytes.size()), pal.bytes.data());
    std::unique_ptr<GFXBitmap> lb(GFXBitmap::Load(s1, GFXBitmap::kKeepPalette));
    std::unique_ptr<GFXPalette> lp(GFXPalette::Load(s2, 0));
    benchmark::DoNotOptimize(lb->pixels[0] + lp->shadeTable[0]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bmp.bytes.size() + pal.bytes.size()));
}
BENCHMARK(BM_LoadTitleFiles)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
