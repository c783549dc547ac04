// Presenting a 640x480 8-bit frame: conversion to 32-bit through the palette's colour table.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/display.h"
#include "gfx/gfx_cds_surface.h"
#include "gfx/gfx_palette.h"
#include "platform/client_canvas.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "ratio_report.h"

namespace {

struct Frame640 {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(640 * 480);
  uint8_t palette[1024];
  Frame640() {
    uint32_t v = 12345;
    for (auto& p : pixels) {
      v = v * 1103515245u + 12345u;
      p = uint8_t(v >> 16);
    }
    for (int i = 0; i < 1024; ++i) palette[i] = uint8_t(i * 7);
  }
  platform::IndexedFrame View() const { return {pixels.data(), 640, 640, 480, palette}; }
};

// Changes one row of the frame (a different one each call), so that the canvas, which skips
// the rows that are as it last showed them, has a row to convert: an unchanged frame would time
// only its comparison.
void ChangeRow(Frame640& f, int32_t call, int32_t rows = 480) {
  uint8_t* row = f.pixels.data() + (call * 53 % rows) * 640;
  for (int32_t x = 0; x < 640; ++x) row[x] = uint8_t(row[x] + 1);
}

// One row changed between presents: the comparison of the frame and one row's conversion.
void BM_Convert640x480(benchmark::State& state) {
  Frame640 f;
  platform::ClientCanvas canvas;
  canvas.Resize(640, 480);
  int32_t call = 0;
  for (auto _ : state) {
    ChangeRow(f, call++);
    canvas.Draw(f.View(), 0, 0, nullptr);
    benchmark::DoNotOptimize(canvas.pixels());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_Convert640x480)->Unit(benchmark::kMillisecond);

// Two frames in turn, so every present changes every row: the whole conversion each time.
void BM_Convert640x480Changing(benchmark::State& state) {
  Frame640 a, b;
  for (auto& p : b.pixels) p = uint8_t(p + 1);
  platform::ClientCanvas canvas;
  canvas.Resize(640, 480);
  bool odd = false;
  for (auto _ : state) {
    canvas.Draw((odd ? b : a).View(), 0, 0, nullptr);
    odd = !odd;
    benchmark::DoNotOptimize(canvas.pixels());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_Convert640x480Changing)->Unit(benchmark::kMillisecond);

// The same through a target standing for a locked streaming texture.
struct BufferTarget : platform::PictureTarget {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(640 * 480);
  uint32_t* Lock(const ScreenRect& r, int32_t* pitch) override {
    *pitch = 640;
    return pixels.data() + r.top * 640 + r.left;
  }
  void Unlock() override {}
};

void BM_Convert640x480ChangingToTarget(benchmark::State& state) {
  Frame640 a, b;
  for (auto& p : b.pixels) p = uint8_t(p + 1);
  platform::ClientCanvas canvas;
  canvas.Resize(640, 480);
  BufferTarget target;
  bool odd = false;
  for (auto _ : state) {
    canvas.Draw((odd ? b : a).View(), 0, 0, nullptr, &target);
    odd = !odd;
    benchmark::DoNotOptimize(target.pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_Convert640x480ChangingToTarget)->Unit(benchmark::kMillisecond);

// SDL's own conversion of the same two frames in turn: INDEX8 surfaces blitted to an ARGB8888 one.
void BM_SdlConvert640x480(benchmark::State& state) {
  Frame640 f[2];
  for (auto& p : f[1].pixels) p = uint8_t(p + 1);
  SDL_Surface* src[2] = {SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 8, SDL_PIXELFORMAT_INDEX8),
                         SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 8, SDL_PIXELFORMAT_INDEX8)};
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_ARGB8888);
  if (src[0] == nullptr || src[1] == nullptr || dst == nullptr) {
    state.SkipWithError("SDL cannot make the surfaces");
    return;
  }
  SDL_Color colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {f[0].palette[4 * i], f[0].palette[4 * i + 1], f[0].palette[4 * i + 2], 255};
  for (int k = 0; k < 2; ++k) {
    SDL_SetPaletteColors(src[k]->format->palette, colours, 0, 256);
    for (int y = 0; y < 480; ++y)
      std::memcpy(static_cast<uint8_t*>(src[k]->pixels) + y * src[k]->pitch, f[k].pixels.data() + y * 640, 640);
  }
  int k = 0;
  for (auto _ : state) {
    SDL_BlitSurface(src[k], nullptr, dst, nullptr);
    k ^= 1;
    benchmark::DoNotOptimize(dst->pixels);
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(src[0]);
  SDL_FreeSurface(src[1]);
  SDL_FreeSurface(dst);
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_SdlConvert640x480)->Unit(benchmark::kMillisecond);

// Every frame with a changed palette: the table rebuild on top of the conversion.
void BM_Convert640x480NewPalette(benchmark::State& state) {
  Frame640 f;
  platform::ClientCanvas canvas;
  canvas.Resize(640, 480);
  uint8_t n = 0;
  for (auto _ : state) {
    f.palette[0] = n++;
    canvas.Draw(f.View(), 0, 0, nullptr);
    benchmark::DoNotOptimize(canvas.pixels());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Convert640x480NewPalette)->Unit(benchmark::kMillisecond);

// The masked cockpit present: a band of the top 300 rows only.
void BM_ConvertBand640x300(benchmark::State& state) {
  Frame640 f;
  platform::ClientCanvas canvas;
  canvas.Resize(640, 480);
  ScreenRect band{0, 0, 639, 299};
  int32_t call = 0;
  for (auto _ : state) {
    ChangeRow(f, call++, 300);
    canvas.Draw(f.View(), 0, 0, &band);
    benchmark::DoNotOptimize(canvas.pixels());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ConvertBand640x300)->Unit(benchmark::kMillisecond);

// The window surface's present as the game calls it: through the platform to its picture, one
// row changed between presents.
void BM_WindowSurfacePresent640x480(benchmark::State& state) {
  setenv("VOREL_PLATFORM", "headless", 1);
  std::string error;
  if (!platform::Init(&error) || !platform::CreateMainWindow(640, 480, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  GFXCDSSurface* s = nullptr;
  GFXCDSSurface::Create(&s, 1, 640, 480, MainWindowHandle(), nullptr, 8, nullptr);
  GFXPalette palette;
  for (int i = 0; i < 256; ++i) palette.entries[i] = {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i), 0};
  s->SetPalette(&palette, 0, 256, 0);
  Frame640 f;
  LockSurface(s);
  for (int y = 0; y < 480; ++y) std::memcpy(s->pixels + y * s->stride, f.pixels.data() + y * 640, 640);
  UnlockSurface(s);
  int32_t call = 0;
  for (auto _ : state) {
    LockSurface(s);
    uint8_t* row = s->pixels + (call++ * 53 % 480) * s->stride;
    for (int32_t x = 0; x < 640; ++x) row[x] = uint8_t(row[x] + 1);
    UnlockSurface(s);
    s->Present(nullptr);
    benchmark::ClobberMemory();
  }
  delete s;
  platform::Shutdown(nullptr);
}
BENCHMARK(BM_WindowSurfacePresent640x480)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::printf(
      "BM_Convert640x480, BM_ConvertBand640x300 and BM_WindowSurfacePresent640x480 change one row between\n"
      "presents (the compare and one row's conversion); the Changing rows change every row (the whole\n"
      "conversion, as SDL does every time).\n");
  return bench::RunWithRatios(argc, argv,
                              {{"BM_Convert640x480Changing", "BM_SdlConvert640x480"},
                               {"BM_Convert640x480ChangingToTarget", "BM_SdlConvert640x480"},
                               {"BM_Convert640x480", "BM_SdlConvert640x480"},
                               {"BM_WindowSurfacePresent640x480", "BM_SdlConvert640x480"}});
}
