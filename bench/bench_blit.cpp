// Full-screen 640x480 clears and blits, in bytes per second beside memset and memcpy of the
// same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"

namespace {

constexpr int32_t kW = 640, kH = 480;
constexpr int64_t kBytes = int64_t{kW} * kH;

struct Screen {
  std::unique_ptr<GFXMemSurface> surface{GFXMemSurface::CreateWithBitmap(kW, kH, 8)};
  std::unique_ptr<GFXBitmap> art{GFXBitmap::Create(kW, kH, 8)};
  GFXPalette palette;
  Screen() {
    LockSurface(surface.get());
    uint32_t v = 12345;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        v = v * 1103515245u + 12345u;
        // About one pixel in eight is colour 0 (see-through in transparent art).
        art->pixels[y * art->stride + x] = (v >> 29) == 0 ? 0 : uint8_t(1 + ((v >> 16) % 200));
      }
    palette.AllocTranslucencyTables(0, 256, 3);
    for (int i = 0; i < 65536; ++i) palette.translucencyTables[i] = uint8_t(((i >> 8) + (i & 255)) / 2);
    palette.SetTranslucencyLevel(1);
    surface->palette = &palette;
  }
  ~Screen() { UnlockSurface(surface.get()); }
};

void BM_Memset(benchmark::State& state) {
  std::vector<uint8_t> dst(kBytes);
  for (auto _ : state) {
    std::memset(dst.data(), 7, dst.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_Memset);

void BM_Clear(benchmark::State& state) {
  Screen s;
  for (auto _ : state) {
    DirectDrawTable.clear(s.surface.get(), 7);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_Clear);

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> src(kBytes, 3), dst(kBytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), dst.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_Memcpy);

void Blit(benchmark::State& state, uint32_t attribute, int32_t flip) {
  Screen s;
  s.art->flags = (s.art->flags & ~7u) | attribute;
  const IntPoint origin{0, 0};
  for (auto _ : state) {
    DirectDrawTable.bitmap(s.surface.get(), s.art.get(), &origin, flip);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_BlitOpaque(benchmark::State& state) { Blit(state, 0, 0); }
BENCHMARK(BM_BlitOpaque);
void BM_BlitOpaqueMirrored(benchmark::State& state) { Blit(state, 0, 1); }
BENCHMARK(BM_BlitOpaqueMirrored);
void BM_BlitTransparent(benchmark::State& state) { Blit(state, 1, 0); }
BENCHMARK(BM_BlitTransparent);
void BM_BlitTranslucent(benchmark::State& state) { Blit(state, 4, 0); }
BENCHMARK(BM_BlitTranslucent);

void BM_StretchOpaque320To640(benchmark::State& state) {
  Screen s;
  std::unique_ptr<GFXBitmap> half(GFXBitmap::Create(kW / 2, kH / 2, 8));
  std::memset(half->pixels, 5, size_t(half->stride) * half->height);
  const IntPoint origin{0, 0}, size{kW, kH};
  for (auto _ : state) {
    DirectDrawTable.stretchBitmap(s.surface.get(), half.get(), &origin, &size, 0);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_StretchOpaque320To640);

}  // namespace

BENCHMARK_MAIN();
