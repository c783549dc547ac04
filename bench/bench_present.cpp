// Presenting a 640x480 8-bit frame: conversion to 32-bit through the palette's colour table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/client_canvas.h"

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
  platform::PixelRect band{0, 0, 639, 299};
  for (auto _ : state) {
    canvas.Draw(f.View(), 0, 0, &band);
    benchmark::DoNotOptimize(canvas.pixels());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ConvertBand640x300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
