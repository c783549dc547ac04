// The terrain render context: bands and levels, haze and ramp, the footprint's spans and the
// coarser levels derived from them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render3d/terrain/terrain_render_context.h"

namespace {

TEST(TerrainRenderContextTest, BandsLevelsHazeAndRamp) {
  TerrainRenderContext c;
  const int32_t d[3] = {100, 200, 300};
  c.SetBandDistances(3, d);
  const int32_t expected[5][2] = {{0, 100}, {100, 200}, {200, 300}, {300, kUnusedBand}, {kUnusedBand, kUnusedBand}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(c.bands[i].distanceStart, expected[i][0]) << i;
    EXPECT_EQ(c.bands[i].distanceEnd, expected[i][1]) << i;
  }
  c.SetDetailDistance(250);
  EXPECT_EQ(c.requestedLast, 2);
  c.SetDetailDistance(0x20000000);  // beyond every band
  EXPECT_EQ(c.requestedLast, 0);
  c.SetBandDistances(0, nullptr);
  EXPECT_EQ(c.bands[0].distanceStart, kUnusedBand);
  c.requestedLast = 5;
  c.SetDetailDistance(250);  // band 0 unused: the level stays
  EXPECT_EQ(c.requestedLast, 5);

  c.SetHaze(1000, 3000);
  struct H {
    float r;
    int32_t haze;
  };
  for (const H& h : {H{0, 0}, H{1000, 0}, H{2000, 32768}, H{3000, 65535}, H{1e9f, 65535}})
    EXPECT_EQ(c.HazeOf(h.r), h.haze) << h.r;
  c.SetHaze(500, 500);  // no range: a step at the near distance, never a division by zero
  EXPECT_EQ(c.HazeOf(499.0f), 0);
  EXPECT_EQ(c.HazeOf(501.0f), 65535);

  c.SetDetailRamp(3, 0, 1000);
  for (const auto& [dist, step] : std::vector<std::pair<int32_t, int32_t>>{{-1, 0}, {499, 0}, {500, 1}, {1000, 2}, {5000, 2}})
    EXPECT_EQ(c.RampStep(dist), step) << dist;
}

// The haze's and the morph's rounding agree with the library's at halves (to even), just off
// them, at the ends of the short ranges and beyond them, for either sign.
TEST(TerrainRenderContextTest, NearestRoundsAsTheLibrary) {
  for (float x : {0.0f, 0.25f, 0.5f, 1.5f, 2.5f, 3.5f, -0.5f, -1.5f, -2.5f, 0.49999997f, 0.50000006f, 65534.5f,
                  65535.5f, 4194303.5f, 4194304.5f, 8388607.5f, 8388609.0f, -4194302.5f, 1e30f, -1e30f, INFINITY,
                  -INFINITY})
    EXPECT_EQ(NearestFloat(x), std::nearbyint(x)) << x;
  EXPECT_TRUE(std::isnan(NearestFloat(NAN)));
  for (double x : {0.5, 2.5, -2.5, 10.5, 11.5, 0.49999999999999994, 2251799813685247.5, 2251799813685248.5,
                   4503599627370495.5, -2251799813685246.5, 1e300, -HUGE_VAL})
    EXPECT_EQ(NearestDouble(x), std::nearbyint(x)) << x;
  EXPECT_TRUE(std::isnan(NearestDouble(NAN)));
}

TEST(TerrainRenderContextTest, FootprintCellsRoundFromShiftTwoAndTruncateBelow) {
  struct Case {
    float v;
    int32_t n, cell;
  };
  for (const Case& k : {Case{1.9f, 1, 0}, Case{2.0f, 1, 1}, Case{1.9f, 0, 1}, Case{2.5f, 2, 1}, Case{1.0f, 2, 0},
                        Case{6.0f, 2, 2}, Case{-3.0f, 2, -1}, Case{1e12f, 10, 2097152}})
    EXPECT_EQ(FootprintCell(k.v, k.n), k.cell) << k.v << " >> " << k.n;
}

TEST(TerrainRenderContextTest, ScanConversionRowsAndSpans) {
  TerrainRenderContext c;
  // A rectangle: its horizontal top edge makes one row of the full width.
  const int32_t rect[8] = {0, 0, 4, 0, 4, 3, 0, 3};
  ASSERT_TRUE(c.BuildFirstLevelSpans(rect, 4));
  ASSERT_EQ(c.bands[0].Rows(), 4);
  EXPECT_EQ(c.bands[0].firstRow, 0);
  for (const TerrainSpan& s : c.bands[0].spans) {
    EXPECT_EQ(s.left, -1);
    EXPECT_EQ(s.right, 4);
  }
  // A triangle pointing down, wound the other way: the right edge x = 4 - y / 2 rounds up
  // (0xffff), the left edge x = y / 2 too, less one cell.
  const int32_t tri[6] = {0, 0, 2, 4, 4, 0};
  ASSERT_TRUE(c.BuildFirstLevelSpans(tri, 3));
  ASSERT_EQ(c.bands[0].Rows(), 5);
  const int32_t lefts[5] = {-1, 0, 0, 1, 1}, rights[5] = {4, 4, 3, 3, 2};
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(c.bands[0].spans[r].left, lefts[r]) << r;
    EXPECT_EQ(c.bands[0].spans[r].right, rights[r]) << r;
  }
  // Nothing to convert: the spans stay.
  const int32_t flat[6] = {0, 2, 5, 2, 9, 2};
  EXPECT_FALSE(c.BuildFirstLevelSpans(flat, 3));
  EXPECT_FALSE(c.BuildFirstLevelSpans(rect, 2));
  EXPECT_EQ(c.bands[0].Rows(), 5);
}

