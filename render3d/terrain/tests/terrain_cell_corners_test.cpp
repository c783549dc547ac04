#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>

#include "render3d/terrain/terrain_cell_corners.h"

namespace {

TerrainCellCorners Corners(int32_t h0, int32_t h1, int32_t h2, int32_t h3, int32_t level = 9) {
  TerrainCellCorners c;
  c.h0 = h0;
  c.h1 = h1;
  c.h2 = h2;
  c.h3 = h3;
  c.SetLevel(level);
  return c;
}

TEST(TerrainCellCorners, DiagonalFollowsTheSmallerCornerSum) {
  struct Case {
    int32_t h[4];
    int32_t kind;
  } cases[] = {
      {{0, 0, 0, 0}, 2},
      {{10, 0, 10, 0}, 1},  // d = 20: split from north-west to south-east
      {{0, 10, 0, 10}, 0},
      {{0, 512, 1024, 512}, 2},  // one plane
      {{INT32_MAX, INT32_MAX, INT32_MAX, 0}, 1},  // 32-bit sums would overflow
      {{INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Corners(c.h[0], c.h[1], c.h[2], c.h[3]).SplitKind(), c.kind) << c.h[0] << " " << c.h[1];
  }
  const TerrainCellCorners flat = Corners(0, 0, 0, 0);
  for (int32_t p : {0, 1, 255, 511, 512}) {
    EXPECT_EQ(flat.HeightAt(p, 512 - p), 0.0f);
  }
}

TEST(TerrainCellCorners, CornersAndInteriorPointsOfEveryKind) {
  // Each corner point gives its corner exactly, whatever the kind.
  const int32_t sets[][4] = {{100, 300, 200, 50}, {100, 40, 200, 70}, {0, 512, 1024, 512}, {-7, 900, -3000, 12}};
  for (const auto& h : sets) {
    const TerrainCellCorners c = Corners(h[0], h[1], h[2], h[3]);
    EXPECT_EQ(c.HeightAt(0, 0), h[0]);
    EXPECT_EQ(c.HeightAt(0, 512), h[1]);
    EXPECT_EQ(c.HeightAt(512, 512), h[2]);
    EXPECT_EQ(c.HeightAt(512, 0), h[3]);
  }
  // The plane z = x + y: every point, from either side of any diagonal.
  const TerrainCellCorners plane = Corners(0, 512, 1024, 512);
  EXPECT_EQ(plane.HeightAt(100, 300), 400.0f);
  EXPECT_EQ(plane.HeightAt(300, 100), 400.0f);
  const Vector3 n = plane.NormalAt(7, 400);
  EXPECT_EQ(n.x, -512.0f);
  EXPECT_EQ(n.y, -512.0f);
  EXPECT_EQ(n.z, 512.0f);
  // Kind 0 (h0 + h2 < h1 + h3): on the diagonal the triangle (h0, h1, h2) answers; below it
  // (h0, h3, h2). Heights by hand: h1 + ((s - y)(h0 - h1) + (h2 - h1) x) / s.
  const TerrainCellCorners k0 = Corners(0, 400, 100, 300);
  EXPECT_EQ(k0.SplitKind(), 0);
  EXPECT_EQ(k0.HeightAt(256, 256), 50.0f);
  Vector3 d = k0.NormalAt(256, 256);
  EXPECT_EQ(d.x, 300.0f);   // h1 - h2
  EXPECT_EQ(d.y, -400.0f);  // h0 - h1
  d = k0.NormalAt(256, 255);
  EXPECT_EQ(d.x, -300.0f);  // h0 - h3
  EXPECT_EQ(d.y, 200.0f);   // h3 - h2
  EXPECT_EQ(k0.HeightAt(128, 384), 400 + (128 * -400 + -300 * 128) / 512.0f);
  EXPECT_EQ(k0.HeightAt(384, 128), 300 + (128 * -300 + -200 * 128) / 512.0f);
  // Kind 1: (h0, h1, h3) below the other diagonal, (h1, h2, h3) from it on.
  const TerrainCellCorners k1 = Corners(200, 0, 100, 50);
  EXPECT_EQ(k1.SplitKind(), 1);
  EXPECT_EQ(k1.HeightAt(100, 100), 200 + (-200 * 100 + -150 * 100) / 512.0f);
  EXPECT_EQ(k1.HeightAt(400, 300), 100 + (212 * -50 + -100 * 112) / 512.0f);
  // Huge corner differences stay finite and ordered.
  const TerrainCellCorners big = Corners(INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, 30);
  EXPECT_LT(big.HeightAt(0, 0), big.HeightAt(0, 1 << 29));
}

// The four triangles written out one by one: base + (m (p - base) + n (q - base)) / size.
float TriangleHeight(int32_t h0, int32_t h1, int32_t h2, int32_t h3, int32_t level, int32_t x, int32_t y) {
  const int64_t s = int64_t{1} << level, X = x, Y = y, d = int64_t{h0} + h2 - h1 - h3;
  int32_t base = 0, p = 0, q = 0;
  int64_t m = 0, n = 0;
  if (d >= 0 && !(d > 0 && Y >= s - X)) {  // along h1-h3, south-west (or one plane)
    base = h0, p = h1, m = Y, q = h3, n = X;
  } else if (d > 0) {  // along h1-h3, north-east
    base = h2, p = h3, m = s - Y, q = h1, n = s - X;
  } else if (y >= x) {  // along h0-h2, north-west
    base = h1, p = h0, m = s - Y, q = h2, n = X;
  } else {  // along h0-h2, south-east
    base = h3, p = h0, m = s - X, q = h2, n = Y;
  }
  const int64_t sum = m * (int64_t{p} - base) + n * (int64_t{q} - base);
  return static_cast<float>(base) + static_cast<float>(sum) * kInverseSizeTable[level];
}

uint32_t Bits(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// The height of every triangle, to the bit, on both sides of and on both diagonals: every point
// of small cells, and random points of random cells up to the largest level and corner values.
TEST(TerrainCellCorners, HeightMatchesEachTrianglesFormulaExactly) {
  const int32_t sets[][4] = {{0, 0, 0, 0},      {10, 0, 10, 0},        {0, 10, 0, 10},       {0, 512, 1024, 512},
                             {100, 40, 200, 70}, {-7, 900, -3000, 12}, {5, 5, 6, 5},         {5, 6, 5, 5},
                             {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN}};
  for (const auto& h : sets)
    for (const int32_t level : {0, 1, 3})
      for (int32_t y = 0; y <= (1 << level); ++y)
        for (int32_t x = 0; x <= (1 << level); ++x)
          ASSERT_EQ(Bits(CellHeightAt(h[0], h[1], h[2], h[3], level, x, y)),
                    Bits(TriangleHeight(h[0], h[1], h[2], h[3], level, x, y)))
              << h[0] << " " << h[1] << " " << h[2] << " " << h[3] << " level " << level << " at " << x << "," << y;
  std::mt19937 rng(1916);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX), small(-3000, 3000), level(0, 30);
  for (int i = 0; i < 200000; ++i) {
    int32_t h[4];
    for (int32_t& v : h) v = i % 4 == 0 ? any(rng) : small(rng);
    if (i % 8 == 1) h[3] = h[0] + h[2] - h[1];  // one plane
    const int32_t l = level(rng);
    const int32_t s = 1 << l;
    std::uniform_int_distribution<int32_t> at(0, s);
    int32_t x = at(rng), y = at(rng);
    if (i % 5 == 2) y = x;      // on the h0-h2 diagonal
    if (i % 5 == 3) y = s - x;  // on the h1-h3 one
    ASSERT_EQ(Bits(CellHeightAt(h[0], h[1], h[2], h[3], l, x, y)), Bits(TriangleHeight(h[0], h[1], h[2], h[3], l, x, y)))
        << h[0] << " " << h[1] << " " << h[2] << " " << h[3] << " level " << l << " at " << x << "," << y;
  }
}

TEST(TerrainCellCorners, UnstoredCornersTakeMeansOfTheParentsByColumnParity) {
  const int32_t refs[4] = {0, 10, 20, 30};
  struct Case {
    int32_t parity;
    int32_t want[4];
  } cases[] = {{1, {15, 15, 25, 25}}, {0, {5, 5, 15, 15}}, {3, {15, 15, 25, 25}}, {-2, {5, 5, 15, 15}}};
  for (const Case& k : cases) {
    TerrainCellCorners c = Corners(kUnstoredCorner, kUnstoredCorner, kUnstoredCorner, kUnstoredCorner);
    c.FillMissing(k.parity, refs);
    EXPECT_EQ(c.h0, k.want[0]) << k.parity;
    EXPECT_EQ(c.h1, k.want[1]);
    EXPECT_EQ(c.h2, k.want[2]);
    EXPECT_EQ(c.h3, k.want[3]);
  }
  // Stored corners stay; the mean truncates toward zero; an unstored parent corner cannot overflow.
  TerrainCellCorners c = Corners(7, kUnstoredCorner, kUnstoredCorner, kUnstoredCorner);
  const int32_t odd[4] = {-3, 0, INT32_MAX, INT32_MAX};
  c.FillMissing(0, odd);
  EXPECT_EQ(c.h0, 7);
  EXPECT_EQ(c.h1, (-3 + 0) / 2);
  EXPECT_EQ(c.h1, -1);
  EXPECT_EQ(c.h2, static_cast<int32_t>((int64_t{0} + INT32_MAX) / 2));
  EXPECT_EQ(c.h3, static_cast<int32_t>((int64_t{-3} + INT32_MAX) / 2));
}

TEST(TerrainCellCorners, SegmentsHitTheSurfaceWhereTheyCrossIt) {
  const TerrainCellCorners plane = Corners(0, 512, 1024, 512);  // z = x + y
  Vector3 hit;
  // Straight down at (100, 200) from 1000 to -1000: z = 300 there.
  ASSERT_EQ(plane.SegmentHit({100, 200, 1000}, {100, 200, -1000}, &hit), 1);
  EXPECT_NEAR(hit.x, 100, 1e-3);
  EXPECT_NEAR(hit.y, 200, 1e-3);
  EXPECT_NEAR(hit.z, 300, 1e-2);
  EXPECT_EQ(plane.SegmentHit({100, 200, 1000}, {100, 200, 301}, &hit), 0);  // stops short
  EXPECT_EQ(plane.SegmentHit({0, 0, 10}, {500, 0, 510}, &hit), 0);          // parallel, above
  // A kind-0 valley: the south-east triangle takes a segment below the diagonal.
  const TerrainCellCorners valley = Corners(0, 400, 100, 300);
  ASSERT_EQ(valley.SegmentHit({384, 128, 1000}, {384, 128, -1000}, &hit), 1);
  EXPECT_NEAR(hit.z, valley.HeightAt(384, 128), 0.05);
  ASSERT_EQ(valley.SegmentHit({128, 384, 1000}, {128, 384, -1000}, &hit), 1);
  EXPECT_NEAR(hit.z, valley.HeightAt(128, 384), 0.05);
  // A slanting line whose hit lies in the south-east triangle within a unit of the diagonal
  // (local (115.3, 115.07)): the truncated tests alone refuse it in both triangles.
  const TerrainCellCorners strip = Corners(432, 464, 440, 488);
  ASSERT_EQ(strip.SegmentHit({226.54f, 896.11f, 692.96f}, {52.88f, -323.48f, 288.37f}, &hit), 1);
  EXPECT_NEAR(hit.x, 115.3f, 0.1f);
  EXPECT_NEAR(hit.y, 115.07f, 0.1f);
  EXPECT_NEAR(hit.z, strip.HeightAt(115, 115), 1.0f);
  // Kind 1, both triangles.
  const TerrainCellCorners ridge = Corners(200, 0, 100, 50);
  const int32_t points[2][2] = {{100, 100}, {400, 300}};
  for (const auto& p : points) {
    ASSERT_EQ(ridge.SegmentHit({float(p[0]), float(p[1]), 1000}, {float(p[0]), float(p[1]), -1000}, &hit), 1);
    EXPECT_NEAR(hit.z, ridge.HeightAt(p[0], p[1]), 0.05);
  }
}

}  // namespace
