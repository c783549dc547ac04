/*
 * Draws lines, bitmaps, stretches and rectangles onto in-memory surfaces, then checks the pixels
 * and, in some tests, the bounds left in lastDrawn. The draw calls take clip rectangle, palette,
 * flags and span list from the surface, so a test sets those first, draws, and reads the result
 * back with At, Dump or RowsOf. Short tests compare with pictures written out by hand. Two long
 * ones use a fixed seed, so a failure repeats: one compares with a simple pixel-by-pixel copy, the
 * other checks that pixels outside the permitted area keep their colour. The screen scale is set
 * outside the surface and has to be reset after use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/screen.h"
#include "gfx/tests/surface_fixture.h"

namespace {

using namespace surface_fixture;

// Columns drawn in each row, as "first-last" pieces.
std::vector<std::string> RowsOf(const GFXSurface* s, uint8_t colour) {
  std::vector<std::string> out;
  for (int32_t y = 0; y < s->height; ++y) {
    std::string row;
    for (int32_t x = 0; x < s->width; ++x) {
      // A piece starts only where the left neighbour has another colour, so x can go on one by one
      // after a piece is found without reporting it again. The pixels 0330330 give "1-2 4-5" for
      // colour 3.
      if (At(s, x, y) != colour || (x > 0 && At(s, x - 1, y) == colour)) continue;
      int32_t e = x;
      while (e + 1 < s->width && At(s, e + 1, y) == colour) ++e;
      row += (row.empty() ? "" : " ") + std::to_string(x) + "-" + std::to_string(e);
    }
    out.push_back(row);
  }
  return out;
}

// Ten columns over three rows split into runs of 3, 4 and 3, with the longer run in the middle.
// That symmetry is why swapping the end points must give the same rows.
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
    // A new surface for each case, so pixels of an earlier line can't fill a gap in a later one.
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
  // Level 2 turns 4 into 20 under colour 3, and the second line turns that 20 into 36. A line that
  // visited a pixel twice would show up in the same way.
  EXPECT_EQ(At(s.get(), 3, 1), 36);  // crossing: remapped twice
  EXPECT_EQ(At(s.get(), 3, 4), 20);
  // The bounds are those of the last draw alone: the second line is the column x = 3. If the two
  // lines were joined, left would be 1.
  EXPECT_EQ(s->lastDrawn.left, 3);
  EXPECT_EQ(s->lastDrawn.bottom, 4);
}

TEST(DrawEntries, BlitRecordsClippedBoundsAndSkipsEmpty) {
  SurfacePtr s = MakeSurface(16, 16);
  auto b = MakeBitmap({"1111", "1111", "1111"});
  // The 4x3 bitmap would cover columns -2 to 1 and rows 14 to 16; the 16x16 surface leaves columns
  // 0 to 1 and rows 14 to 15, with inclusive bounds.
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
  // Zeros in the source leave the background: 1020 over 6666 reads 1626.
  EXPECT_EQ(Dump(s.get(), 0, 0, 8, 2), "16266666\n63646666\n");
}

TEST(DrawEntries, SixteenBitSurfacesGoThroughThePaletteTable) {
  SurfacePtr s(GFXMemSurface::CreateWithBitmap(6, 3, 16));
  LockSurface(s.get());
  GFXPalette palette;
  GFXPixelFormat f{5, 11, 6, 5, 5, 0};
  palette.Build16BitTable(f);
  ASSERT_NE(palette.table16, nullptr);
  // Replaces the built entries with 0x1000 plus the index, so a 16-bit pixel shows which palette
  // index it came from.
  for (int i = 0; i < 256; ++i) palette.table16[i] = 0x1000u + i;
  s->palette = &palette;
  ClearSurface(s.get(), 2);
  auto px = [&](int x, int y) {
    uint16_t v;
    // The stride counts bytes and a pixel takes two, hence 2 * x; memcpy reads it without an
    // aligned uint16_t pointer.
    std::memcpy(&v, s->pixels + y * s->stride + 2 * x, 2);
    return v;
  };
  EXPECT_EQ(px(5, 2), 0x1002);
  auto b = MakeBitmap({"105", "070"}, 1);
  const IntPoint p{1, 1};
  DrawBitmap(s.get(), b.get(), &p, 1);  // mirrored, transparent
  // Mirrored, the row 105 reads 501 from x = 1 on. The 0 in the middle leaves the cleared 0x1002
  // at x = 2.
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

// The sprite copies pick their moves by row width: every width up to past the widest class,
// whole, cut by the clip rectangle on the left or right and as a rectangle of the bitmap, must
// give what a pixel-by-pixel copy gives and write nothing else. Transparent bitmaps go through
// their opaque runs when they carry them and through the colour-0 blend (over each row's opaque
// extent when they carry those) when not, opaque ones through the plain copy.
TEST(DrawEntries, SpriteCopiesMatchAPixelByPixelCopyAtEveryWidth) {
  constexpr int32_t kSurfaceW = 720, kSurfaceH = 7;
  SurfacePtr s = MakeSurface(kSurfaceW, kSurfaceH);
  // Leaves two columns at each side and one row at top and bottom outside the clip but inside the
  // surface, where a write past the clip can be seen.
  s->clip = ScreenRect{2, 1, kSurfaceW - 3, kSurfaceH - 2};
  uint32_t seed = 99;
  auto rnd = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  std::vector<uint8_t> want(size_t(kSurfaceW) * kSurfaceH);
  int32_t withRuns = 0, transparent = 0, withExtents = 0, shortRuns = 0;
  // Widths run one by one from 1 to 80, then in steps of 7 from 87 to 325, which makes 115 widths.
  for (int32_t w = 1; w <= 330; w += (w < 80 ? 1 : 7)) {
    // Variant 0 is opaque, 1 is transparent with BuildOpaqueRuns called, 2 is transparent without
    // that call, and 3 is the scattered one.
    for (int variant = 0; variant < 4; ++variant) {
      const uint32_t attribute = variant == 0 ? 0 : 1;
      // Variant 3: runs too short to keep, inside transparent margins (two rows wholly clear),
      // so the blend goes through each row's opaque extent.
      const bool scattered = variant == 3;
      std::unique_ptr<GFXBitmap> b(GFXBitmap::Create(w, 4, 8));
      for (int32_t y = 0; y < 4; ++y) {
        // Runs and gaps long enough that the bitmap keeps its run list.
        int32_t x = 0;
        bool opaque = rnd(2) == 0;
        const int32_t margin = scattered ? static_cast<int32_t>(rnd(static_cast<uint32_t>(w / 3 + 1))) : 0;
        while (x < w) {
          const int32_t n = 1 + static_cast<int32_t>(rnd(scattered ? 3 : opaque ? 90 : 30));
          for (int32_t i = 0; i < n && x < w; ++i, ++x) {
            const bool inside = !scattered || (y != 0 && y != 2 && x >= margin && x < w - margin / 2);
            // Drawn pixels get 1 to 250, so in a transparent bitmap 0 occurs only as a gap. The
            // opaque variant ignores the run pattern and sets every pixel.
            b->Row(y)[x] = (attribute == 0 || (opaque && inside)) ? static_cast<uint8_t>(1 + rnd(250)) : 0;
          }
          opaque = !opaque;
        }
      }
      // The low three flag bits hold the attribute; the other flags set by Create are kept.
      b->flags = (b->flags & ~7u) | attribute;
      if (variant == 1) {
        b->BuildOpaqueRuns();
        transparent += 1;
        withRuns += b->HasOpaqueRuns();
      }
      if (scattered) {
        b->BuildOpaqueRuns();
        shortRuns += 1;
        withExtents += b->HasRowExtents();
      }
      // Never empty, even at width 1, where it is column 0. At width 12 it takes columns 4 to 8.
      const ScreenRect part{w / 3, 1, w - 1 - w / 4, 3};
      struct Place {
        int32_t x, y;
        const ScreenRect* rect;
      };
      // In order: whole inside the clip; cut at the left and top; cut at the right and bottom,
      // with w / 2 columns left; and the part rectangle. At small widths the cut ones may vanish
      // entirely, which must draw nothing.
      const Place places[] = {{5, 1, nullptr}, {-3, 0, nullptr}, {kSurfaceW - 2 - w / 2, 3, nullptr}, {7, 2, &part}};
      struct Draw {
        int32_t flip;
        const Place& at;
      };
      std::vector<Draw> draws;
      for (const int32_t flip : {kFlipNone, kFlipUpsideDown})
        for (const Place& at : places) draws.push_back({flip, at});
      for (const auto& [flip, at] : draws) {
        // Steps of 7 modulo 256 pass through all 256 values before repeating, so neighbouring
        // pixels differ and a shifted or stray write is unlikely to match the background.
        for (int32_t i = 0; i < kSurfaceH * s->stride; ++i) s->pixels[i] = static_cast<uint8_t>(i * 7);
        // The expected picture starts as the background, so the comparison also covers pixels that
        // the draw must leave alone.
        for (int32_t y = 0; y < kSurfaceH; ++y)
          for (int32_t x = 0; x < kSurfaceW; ++x) want[size_t(y) * kSurfaceW + x] = At(s.get(), x, y);
        const ScreenRect all{0, 0, w - 1, 3};
        const ScreenRect& r = at.rect ? *at.rect : all;
        for (int32_t y = r.top; y <= r.bottom; ++y)
          for (int32_t x = r.left; x <= r.right; ++x) {
            const int32_t dx = at.x + x - r.left, dy = at.y + y - r.top;
            // The rectangle is taken from the flipped bitmap: upside down, rows 1 to 3 of the part
            // read stored rows 2, 1 and 0.
            const uint8_t c = b->Row(flip == kFlipUpsideDown ? 3 - y : y)[x];
            if (dx >= s->clip.left && dx <= s->clip.right && dy >= s->clip.top && dy <= s->clip.bottom &&
                (attribute == 0 || c != 0))
              want[size_t(dy) * kSurfaceW + dx] = c;
          }
        const IntPoint p{at.x, at.y};
        DrawBitmapRect(s.get(), b.get(), &r, &p, flip);
        for (int32_t y = 0; y < kSurfaceH; ++y)
          for (int32_t x = 0; x < kSurfaceW; ++x)
            ASSERT_EQ(At(s.get(), x, y), want[size_t(y) * kSurfaceW + x])
                << "width " << w << " attribute " << attribute << " runs " << b->HasOpaqueRuns() << " at " << at.x
                << "," << at.y << (at.rect ? " part" : "") << " flip " << flip << " pixel " << x << "," << y;
      }
    }
  }
  // Not every bitmap has to keep its list, but more than 86 of the 115 must; otherwise the
  // comparison could pass without exercising the run copies.
  EXPECT_GT(withRuns, transparent * 3 / 4);  // the run copies were what ran
  EXPECT_GT(withExtents, shortRuns * 3 / 4);  // and the extent blends
}

TEST(DrawEntries, UnclippedSurfaceStillReadsOnlyInsideTheBitmap) {
  SurfacePtr s = MakeSurface(12, 4);
  s->flags &= ~kSurfaceClip;
  ClearSurface(s.get(), 0);
  auto b = MakeBitmap({"12", "34"});
  // Column -1 doesn't exist but still takes up x = 4, so the bitmap's first column lands at x = 5
  // and isn't pulled left to the given point.
  const ScreenRect beyond{-1, 0, 3, 1};
  const IntPoint p{4, 1};
  DrawBitmapRect(s.get(), b.get(), &beyond, &p, 0);
  EXPECT_EQ(Dump(s.get(), 0, 0, 12, 4), "000000000000\n000001200000\n000003400000\n000000000000\n");
}

}  // namespace

namespace {

// Random placements, sizes, flips and attributes on a sub-surface whose clip rectangle is a part
// of it: nothing may be written outside the clip rectangle, whatever the arguments.
TEST(DrawEntries, RandomDrawingNeverLeavesTheClipRectangle) {
  using namespace surface_fixture;
  SurfacePtr parent = MakeSurface(64, 48);
  GFXSubSurface* sub = nullptr;
  // Right and bottom are exclusive here, unlike in a clip rectangle: the sub-surface is 48 by 36,
  // and its pixels lie inside the parent's.
  const ScreenRect r{8, 6, 56, 42};
  ASSERT_EQ(GFXSubSurface::Create(&sub, parent.get(), &r), 1);
  LockSurface(sub);
  auto palette = MakeBlendPalette();
  sub->palette = palette.get();
  ColorSpanList list(36, 400);
  uint32_t seed = 2024;
  auto rnd = [&](int32_t lo, int32_t hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
  };
  int drawn = 0;
  for (int iter = 0; iter < 2000; ++iter) {
    ClearSurface(parent.get(), 250);
    // The ranges meet at 20 and 15, so the clip is never inverted or empty. Braced lists evaluate
    // left to right, which keeps the order of random numbers fixed.
    const ScreenRect clip{rnd(0, 20), rnd(0, 15), rnd(20, 47), rnd(15, 35)};
    sub->clip = clip;
    const bool masked = (iter & 1) != 0;
    if (masked) {
      for (int32_t y = 0; y < sub->height; ++y)
        for (int32_t x = 0; x < sub->width; ++x) sub->pixels[y * sub->stride + x] = rnd(0, 3) == 0 ? 0 : 250;
      // Build reads the runs of colour 0 from the pixels, so it must come before the clear that
      // gives the panel the uniform 250 used to detect changes.
      list.Build(sub, 0);
      ClearSurface(sub, 250);
      sub->spanList = &list;
      sub->flags |= kSurfaceMasked;
    } else {
      sub->flags &= ~kSurfaceMasked;
    }
    const int32_t bw = rnd(1, 30), bh = rnd(1, 20);
    std::unique_ptr<GFXBitmap> b(GFXBitmap::Create(bw, bh, 8));
    for (int32_t i = 0; i < bh * b->stride; ++i) b->pixels[i] = static_cast<uint8_t>(rnd(0, 15));
    b->flags = (b->flags & ~7u) | static_cast<uint32_t>(rnd(0, 5));
    palette->SetTranslucencyLevel(rnd(0, 3));
    const IntPoint p{rnd(-40, 60), rnd(-30, 50)};
    const IntPoint q{rnd(-40, 60), rnd(-30, 50)};
    // May start before the bitmap, reach past it or have its edges swapped; the draw has to cope
    // with all of these.
    const ScreenRect src{rnd(-5, 30), rnd(-5, 20), rnd(-5, 35), rnd(-5, 25)};
    const ScreenRect rect{rnd(-20, 60), rnd(-20, 50), rnd(-20, 60), rnd(-20, 50)};
    const IntPoint size{rnd(-2, 90), rnd(-2, 70)};
    const DrawTable* t = masked ? &MaskedDrawTable : &DirectDrawTable;
    // Gives 0 to 3, each for two iterations in a row. As odd iterations are masked, every case
    // runs both with and without the mask.
    switch (iter % 8 / 2) {
      case 0:
        t->bitmap(sub, b.get(), &p, rnd(0, 3));
        t->point(sub, &q, 1);
        break;
      case 1:
        t->bitmapRect(sub, b.get(), &src, &p, rnd(0, 3));
        t->line(sub, &p, &q, 2);
        break;
      case 2:
        t->stretchBitmap(sub, b.get(), &p, &size, rnd(0, 3));
        break;
      default:
        t->fillRect(sub, &rect, 3);
        t->rectFrame(sub, &rect, 4);
        break;
    }
    const bool maskApplies = masked && iter % 8 / 2 != 1;  // entry 8 is never masked
    bool changed = false;
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        const int32_t sx = x - r.left, sy = y - r.top;
        bool allowed = sx >= clip.left && sx <= clip.right && sy >= clip.top && sy <= clip.bottom &&
                       sx < sub->width && sy < sub->height;
        if (allowed && maskApplies) {
          bool onRun = false;
          // Runs are in sub-surface coordinates with both ends included, so sx and sy are
          // compared, not the parent's x and y.
          for (const SpanNode* n = list.RowRuns(sy); n; n = n->next) onRun |= sx >= n->first && sx <= n->last;
          allowed = onRun;
        }
        if (At(parent.get(), x, y) != 250) changed = true;
        if (!allowed) {
          ASSERT_EQ(At(parent.get(), x, y), 250) << "iteration " << iter << " at " << x << "," << y;
        }
      }
    drawn += changed;
  }
  // Many random placements miss the clip or the mask. This makes sure enough of the 2000
  // iterations changed something for the check above to mean anything.
  EXPECT_GT(drawn, 400);
  UnlockSurface(sub);
  // Create hands back a plain pointer, so the test deletes it, while the parent, palette and list
  // it refers to still exist.
  delete sub;
}

TEST(DrawEntries, ScaledLinesOnTheBackSurface) {
  using namespace surface_fixture;
  SurfacePtr s = MakeSurface(320, 240);
  ClearSurface(s.get(), 0);
  SetScreenScale(ScreenScale{s.get(), 320, 240, 0.5f, 0.5f});
  const IntPoint a{100, 101}, b{301, 101};
  DrawLineScaled(s.get(), &a, &b, 5);
  EXPECT_EQ(At(s.get(), 50, 50), 5);  // 101 * 0.5 truncates to 50
  EXPECT_EQ(At(s.get(), 150, 50), 5);
  // 301 * 0.5 is 150.5, so this pixel stays clear only if the end point is truncated too.
  EXPECT_EQ(At(s.get(), 151, 50), 0);
  SetScreenScale(ScreenScale{nullptr, 320, 240, 0.5f, 0.5f});  // any other surface: coordinates as given
  DrawLineScaled(s.get(), &a, &b, 6);
  EXPECT_EQ(At(s.get(), 301, 101), 6);
  // The scale outlives the surface and this test, so it is put back to the default for whatever
  // runs next.
  SetScreenScale(ScreenScale{});
}

}  // namespace
