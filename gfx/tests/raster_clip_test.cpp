#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "gfx/raster_clip.h"

namespace {

TEST(RasterClip, FixedPointArithmetic) {
  EXPECT_EQ(FixedMul(-65536, 32768), -32768);
  EXPECT_EQ(FixedMul(-1, 1), -1);  // arithmetic shift rounds toward minus infinity
  EXPECT_EQ(FixedMulRound(1, 1), 0);
  EXPECT_EQ(FixedMulRound(1, 32768), 1);
  EXPECT_EQ(FixedDiv(1, 3), 21845);
  EXPECT_EQ(FixedDiv(-1, 3), -21845);  // toward zero
  EXPECT_EQ(FixedDivRound(1, 3), 21845);
  EXPECT_EQ(FixedDivRound(2, 3), 43691);
  EXPECT_EQ(FixedDivRound(-2, 3), -43691);
  EXPECT_EQ(FixedDivRound(2, -3), -43691);
  // 64-bit dividend: no overflow before the division.
  EXPECT_EQ(FixedDiv(30000, 60000), 32768);
  // A zero divisor gives the extreme of the dividend's sign instead of a fault.
  EXPECT_EQ(FixedDiv(5, 0), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(FixedDiv(-5, 0), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(FixedDiv(0, 0), 0);
}

TEST(RasterClip, RoundingFollowsTheExplicitLatch) {
  ResetRasterRoundingForTest();
  struct Case {
    float in;
    int32_t nearest, truncated;
  } cases[] = {{2.5f, 2, 2}, {3.5f, 4, 3}, {-2.5f, -2, -2}, {-2.7f, -3, -2}, {1.49f, 1, 1}, {0.75f, 1, 0}};
  for (const Case& c : cases) {
    int32_t v = 99;
    RoundToInt(&c.in, &v);
    EXPECT_EQ(v, c.nearest) << c.in;
  }
  float f = 1.5f / 65536.0f;
  int32_t fx = 0;
  FloatToFixed(&f, &fx);
  EXPECT_EQ(fx, 2);
  LatchRasterTruncation();
  for (const Case& c : cases) {
    int32_t v = 99;
    RoundToInt(&c.in, &v);
    EXPECT_EQ(v, c.truncated) << c.in;
  }
  FloatToFixed(&f, &fx);
  EXPECT_EQ(fx, 1);
  float huge = 1e20f;
  RoundToInt(&huge, &fx);
  EXPECT_EQ(fx, std::numeric_limits<int32_t>::max());
  ResetRasterRoundingForTest();
}

TEST(RasterClip, RectangleTests) {
  const ScreenRect r{2, 3, 10, 8};
  IntPoint in{10, 8}, out{11, 8};
  EXPECT_TRUE(PointInRect(&in, &r));
  EXPECT_FALSE(PointInRect(&out, &r));
  ScreenRect inner{2, 3, 10, 8}, over{2, 3, 11, 8};
  EXPECT_TRUE(RectInRect(&inner, &r));
  EXPECT_FALSE(RectInRect(&over, &r));

  // Touching in one column counts as empty for IntersectRect.
  ScreenRect a{0, 0, 5, 5};
  const ScreenRect b{5, 0, 9, 5};
  EXPECT_FALSE(IntersectRect(&a, &b));
  EXPECT_EQ(a.left, 5);
  EXPECT_EQ(a.right, 5);
  ScreenRect c{0, 0, 5, 5};
  const ScreenRect d{3, 2, 9, 9};
  EXPECT_TRUE(IntersectRect(&c, &d));
  EXPECT_EQ(c.left, 3);
  EXPECT_EQ(c.top, 2);
  EXPECT_EQ(c.right, 5);
  EXPECT_EQ(c.bottom, 5);
  ScreenRect u;
  UnionRect(&a, &d, &u);
  EXPECT_EQ(u.left, 3);
  EXPECT_EQ(u.right, 9);
  EXPECT_EQ(u.bottom, 9);
}

TEST(RasterClip, ClipLineCases) {
  const ScreenRect clip{0, 0, 99, 49};
  struct Case {
    IntPoint a, b;
    bool visible;
    IntPoint ea, eb;
  } cases[] = {
      {{10, 10}, {20, 20}, true, {10, 10}, {20, 20}},        // inside: unchanged
      {{30, -20}, {30, 80}, true, {30, 0}, {30, 49}},        // vertical keeps x, clamps y
      {{30, 80}, {30, -20}, true, {30, 49}, {30, 0}},        // order as given
      {{-50, 10}, {150, 10}, true, {0, 10}, {99, 10}},       // horizontal
      // 16.16 quotients truncate: the bottom end lands one column short of the true 49.
      {{-10, -10}, {60, 60}, true, {0, 0}, {48, 49}},
      {{60, 60}, {-10, -10}, true, {48, 49}, {0, 0}},
      {{120, 0}, {130, 40}, false, {}, {}},                  // right of the rectangle
      {{-5, 60}, {200, 70}, false, {}, {}},                  // below
      {{-20, 30}, {30, -20}, true, {0, 10}, {10, 0}},        // cuts the top-left corner
      // The edges are inside; one past them is cut back onto them.
      {{0, 0}, {99, 49}, true, {0, 0}, {99, 49}},
      {{99, 0}, {0, 49}, true, {99, 0}, {0, 49}},
      {{100, 10}, {50, 10}, true, {99, 10}, {50, 10}},
      {{20, 30}, {20, -1}, true, {20, 30}, {20, 0}},
      {{-1, 49}, {-1, 0}, false, {}, {}},
  };
  for (const Case& c : cases) {
    IntPoint a = c.a, b = c.b;
    ASSERT_EQ(ClipLine(&a, &b, &clip), c.visible) << c.a.x << "," << c.a.y;
    if (!c.visible) continue;
    EXPECT_EQ(a.x, c.ea.x) << c.a.x << "," << c.a.y;
    EXPECT_EQ(a.y, c.ea.y) << c.a.x << "," << c.a.y;
    EXPECT_EQ(b.x, c.eb.x) << c.a.x << "," << c.a.y;
    EXPECT_EQ(b.y, c.eb.y) << c.a.x << "," << c.a.y;
  }
}

TEST(RasterClip, BlitClippers) {
  // Destination sticks out left and top of the clip: the source moves by the same cut.
  ScreenRect S{0, 0, 9, 9}, D{-3, -2, 6, 7};
  const ScreenRect C{0, 0, 4, 100};
  ASSERT_TRUE(ClipBlitRect(&S, &D, &C));
  EXPECT_EQ(S.left, 3);
  EXPECT_EQ(S.top, 2);
  EXPECT_EQ(S.right, 7);
  EXPECT_EQ(D.left, 0);
  EXPECT_EQ(D.right, 4);

  // A source beyond the bitmap is cut first, then the destination.
  ScreenRect S2{-2, 0, 12, 3}, D2{10, 10, 24, 13};
  const ScreenRect K{0, 0, 9, 9}, C2{0, 0, 15, 11};
  ASSERT_TRUE(ClipBlitRectToBitmap(&S2, &K, &D2, &C2));
  EXPECT_EQ(S2.left, 0);
  EXPECT_EQ(D2.left, 12);
  EXPECT_EQ(S2.right, 3);
  EXPECT_EQ(D2.right, 15);
  EXPECT_EQ(S2.bottom, 1);
  EXPECT_EQ(D2.bottom, 11);

  ScreenRect S3{0, 0, 9, 9}, D3{50, 50, 59, 59};
  EXPECT_FALSE(ClipBlitRectToBitmap(&S3, &K, &D3, &C2));
}

TEST(RasterClip, StretchClipReportsCuts) {
  // 10 source columns over 20 destination columns, 4 cut at the left.
  ScreenRect S{0, 0, 9, 9}, D{-4, 0, 15, 19};
  const ScreenRect wide{0, 0, 100, 100};
  int32_t cx = 0, cy = 0;
  ASSERT_TRUE(ClipStretchRect(&S, &D, &wide, &cx, &cy, 0));
  EXPECT_EQ(cx, 4);
  EXPECT_EQ(S.left, 2);
  EXPECT_EQ(D.left, 0);
  // Cut on both sides: the right edge, processed last, reports 0 unless mirrored.
  const ScreenRect C{0, 0, 12, 100};
  S = ScreenRect{0, 0, 9, 9};
  D = ScreenRect{-4, 0, 15, 19};
  ASSERT_TRUE(ClipStretchRect(&S, &D, &C, &cx, &cy, 0));
  EXPECT_EQ(cx, 0);
  EXPECT_EQ(S.right, 9 + (-3 * 10) / 20);  // -1.5 truncated toward zero
  EXPECT_EQ(D.right, 12);
  // Mirrored: the left cut reports 0, the right cut reports the negative amount.
  ScreenRect S2{0, 0, 9, 9}, D2{-4, 0, 15, 19};
  cx = cy = 0;
  ASSERT_TRUE(ClipStretchRect(&S2, &D2, &C, &cx, &cy, 1));
  EXPECT_EQ(cx, -3);
  // Zero-size destinations are empty and never divide.
  ScreenRect S3{0, 0, 9, 9}, D3{0, 0, -1, 5};
  EXPECT_FALSE(ClipStretchRect(&S3, &D3, &C, &cx, &cy, 0));
  ScreenRect S4{0, 0, 9, 9}, D4{-5, -5, 14, 14}, K{0, 0, 9, 9};
  int32_t kx = 0, ky = 0;
  EXPECT_TRUE(ClipStretchRectToBitmap(&D4, &C, &S4, &K, &kx, &ky));
  EXPECT_EQ(D4.left, 0);
  EXPECT_EQ(S4.left, 2);
}

TEST(RasterClip, FillBytesRowsAndGaps) {
  alignas(8) uint8_t buf[40];
  std::memset(buf, 0xee, sizeof buf);
  // n = 5 starting one byte before a 4-byte boundary.
  FillBytes(buf + 3, 1, 5, 0, 7);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(buf[i], (i >= 3 && i < 8) ? 7 : 0xee) << i;
  std::memset(buf, 0xee, sizeof buf);
  FillBytes(buf + 1, 3, 3, 7, 0x42);  // three rows of 3 bytes, 10 apart
  for (int i = 0; i < 40; ++i) {
    const bool in = i >= 1 && i < 31 && (i - 1) % 10 < 3;
    EXPECT_EQ(buf[i], in ? 0x42 : 0xee) << i;
  }
}

}  // namespace
