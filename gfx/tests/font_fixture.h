// Small hand-made fonts for the text tests: each glyph is a solid block of the text colour
// (or a pattern), with its own width, height and vertical offset.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_font.h"

namespace font_fixture {

struct GlyphSpec {
  int32_t code;
  int32_t width;
  int32_t height;
  int32_t offset = 0;  // lower edge below the baseline
  uint8_t colour = 9;
};

// A font with the given glyphs (codes ascending); with `sparse` the glyphs are keyed by an id
// map, otherwise glyph i is code i and the codes must run 0..n-1.
inline std::unique_ptr<GFXFont> MakeFont(const std::vector<GlyphSpec>& glyphs, int32_t height, int32_t baseline,
                                         bool sparse = true) {
  auto f = std::make_unique<GFXFont>();
  f->height = height;
  f->baseline = baseline;
  f->count = static_cast<int32_t>(glyphs.size());
  f->bitmaps = new GFXBitmap*[glyphs.size()];
  f->userRecordSize = 4;
  f->userRecords = new uint8_t[glyphs.size() * 4];
  if (sparse) f->idMap = new int32_t[glyphs.size()];
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const GlyphSpec& g = glyphs[i];
    GFXBitmap* b = GFXBitmap::Create(g.width, g.height, 8);
    std::memset(b->pixels, g.colour, static_cast<size_t>(b->dataSize));
    b->flags |= GFXBitmap::kTransparent;
    f->bitmaps[i] = b;
    for (int k = 0; k < 4; ++k) f->userRecords[i * 4 + k] = static_cast<uint8_t>(uint32_t(g.offset) >> (8 * k));
    if (sparse) f->idMap[i] = g.code;
  }
  return f;
}

// Printable characters of one width and the given height, glyphs resting on the baseline.
inline std::unique_ptr<GFXFont> MonoBlockFont(int32_t width, int32_t height, uint8_t colour = 9) {
  std::vector<GlyphSpec> glyphs;
  for (int32_t c = 32; c < 127; ++c) glyphs.push_back({c, width, height, 0, colour});
  return MakeFont(glyphs, height, height);
}

}  // namespace font_fixture
