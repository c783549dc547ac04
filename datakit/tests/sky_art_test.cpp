/*
 * Judges the generated sky pictures by counting pixels instead of comparing images. The fixture
 * draws a named picture in the game palette, and a helper counts the pixels of a rectangle that
 * are not index 0. The tests then compare those counts between cloud levels, between parts of a
 * horizon page and between moon phases.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "datakit/game_palette.h"
#include "datakit/sky_art.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"

namespace {

// Index 0 counts as see-through. The rectangle is not clipped, so it must lie inside the bitmap.
int32_t Opaque(const GFXBitmap& b, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  int32_t n = 0;
  for (int32_t y = y0; y < y0 + h; ++y)
    for (int32_t x = x0; x < x0 + w; ++x) n += b.Row(y)[x] != 0;
  return n;
}

class SkyArt : public ::testing::Test {
 protected:
  std::unique_ptr<GFXBitmap> Draw(const std::string& name) {
    return std::unique_ptr<GFXBitmap>(datakit::DrawSkyArt(name, *palette));
  }
  std::unique_ptr<GFXPalette> palette{datakit::MakeGamePaletteEntries()};
};

TEST_F(SkyArt, EveryFileIsDrawnAndTheLayersFillAWholePage) {
  for (const std::string& name : datakit::SkyArtFiles()) {
    SCOPED_TRACE(name);
    auto b = Draw(name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bitsPerPixel, 8);
    if (name.rfind("tl-", 0) == 0 || name.rfind("hz-", 0) == 0) {
      EXPECT_EQ(b->width, 256);
      EXPECT_EQ(b->height, 256);
      EXPECT_EQ(b->stride, 256);
    }
  }
  EXPECT_EQ(Draw("tl-cld0.bmp"), nullptr);  // a clear sky has no layer
  EXPECT_EQ(Draw("Moon8n.bmp"), nullptr);
}

TEST_F(SkyArt, HeavierWeatherCoversMoreOfTheSky) {
  // Starting from 0 also requires level 1 to draw something.
  int32_t last = 0;
  for (int level = 1; level <= 5; ++level) {
    auto b = Draw("tl-cld" + std::to_string(level) + ".bmp");
    const int32_t cover = Opaque(*b, 0, 0, 256, 256);
    EXPECT_GT(cover, last) << level;
    EXPECT_LT(cover, 256 * 256) << level;  // gaps stay for the sky to show through
    last = cover;
  }
}

TEST_F(SkyArt, HorizonBanksStandOnTheirBaseRow) {
  auto b = Draw("hz-cld3.bmp");
  for (int k = 0; k < 4; ++k) {
    // Four banks of 128 x 128 share the page: bit 0 of k picks the column and bit 1 the row, so k
    // = 2 starts at (0, 128).
    const int ox = (k & 1) * 128, oy = (k >> 1) * 128;
    // The texture runs from the base upward: the first rows are the densest.
    EXPECT_GT(Opaque(*b, ox, oy, 128, 8), Opaque(*b, ox, oy + 120, 128, 8)) << k;
  }
}

TEST_F(SkyArt, TheMoonWaxesToFullAndVanishesNewByDay) {
  auto lit = [&](int phase, char kind) {
    auto b = Draw("Moon" + std::to_string(phase) + kind + ".bmp");
    return Opaque(*b, 0, 0, b->width, b->height);
  };
  EXPECT_EQ(lit(0, 'd'), 0);
  EXPECT_LT(lit(1, 'd'), lit(2, 'd'));
  EXPECT_LT(lit(2, 'd'), lit(4, 'd'));
  // Phases 2 and 6 lie equally far from phase 4, so their lit areas must agree to within 8 pixels.
  EXPECT_NEAR(lit(2, 'd'), lit(6, 'd'), 8);
  EXPECT_GT(lit(0, 'n'), 0);  // by night the dark disc still shows
}

}  // namespace