// Whether a point lies inside a polygon (even-odd rule, points on an edge count).
bool Inside(const std::vector<std::pair<double, double>>& p, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
    const auto [xi, yi] = p[i];
    const auto [xj, yj] = p[j];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

// The concave star footprint, turned and moved: every cell whose centre lies inside the star is
// inside the spans of its row.
TEST(TerrainRenderContextTest, SpansCoverTheWholeConcaveFootprint) {
  for (int turn = 0; turn < 12; ++turn) {
    const double a = turn * 0.37, d = 9.0 + turn, k = 1.414213 * d;
    const double star[8][2] = {{-k, k}, {0, d}, {k, k}, {d, 0}, {k, -k}, {0, -d}, {-k, -k}, {-d, 0}};
    std::vector<std::pair<double, double>> poly;
    int32_t cells[16];
    for (int i = 0; i < 8; ++i) {
      const double x = star[i][0] * std::cos(a) - star[i][1] * std::sin(a) + 0.3 * turn;
      const double y = star[i][0] * std::sin(a) + star[i][1] * std::cos(a) - 0.2 * turn;
      poly.push_back({x, y});
      cells[2 * i] = static_cast<int32_t>(std::floor(x));
      cells[2 * i + 1] = static_cast<int32_t>(std::floor(y));
    }
    TerrainRenderContext c;
    ASSERT_TRUE(c.BuildFirstLevelSpans(cells, 8));
    const TerrainBand& b = c.bands[0];
    int covered = 0;
    for (int y = -40; y <= 40; ++y)
      for (int x = -40; x <= 40; ++x) {
        if (!Inside(poly, x + 0.5, y + 0.5)) continue;
        ++covered;
        const int row = y - b.firstRow;
        ASSERT_TRUE(row >= 0 && row < b.Rows()) << "turn " << turn << " cell " << x << "," << y;
        EXPECT_LE(b.spans[row].left, x) << "turn " << turn << " cell " << x << "," << y;
        EXPECT_GE(b.spans[row].right, x) << "turn " << turn << " cell " << x << "," << y;
      }
    EXPECT_GT(covered, 100);
  }
}

TEST(TerrainRenderContextTest, CoarserLevelsHalveRowsAndSpans) {
  TerrainRenderContext c;
  c.levelShift = 4;
  c.firstLevel = 0;
  c.lastLevel = 1;
  c.bands[0].cameraX = 3, c.bands[0].cameraY = 5;
  c.bands[1].cameraX = 1, c.bands[1].cameraY = 2;
  c.bands[0].firstRow = -2;
  c.bands[0].spans = {{-3, 2}, {-4, 3}, {-4, 3}, {-2, 1}};
  c.BuildCoarserLevels();
  const TerrainBand& l = c.bands[1];
  EXPECT_EQ(l.firstRow, -1);
  ASSERT_EQ(l.Rows(), 3);
  const TerrainSpan want[3] = {{-1, 2}, {-2, 2}, {-1, 1}};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(l.spans[r].left, want[r].left) << r;
    EXPECT_EQ(l.spans[r].right, want[r].right) << r;
  }
}

TEST(TerrainRenderContextTest, PerspectiveFootprintAndOneClippedAway) {
  TerrainRenderContext c;
  c.levelShift = 6;
  c.lowestGround = 0;
  c.highestGround = 500;
  const int32_t d[3] = {4000, 8000, 12000};
  c.SetBandDistances(3, d);
  const int32_t heights[5] = {5000, 10000, 20000, 40000, 80000};
  c.SetBandHeights(5, heights);
  c.SetLevelRange(0, 3);
  c.SetDetailDistance(16000);
  QVPerspectiveCamera camera({0, 0, 639, 479}, {-1.0f, 0.75f, 1.0f, -0.75f}, 1.0f, 1.0f, 1);
  camera.context.position = {10000, 20000, 300};
  camera.Update();
  c.BeginPerspectiveView(camera, camera.context.position, {});
  EXPECT_EQ(c.firstLevel, 0);
  EXPECT_EQ(c.lastLevel, 3);
  EXPECT_EQ(c.bands[0].cameraX, 10000 >> 6);
  EXPECT_EQ(c.bands[3].cameraY, 20000 >> 9);
  const TerrainBand& b = c.bands[0];
  ASSERT_GT(b.Rows(), 100);
  // Looking along +y: the rows lie ahead, the nearest row holds the camera's cell.
  EXPECT_LE(b.firstRow, 0);
  EXPECT_GE(b.firstRow, -3);
  EXPECT_GE(b.firstRow + b.Rows() - 1, 16000 / 64 - 2);
  for (int lvl = 1; lvl <= 3; ++lvl) EXPECT_GT(c.bands[lvl].Rows(), 0) << lvl;
  const std::vector<TerrainSpan> before = b.spans;
  const int32_t firstRow = b.firstRow;
  // Turned to look straight up, far above the highest ground: nothing is left, nothing changes.
  camera.context.position = {10000, 20000, 50000};
  camera.context.angles = {1.5707963f, 0, 0};
  camera.context.dirty = 1;
  camera.Update();
  c.BeginPerspectiveView(camera, camera.context.position, {});
  ASSERT_EQ(b.Rows(), static_cast<int32_t>(before.size()));
  EXPECT_EQ(b.firstRow, firstRow);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(b.spans[i].left, before[i].left) << i;
}

}  // namespace
