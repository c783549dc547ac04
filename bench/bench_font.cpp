// 10,000 glyphs of body text drawn into a 640x480 surface through the text entry, in glyphs per
// second beside opaque blits of the same glyph bitmaps at the same places.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ratio_report.h"
#include "datakit/font_maker.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_mem_surface.h"

namespace {

constexpr int32_t kW = 640, kH = 480;
constexpr int kGlyphs = 10000;

const char* kText =
    "The patrol crossed the lines at dawn, climbing through thin cloud over the shell-torn wood. "
    "Two Albatros scouts dived out of the sun; the leader turned to meet them and fired a short burst. ";

// Holds the text twice over: as lines for the text call and as one blit per glyph. blits, which
// points into opaque, and at run in parallel.
struct Scene {
  std::unique_ptr<GFXFont> font;
  std::vector<std::string> lines;  // 10,000 characters in all
  std::vector<IntPoint> starts;
  // The same glyphs as opaque copies, each at the place the text puts it.
  std::vector<std::unique_ptr<GFXBitmap>> opaque;
  std::vector<const GFXBitmap*> blits;
  std::vector<IntPoint> at;

  Scene() {
    datakit::FontOptions o;
    o.pixelSize = 13;
    o.threshold = datakit::kBodyFace.threshold;
    std::string error;
    font = datakit::RasteriseFont(datakit::kBodyFace.path, o, &error);
    if (!font) {
      std::fprintf(stderr, "bench_font: %s\n", error.c_str());
      std::exit(1);
    }
    // Copies go in the font's own bitmap order, so the index from FindIndex picks the matching
    // copy. The byte count is the source's, so the copy must have the same layout.
    for (int32_t i = 0; i < font->count; ++i) {
      const GFXBitmap* g = font->bitmaps[i];
      auto copy = std::unique_ptr<GFXBitmap>(GFXBitmap::Create(g->width, g->height, 8));
      std::memcpy(copy->pixels, g->pixels, static_cast<size_t>(g->dataSize));
      opaque.push_back(std::move(copy));
    }
    const size_t len = std::strlen(kText);
    int placed = 0;
    int32_t y = 0;
    while (placed < kGlyphs) {
      std::string line;
      int32_t x = 0;
      while (placed < kGlyphs) {
        const char c = kText[static_cast<size_t>(placed) % len];
        const GFXBitmap* g;
        const uint8_t* rec;
        GFXFont::GetGlyph(font.get(), static_cast<uint8_t>(c), &g, &rec);
        // x counts from the left margin of 4, so the limit of 632 keeps glyphs within 636 of the
        // 640 pixels. The break comes before placed moves on, so the character that did not fit
        // opens the next line.
        if (x + g->width > kW - 8) break;
        const int32_t index = GFXBitmapArray::FindIndex(font.get(), static_cast<uint8_t>(c));
        blits.push_back(opaque[static_cast<size_t>(index)].get());
        at.push_back({4 + x, y + font->baseline + GFXFont::GlyphOffset(font.get(), rec) - g->height});
        x += g->width + font->spacing;
        line += c;
        ++placed;
      }
      lines.push_back(line);
      starts.push_back({4, y});
      // The remainder keeps y below kH - height, so each line fits whole. With a height of 15, y
      // stays under 465, and later lines draw over earlier ones.
      y = (y + font->height) % (kH - font->height);
    }
  }
};

// Built before the timed loop of whichever benchmark asks first.
const Scene& TheScene() {
  static Scene scene;
  return scene;
}

// Keeps the surface locked for as long as the object lives; the destructor body unlocks it before
// the unique_ptr lets it go.
struct Screen {
  std::unique_ptr<GFXMemSurface> surface{GFXMemSurface::CreateWithBitmap(kW, kH, 8)};
  Screen() { LockSurface(surface.get()); }
  ~Screen() { UnlockSurface(surface.get()); }
};

void BM_DrawTextGlyphs(benchmark::State& state) {
  const Scene& sc = TheScene();
  Screen s;
  const DrawTable* t = s.surface->GetDrawTable();
  for (auto _ : state) {
    for (size_t i = 0; i < sc.lines.size(); ++i) t->text(s.surface.get(), sc.font.get(), &sc.starts[i], sc.lines[i].c_str());
    // Makes the compiler treat memory as read here, so the pixel writes cannot be dropped as
    // unused.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_DrawTextGlyphs);

void BM_OpaqueBlitGlyphs(benchmark::State& state) {
  const Scene& sc = TheScene();
  Screen s;
  for (auto _ : state) {
    // The same places as the text, but called from DirectDrawTable rather than from the table the
    // surface gives.
    for (size_t i = 0; i < sc.blits.size(); ++i) DirectDrawTable.bitmap(s.surface.get(), sc.blits[i], &sc.at[i], 0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_OpaqueBlitGlyphs);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The ratio is printed only when both benchmarks ran, since a filter may leave one out; above 1
  // means text is faster than the blits.
  const auto text = reporter.rate.find("BM_DrawTextGlyphs"), blit = reporter.rate.find("BM_OpaqueBlitGlyphs");
  if (text != reporter.rate.end() && blit != reporter.rate.end() && blit->second > 0) {
    std::printf("\nText: %.0f glyphs per second; opaque blits of the same glyphs: %.0f per second\n", text->second,
                blit->second);
    std::printf("BM_DrawTextGlyphs / BM_OpaqueBlitGlyphs = %.3f\n", text->second / blit->second);
  }
  benchmark::Shutdown();
  return 0;
}
