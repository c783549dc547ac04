// Random lines and filled ellipses into a 640x480 surface, direct and over a cockpit-like mask,
// in pixels per second beside memset of the same pixels: once as one block, once run by run at
// the same rows and columns. Ratios against both references are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ratio_report.h"
#include "gfx/color_span_list.h"
#include "gfx/draw_ellipse.h"
#include "gfx/draw_lines.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_mem_surface.h"

namespace {

// Builds a fixed set of 4000 lines and 300 ellipses, works out the horizontal runs they cover, and
// times drawing them against memset of as many pixels. Scene holds the shapes, their runs and the
// pixel totals, and the benchmarks take their work and their item counts from it, so their rates
// are comparable. Screen gives a benchmark call its own locked surface, plain or masked. After the
// run, main looks the rates up by benchmark name and divides them.
constexpr int32_t kW = 640, kH = 480;

// One horizontal run of n pixels starting at column x. Add stores only runs with n of 1 or more.
struct Piece {
  int32_t row, x, n;
};

// The constructor makes the shapes first, then passes them through the scanline builders to learn
// what they cover. The totals add up whole shapes, so a pixel under two lines counts twice, just
// as it is written twice.
struct Scene {
  std::vector<std::pair<IntPoint, IntPoint>> lines;
  std::vector<ScreenRect> ellipses;
  std::vector<Piece> linePieces, ellipsePieces;  // what each shape writes
  int64_t linePixels = 0, ellipsePixels = 0;

