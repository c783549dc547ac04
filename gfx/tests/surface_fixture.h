// Small surfaces, bitmaps and palettes for the drawing tests, and the text form of the goldens.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "gfx/color_span_list.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"

namespace surface_fixture {

struct SurfaceDeleter {
  void operator()(GFXSurface* s) const { delete s; }
};
using SurfacePtr = std::unique_ptr<GFXMemSurface, SurfaceDeleter>;

// A locked 8-bit memory surface.
inline SurfacePtr MakeSurface(int32_t w, int32_t h) {
  SurfacePtr s(GFXMemSurface::CreateWithBitmap(w, h, 8));
  LockSurface(s.get());
  return s;
}

inline uint8_t At(const GFXSurface* s, int32_t x, int32_t y) { return s->pixels[y * s->stride + x]; }

// A bitmap from rows of characters: '0'-'9' then 'a'-'z' are colours 0-35.
inline int32_t CharColour(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }
inline char ColourChar(int32_t v) {
  if (v < 10) return static_cast<char>('0' + v);
  if (v < 36) return static_cast<char>('a' + v - 10);
  return '?';
}

inline std::unique_ptr<GFXBitmap> MakeBitmap(std::initializer_list<const char*> rows, uint32_t attribute = 0) {
  const int32_t h = static_cast<int32_t>(rows.size());
  const int32_t w = static_cast<int32_t>(std::string(*rows.begin()).size());
  std::unique_ptr<GFXBitmap> b(GFXBitmap::Create(w, h, 8));
  int32_t y = 0;
  for (const char* r : rows) {
    for (int32_t x = 0; x < w; ++x) b->pixels[y * b->stride + x] = static_cast<uint8_t>(CharColour(r[x]));
    ++y;
  }
  b->flags = (b->flags & ~7u) | attribute;
  return b;
}

// The test palette: colours 0-15 blend at levels 1 and 2 of four (3 draws nothing):
//   level 1: s over d gives (s + d) / 2;  level 2: s over d gives d + 16.
inline std::unique_ptr<GFXPalette> MakeBlendPalette() {
  auto p = std::make_unique<GFXPalette>();
  for (int i = 0; i < 256; ++i) p->entries[i] = GFXPaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  p->AllocTranslucencyTables(0, 16, 4);
  for (int level = 1; level <= 2; ++level)
    for (int s = 0; s < 16; ++s)
      for (int d = 0; d < 256; ++d)
        p->translucencyTables[((level - 1) * 16 + s) * 256 + d] =
            static_cast<uint8_t>(level == 1 ? (s + d) / 2 : (d + 16) & 0xff);
  p->SetTranslucencyLevel(0);
  return p;
}

inline std::string Dump(const GFXSurface* s, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  std::ostringstream out;
  for (int32_t y = y0; y < y0 + h; ++y) {
    for (int32_t x = x0; x < x0 + w; ++x) out << ColourChar(At(s, x, y));
    out << '\n';
  }
  return out.str();
}

inline std::string GoldenPath(const std::string& name) {
  return std::string(VOREL_SOURCE_DIR) + "/gfx/tests/golden/" + name + ".txt";
}

// The golden's header names the palette the pictures use.
inline const char* kGoldenHeader =
    "# colours 0-9 then a-z = indices 0-35; blend palette: level 1 = (s+d)/2, level 2 = d+16, level 3 invisible\n";

// Compares with the stored golden; VOREL_UPDATE_GOLDEN=1 writes it instead.
inline ::testing::AssertionResult MatchesGolden(const std::string& name, const std::string& picture) {
  const std::string path = GoldenPath(name);
  const std::string expected = std::string(kGoldenHeader) + picture;
  if (const char* u = std::getenv("VOREL_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    std::ofstream(path, std::ios::binary) << expected;
    return ::testing::AssertionSuccess();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return ::testing::AssertionFailure() << "missing golden " << path;
  std::stringstream ss;
  ss << in.rdbuf();
  if (ss.str() == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "picture differs from " << path << ":\n" << picture;
}

}  // namespace surface_fixture
