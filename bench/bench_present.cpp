// Presenting a 640x480 8-bit frame: conversion to 32-bit through the palette's colour table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/frame/display.h"
#include "gfx/gfx_cds_surface.h"
#include "gfx/gfx_palette.h"
#include "platform/client_canvas.h"
#include "platform/platform.h"
#include "platform/window.h"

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

void BM_Convert640x480(benchmark::State& state) {
  Frame640 f;
  platform::ClientCanvas canvas;
  canvas.Resize(640, 480);
  for (auto _ : state) {
    canvas.Draw(f.View(), 0, 0, nullptr);
    benchmark::DoNotOptimize(canvas.pixels());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_Convert640x480)->Unit(benchmark::kMillisecond);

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
  for (auto _ : state) {
    canvas.Draw(f.View(), 0, 0, &band);
    benchmark::DoNotOptimize(canvas.pixels());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ConvertBand640x300)->Unit(benchmark::kMillisecond);

// The window surface's present as the game calls it: through the platform to its picture.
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
  for (auto _ : state) {
    s->Present(nullptr);
    benchmark::ClobberMemory();
  }
  delete s;
  platform::Shutdown(nullptr);
}
BENCHMARK(BM_WindowSurfacePresent640x480)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