  Scene() {
    // The seed is fixed, so the shapes are the same on every run and rates from different runs can
    // be compared.
    uint32_t v = 2024;
    auto rnd = [&](int32_t lo, int32_t hi) {
      v = v * 1664525u + 1013904223u;
      // The low bits of such a generator repeat after short periods, so the lowest eight are
      // dropped. Both ends are included: rnd(8, 300) takes a remainder of 293 and gives 8 to 300.
      return lo + static_cast<int32_t>((v >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    for (int i = 0; i < 4000; ++i) lines.push_back({{rnd(0, kW - 1), rnd(0, kH - 1)}, {rnd(0, kW - 1), rnd(0, kH - 1)}});
    for (int i = 0; i < 300; ++i) {
      const int32_t w = rnd(8, 300), h = rnd(8, 220);
      // The position range depends on the size, which keeps the ellipse on the surface. A width of
      // 300 allows x up to 340, and the inclusive right edge is then 340 + 300 - 1 = 639.
      const int32_t x = rnd(0, kW - w), y = rnd(0, kH - h);
      ellipses.push_back(ScreenRect{x, y, x + w - 1, y + h - 1});
    }
    // One buffer serves all shapes in turn, so the records must be turned into pieces before the
    // next builder call overwrites them.
    std::vector<ScanlineRecord> records(2 * kH);
    for (auto& [a, b] : lines) {
      const int32_t n = BuildLineScanlines(records.data(), a, b);
      // The line's records are taken from its upper end downwards whichever way it was given, so
      // record i belongs to row top + i.
      const int32_t top = a.y < b.y ? a.y : b.y;
      for (int32_t i = 0; i < n; ++i) Add(&linePieces, &linePixels, top + i, records[i]);
    }
    for (const ScreenRect& r : ellipses) {
      const int32_t n = BuildEllipseFillScanlines(records.data(), r, 0, r.bottom - r.top);
      for (int32_t i = 0; i < n; ++i)
        if (!(records[i].flags & kScanEmpty)) Add(&ellipsePieces, &ellipsePixels, r.top + i, records[i]);
    }
  }
  // Turns a record into a run and adds its length to the total. The stored length is one less than
  // the pixel count, so 0 means one pixel and a negative value means none.
  static void Add(std::vector<Piece>* pieces, int64_t* total, int32_t row, const ScanlineRecord& r) {
    if (r.lengthMinusOne < 0) return;
    pieces->push_back(Piece{row, r.x, r.lengthMinusOne + 1});
    *total += r.lengthMinusOne + 1;
  }
};

// Built on the first call and shared from then on. The benchmarks call it ahead of their timed
// loops, so building the shapes is not measured.
const Scene& TheScene() {
  static const Scene scene;
  return scene;
}

// The surface stays locked from the constructor to the destructor, because the benchmarks write
// through its pixel pointer. The masked surface points at this object's own list, so the two have
// to live together.
struct Screen {
  std::unique_ptr<GFXMemSurface> surface{GFXMemSurface::CreateWithBitmap(kW, kH, 8)};
  ColorSpanList list{kH, 4 * 800};
  explicit Screen(bool masked) {
    LockSurface(surface.get());
    ClearSurface(surface.get(), 0);
    if (!masked) return;
    // A cockpit: panel below row 300 and at the sides, a windscreen frame, instrument holes.
    GFXSurface* s = surface.get();
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        // What stays open is columns 40 to 599 above row 300, less the post at columns 316 to 323
        // and the bar at rows 140 to 145.
        const bool panel = y >= 300 || x < 40 || x >= 600 || (x >= 316 && x < 324) || (y >= 140 && y < 146);
        // Two round holes with centres at (120, 400) and (520, 400). The limit 1600 is 40 squared
        // and is itself excluded: (159, 400) is in the hole, (160, 400) is panel.
        const bool dial = y >= 340 && ((x - 120) * (x - 120) + (y - 400) * (y - 400) < 1600 ||
                                       (x - 520) * (x - 520) + (y - 400) * (y - 400) < 1600);
        s->pixels[y * s->stride + x] = panel && !dial ? 9 : 0;
      }
    // The list is built from the pixels just painted, so the painting has to be finished first.
    // The 0 passed here is the value of the open areas.
    list.Build(s, 0);
    s->spanList = &list;
    s->flags |= kSurfaceMasked;
  }
  ~Screen() { UnlockSurface(surface.get()); }
};

void BM_MemsetLinePixels(benchmark::State& state) {
  const Scene& sc = TheScene();
  std::vector<uint8_t> dst(static_cast<size_t>(sc.linePixels));
  for (auto _ : state) {
    std::memset(dst.data(), 7, dst.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * sc.linePixels);
}
BENCHMARK(BM_MemsetLinePixels);

// Writes the runs one memset at a time at their real addresses, so it pays for the call and the
// jump between rows that the single block avoids. A steep line costs about one call per pixel.
void MemsetRuns(benchmark::State& state, const std::vector<Piece>& pieces, int64_t pixels) {
  Screen s(false);
  uint8_t* base = s.surface->pixels;
  const int32_t stride = s.surface->stride;
  for (auto _ : state) {
    for (const Piece& p : pieces) std::memset(base + p.row * stride + p.x, 7, static_cast<size_t>(p.n));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * pixels);
}
void BM_MemsetLineRuns(benchmark::State& state) {
  MemsetRuns(state, TheScene().linePieces, TheScene().linePixels);
}
BENCHMARK(BM_MemsetLineRuns);

// The item count is the same with and without the mask, so a masked rate is in pixels asked for,
// not pixels that reach the surface.
void Lines(benchmark::State& state, bool masked) {
  const Scene& sc = TheScene();
  Screen s(masked);
  const DrawTable* t = masked ? &MaskedDrawTable : &DirectDrawTable;
  int32_t c = 0;
  for (auto _ : state) {
    // The colour goes up by one per line and wraps in a byte: the first line gets 1, the 255th
    // 255, the 256th 0.
    for (auto& [a, b] : sc.lines) t->line(s.surface.get(), &a, &b, ++c & 0xff);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * sc.linePixels);
}
void BM_Lines(benchmark::State& state) { Lines(state, false); }
BENCHMARK(BM_Lines);
void BM_LinesMasked(benchmark::State& state) { Lines(state, true); }
BENCHMARK(BM_LinesMasked);

void BM_MemsetEllipsePixels(benchmark::State& state) {
  const Scene& sc = TheScene();
  std::vector<uint8_t> dst(static_cast<size_t>(sc.ellipsePixels));
  for (auto _ : state) {
    std::memset(dst.data(), 7, dst.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * sc.ellipsePixels);
}
BENCHMARK(BM_MemsetEllipsePixels);
void BM_MemsetEllipseRuns(benchmark::State& state) {
  MemsetRuns(state, TheScene().ellipsePieces, TheScene().ellipsePixels);
}
BENCHMARK(BM_MemsetEllipseRuns);

void Ellipses(benchmark::State& state, bool masked) {
  const Scene& sc = TheScene();
  Screen s(masked);
  const DrawTable* t = masked ? &MaskedDrawTable : &DirectDrawTable;
  int32_t c = 0;
  for (auto _ : state) {
    for (const ScreenRect& r : sc.ellipses) t->fillEllipse(s.surface.get(), &r, ++c & 0xff);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * sc.ellipsePixels);
}
void BM_FilledEllipses(benchmark::State& state) { Ellipses(state, false); }
BENCHMARK(BM_FilledEllipses);
void BM_FilledEllipsesMasked(benchmark::State& state) { Ellipses(state, true); }
BENCHMARK(BM_FilledEllipsesMasked);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* a, const char* b) {
    const auto x = reporter.rate.find(a), y = reporter.rate.find(b);
    // A benchmark left out by a command-line filter has no rate, and its ratio is skipped. The
    // last test prevents a division by zero.
    if (x == reporter.rate.end() || y == reporter.rate.end() || y->second <= 0) return;
    std::printf("%-26s / %-24s = %.3f\n", a, b, x->second / y->second);
  };
  std::printf("\nPixels per second as a fraction of the reference:\n");
  for (const char* line : {"BM_Lines", "BM_LinesMasked"}) {
    ratio(line, "BM_MemsetLinePixels");
    ratio(line, "BM_MemsetLineRuns");
  }
  for (const char* fill : {"BM_FilledEllipses", "BM_FilledEllipsesMasked"}) {
    ratio(fill, "BM_MemsetEllipsePixels");
    ratio(fill, "BM_MemsetEllipseRuns");
  }
  benchmark::Shutdown();
  return 0;
}
