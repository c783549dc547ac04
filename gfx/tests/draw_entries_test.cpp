#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/tests/surface_fixture.h"

namespace {

using namespace surface_fixture;

// Columns drawn in each row, as "first-last" pieces.
std::vector<std::string> RowsOf(const GFXSurface* s, uint8_t colour) {
  std::vector<std::string> out;
  for (int32_t y = 0; y < s->height; ++y) {
    std::string row;
    for (int32_t x = 0; x < s->width; ++x) {
      if (At(s, x, y) != colour || (x > 0 && At(s, x - 1, y) == colour)) continue;
      int32_t e = x;
      while (e + 1 < s->width && At(s, e + 1, y) == colour) ++e;
      row += (row.empty() ? "" : " ") + std::to_string(x) + "-" + std::to_string(e);
    }
    out.push_back(row);
  }
  return out;
}

TEST(DrawEntries, LinesAreRunSlicesWithBothEndsDrawn) {
  struct Case {
    IntPoint a, b;
    std::vector<std::string> rows;
  } cases[] = {
      {{0, 0}, {9, 2}, {"0-2", "3-6", "7-9", "", ""}},      // runs of 3 or 4 without gaps
      {{9, 2}, {0, 0}, {"0-2", "3-6", "7-9", "", ""}},      // same rows either way round
      {{9, 0}, {0, 2}, {"7-9", "3-6", "0-2", "", ""}},      // leftward
      {{2, 1}, {8, 1}, {"", "2-8", "", "", ""}},            // horizontal
      {{8, 1}, {2, 1}, {"", "2-8", "", "", ""}},
      {{4, 0}, {4, 4}, {"4-4", "4-4", "4-4", "4-4", "4-4"}},  // vertical
      {{0, 0}, {4, 4}, {"0-0", "1-1", "2-2", "3-3", "4-4"}},  // 45 degrees
      {{0, 0}, {1, 3}, {"0-0", "0-0", "1-1", "1-1", ""}},     // steep, symmetric
      {{1, 0}, {0, 3}, {"1-1", "1-1", "0-0", "0-0", ""}},
  };
  for (const Case& c : cases) {
    SurfacePtr s = MakeSurface(10, 5);
    ClearSurface(s.get(), 0);
    DrawLine(s.get(), &c.a, &c.b, 3);
    EXPECT_EQ(RowsOf(s.get(), 3), c.rows) << c.a.x << "," << c.a.y << " to " << c.b.x << "," << c.b.y;
  }
}

TEST(DrawEntries, LinesRemapAtATranslucencyLevelAndRecordTheirBounds) {
  SurfacePtr s = MakeSurface(10, 5);
  auto palette = MakeBlendPalette();
  s->palette = palette.get();
  ClearSurface(s.get(), 4);
  palette->SetTranslucencyLevel(2);
  const IntPoint a{1, 1}, b{6, 1}, c{3, 0}, d{3, 4};
  DrawLine(s.get(), &a, &b, 3);
  DrawLine(s.get(), &c, &d, 3);
  EXPECT_EQ(At(s.get(), 1, 1), 20);
  EXPECT_EQ(At(s.get(), 3, 1), 36);  // crossing: remapped twice
  EXPECT_EQ(At(s.get(), 3, 4), 20);
  EXPECT_EQ(s->lastDrawn.left, 3);
  EXPECT_EQ(s->lastDrawn.bottom, 4);
}

TEST(DrawEntries, BlitRecordsClippedBoundsAndSkipsEmpty) {
  SurfacePtr s = MakeSurface(16, 16);
  auto b = MakeBitmap({"1111", "1111", "1111"});
  const IntPoint p{-2, 14};
  DrawBitmap(s.get(), b.get(), &p, 0);
  EXPECT_EQ(s->lastDrawn.left, 0);
  EXPECT_EQ(s->lastDrawn.top, 14);
  EXPECT_EQ(s->lastDrawn.right, 1);
  EXPECT_EQ(s->lastDrawn.bottom, 15);
  const IntPoint far{40, 40};
  ClearSurface(s.get(), 0);
  DrawBitmap(s.get(), b.get(), &far, 0);
  EXPECT_EQ(s->lastDrawn.left, 40);  // unclipped destination stays when nothing is left
  EXPECT_EQ(RowsOf(s.get(), 1), std::vector<std::string>(16, ""));
  // A stretch to zero size draws nothing and divides by nothing.
  const IntPoint origin{0, 0}, zero{0, 5};
  StretchBitmap(s.get(), b.get(), &origin, &zero, 0);
  EXPECT_EQ(RowsOf(s.get(), 1), std::vector<std::string>(16, ""));
}

TEST(DrawEntries, TranslucentAttributeWithoutPaletteIsTransparent) {
  SurfacePtr s = MakeSurface(8, 2);
  ClearSurface(s.get(), 6);
  auto b = MakeBitmap({"1020", "0304"}, 5);
  const IntPoint p{0, 0};
  DrawBitmap(s.get(), b.get(), &p, 0);
  EXPECT_EQ(Dump(s.get(), 0, 0, 8, 2), "16266666\n63646666\n");
}

TEST(DrawEntries, SixteenBitSurfacesGoThroughThePaletteTable) {
  SurfacePtr s(GFXMemSurface::CreateWithBitmap(6, 3, 16));
  LockSurface(s.get());
  GFXPalette palette;
  GFXPixelFormat f{5, 11, 6, 5, 5, 0};
  palette.Build16BitTable(f);
  ASSERT_NE(palette.table16, nullptr);
  for (int i = 0; i < 256; ++i) palette.table16[i] = 0x1000u + i;
  s->palette = &palette;
  ClearSurface(s.get(), 2);
  auto px = [&](int x, int y) {
    uint16_t v;
    std::memcpy(&v, s->pixels + y * s->stride + 2 * x, 2);
    return v;
  };
  EXPECT_EQ(px(5, 2), 0x1002);
  auto b = MakeBitmap({"105", "070"}, 1);
  const IntPoint p{1, 1};
  DrawBitmap(s.get(), b.get(), &p, 1);  // mirrored, transparent
  EXPECT_EQ(px(1, 1), 0x1005);
  EXPECT_EQ(px(2, 1), 0x1002);
  EXPECT_EQ(px(3, 1), 0x1001);
  EXPECT_EQ(px(2, 2), 0x1007);
  const ScreenRect r{0, 0, 5, 0};  // one row high: drawn
  FillRect(s.get(), &r, 9);
  EXPECT_EQ(px(4, 0), 0x1009);
  EXPECT_EQ(px(4, 1), 0x1002);
  s->palette = nullptr;
  ClearSurface(s.get(), 3);  // no table: nothing happens
  EXPECT_EQ(px(4, 0), 0x1009);
  UnlockSurface(s.get());
}

TEST(DrawEntries, UnclippedSurfaceStillReadsOnlyInsideTheBitmap) {
  SurfacePtr s = MakeSurface(12, 4);
  s->flags &= ~kSurfaceClip;
  ClearSurface(s.get(), 0);
  auto b = MakeBitmap({"12", "34"});
  const ScreenRect beyond{-1, 0, 3, 1};
  const IntPoint p{4, 1};
  DrawBitmapRect(s.get(), b.get(), &beyond, &p, 0);
  EXPECT_EQ(Dump(s.get(), 0, 0, 12, 4), "000000000000\n000001200000\n000003400000\n000000000000\n");
}

}  // namespace
