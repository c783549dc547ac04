#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>

#include "render3d/terrain/ground_query.h"
#include "render3d/terrain/terrain_ray.h"
#include "render3d/terrain/tests/terrain_fixture.h"

namespace terrain_test {
namespace {

using TerrainRayTest = TerrainTest;

TEST(TerrainRayWalk, EightWalksBySignsAndMajorAxisTiesRowMajor) {
  struct Case {
    float dx, dy;
    int32_t walk;
  } cases[] = {
      {1, 0.5f, 1},   {1, 1, 2},     {0.5f, 1, 2},    {-0.5f, 1, 3},  {-1, 1, 3},  {-1, 0.5f, 4},
      {-1, -0.5f, 5}, {-1, -1, 6},   {-0.5f, -1, 6},  {0.5f, -1, 7},  {1, -1, 7},  {1, -0.5f, 8},
      {-0.0f, 1, 2},  {1, -0.0f, 1}, {-0.0f, -1, 7},  {0, 0, 2},      {-1, 0, 4},  {0, -1, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(TerrainRay::ChooseWalk(c.dx, c.dy), c.walk) << c.dx << " " << c.dy;
}

TEST(TerrainRayWalk, ScaleByRatioKeepsTheWholeProduct) {
  EXPECT_EQ(ScaleByRatio(1 << 20, 1 << 20, 1 << 10), 1 << 30);
  EXPECT_EQ(ScaleByRatio(-7, 3, 2), -10);
  EXPECT_EQ(ScaleByRatio(5, 6, 0), 0);
  EXPECT_EQ(ScaleByRatio(INT32_MAX, INT32_MAX, 1), INT32_MAX);
  EXPECT_EQ(ScaleByRatio(INT32_MIN, INT32_MAX, 1), INT32_MIN);
}

TEST_F(TerrainRayTest, VerticalSegmentHitsTheCellSurfaceAndClearSkiesMissIt) {
  TerrainData t;
  ASSERT_EQ(OpenTerrainVolume(t, SmallTerrain()), 1);
  TerrainRay ray;
  ray.Init(&t);
  // Straight down through root cell (2, 3), whose plane is 50 + (10 dx + 10 dy) / 512.
  const float x = 2 * 512 + 100, y = 3 * 512 + 200;
  ASSERT_EQ(ray.Trace({x, y, 1000}, {x, y, -100}, -1), 1);
  EXPECT_NEAR(ray.hitPoint.x, x, 1e-3);
  EXPECT_NEAR(ray.hitPoint.y, y, 1e-3);
  EXPECT_NEAR(ray.hitPoint.z, 50 + 3000 / 512.0f, 1e-2);
  EXPECT_EQ(ray.hitNormal.x, -10.0f);
  EXPECT_EQ(ray.hitNormal.y, -10.0f);
  EXPECT_EQ(ray.hitNormal.z, 512.0f);
  EXPECT_EQ(ray.Trace({x, y, 1000}, {x, y, 60}, -1), 0);  // ends above the ground
  // Above the highest ground everywhere, in every direction: no edge blocks.
  const Vector3 from{2000, 2000, 2600};
  for (float angle = 0; angle < 6.3f; angle += 0.39f) {
    const Vector3 to{2000 + 1900 * std::cos(angle), 2000 + 1900 * std::sin(angle), 2600};
    EXPECT_EQ(ray.Trace(from, to, -1), 0) << angle;
    EXPECT_EQ(ray.Trace(from, to, 0), 0) << angle;
  }
  // Outside the terrain, and not finite: nothing.
  EXPECT_EQ(ray.Trace({-5000, 10, 0}, {-4000, 10, -100}, -1), 0);
  EXPECT_EQ(ray.Trace({NAN, 10, 0}, {100, 10, -100}, -1), 0);
  EXPECT_EQ(ray.Trace({1e12f, 10, 0}, {100, 10, -100}, -1), 0);
}

TEST_F(TerrainRayTest, EdgesBlockAtTheirInterpolatedHeightAndHitsStayInTheCell) {
  TerrainData t;
  ASSERT_EQ(OpenTerrainVolume(t, SmallTerrain()), 1);
  TerrainRay ray;
  ray.Init(&t);
  ASSERT_EQ(ray.LoadCell(2 * 512 + 5, 3 * 512 + 5), 1);  // corners 50, 60, 70, 60
  // West edge from 50 to 60: 55 half-way; grazing it exactly counts as blocked.
  EXPECT_EQ(ray.EdgeBlocks(1024, 1536 + 256, 55, TerrainRay::kWest), 1);
  EXPECT_EQ(ray.EdgeBlocks(1024, 1536 + 256, 56, TerrainRay::kWest), 0);
  EXPECT_EQ(ray.EdgeBlocks(1025, 1536 + 256, 0, TerrainRay::kWest), 0);  // off the edge's line
  EXPECT_EQ(ray.EdgeBlocks(1536, 1536 + 256, 65, TerrainRay::kEast), 1);
  EXPECT_EQ(ray.EdgeBlocks(1024 + 128, 2048, 62, TerrainRay::kNorth), 1);
  EXPECT_EQ(ray.EdgeBlocks(1024 + 128, 2048, 63, TerrainRay::kNorth), 0);
  EXPECT_EQ(ray.EdgeBlocks(1024 + 511, 1536, 40, TerrainRay::kSouth), 1);  // below both ends
  // A hit on the cell's east line is reported at size - 1 inside it.
  ASSERT_EQ(ray.LoadCell(3000, 1500), 1);  // block 5: flat at 400, cell origin (2560, 1024)
  ray.start = {2560 + 512, 1100, 1000};
  ray.end = {2560 + 512, 1100, -1000};
  ASSERT_EQ(ray.ExactHit(), 1);
  EXPECT_EQ(ray.hitPoint.x, 2560 + 511);
  EXPECT_NEAR(ray.hitPoint.z, 400, 1e-2);
}

TEST_F(TerrainRayTest, AWalkEndingInItsStartColumnTestsNoBoundaryBeyondIt) {
  // A wall 2500 high along x = 512; the segment stays east of it, above the ground.
  TerrainData t;
  ASSERT_EQ(OpenTerrainVolume(t, SmallTerrain([](TerrainData& d) {
              for (int32_t y = 0; y <= 8; ++y) SetVertexHeightIndex(*d.root, 1, y, 250);
            })),
            1);
  TerrainRay ray;
  ray.Init(&t);
  EXPECT_EQ(ray.Trace({1000, 500, 1000}, {900, 550, 1000}, -1), 0);
  EXPECT_EQ(ray.Trace({1000, 500, 1000}, {900, 550, 1000}, 0), 0);
  // Going on through the wall does meet it.
  EXPECT_EQ(ray.Trace({1000, 500, 1000}, {300, 850, 1000}, 0), 1);
  ASSERT_EQ(ray.Trace({1000, 500, 1000}, {300, 850, 1000}, -1), 1);
  EXPECT_GT(ray.hitPoint.x, 512);
  EXPECT_LT(ray.hitPoint.x, 1000);
}

// The ground of a dense terrain from the cell geometry alone, for the brute-force reference:
// every cell's corners gathered once, heights evaluated at the integer point.
struct DenseGround {
  std::vector<TerrainCellCorners> cells;
  int32_t across = 0;
  explicit DenseGround(TerrainData& t) : across((t.right - t.left) >> 9) {
    for (int32_t y = 0; y < across; ++y)
      for (int32_t x = 0; x < across; ++x) {
        LocatedCell c;
        EXPECT_TRUE(LocateCell(t, x * 512 + 1, y * 512 + 1, &c));
        TerrainCellCorners k;
        int64_t ox = 0, oy = 0;
        LocatedCorners(t, c, &k, &ox, &oy);
        cells.push_back(k);
      }
  }
  float operator()(float x, float y) const {
    const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
    return cells[(iy >> 9) * across + (ix >> 9)].HeightAt(ix & 511, iy & 511);
  }
};

TEST_F(TerrainRayTest, MatchesDenseSamplingOnRandomHeightfields) {
  // 33 x 33 samples: 32 x 32 cells of 512 units, heights 4 x index, neighbours within 10 indices.
  std::mt19937 rng(20261219);
  int segments = 0, compared = 0, hits = 0;
  float worstDistance = 0;
  for (int field = 0; field < 4; ++field) {
    std::vector<int32_t> base(33 * 33);
    for (int32_t y = 0; y < 33; ++y)
      for (int32_t x = 0; x < 33; ++x) {
        const int32_t left = x ? base[y * 33 + x - 1] : 120, below = y ? base[(y - 1) * 33 + x] : 120;
        const int32_t v = (left + below) / 2 + static_cast<int32_t>(rng() % 21) - 10;
        base[y * 33 + x] = std::clamp(v, 0, 254);
      }
    TerrainData built;
    ASSERT_TRUE(NewTerrainFromBitmap(built, -1, *Samples(33, 33, [&](int32_t x, int32_t y) { return uint8_t(base[y * 33 + x]); })));
    int32_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = 4 * i;
    SetTerrainHeights(built, table);
    std::string error;
    const std::string path = Path("field" + std::to_string(field) + ".ted");
    ASSERT_TRUE(SaveTerrainVolume(built, path, &error)) << error;
    TerrainData t;
    ASSERT_EQ(OpenTerrainVolume(t, path), 1);
    TerrainRay ray;
    ray.Init(&t);
    const DenseGround ground(t);
    std::uniform_real_distribution<float> pos(10, 16374), len(0, 3000), turn(0, 6.2831853f), lift(-300, 300);
    for (int i = 0; i < 2500; ++i, ++segments) {
      Vector3 a{pos(rng), pos(rng), 0}, b;
      const int kind = i % 10;
      if (kind == 0) {
        b = {a.x, a.y, 0};  // vertical
      } else {
        const float l = len(rng);
        float dx = l, dy = l;  // kind 1: an exact diagonal in one of the four directions
        if (kind == 1) {
          dx *= (i & 16) ? -0.7071f : 0.7071f;
          dy = (i & 32) ? -std::fabs(dx) : std::fabs(dx);
        } else {
          const float th = turn(rng);
          dx = l * std::cos(th);
          dy = l * std::sin(th);
        }
        b = {std::clamp(a.x + dx, 1.0f, 16383.0f), std::clamp(a.y + dy, 1.0f, 16383.0f), 0};
      }
      const float steps = std::fabs(b.x - a.x) / 512 + std::fabs(b.y - a.y) / 512 + 2;
      // The walk truncates its increments once a cell: its height and cross position drift by
      // less than a unit a cell, and the ground's slope here is under 0.1.
      const float tolerance = 1.1f * steps + 2;
      a.z = ground(a.x, a.y) + tolerance + 1 + std::fabs(lift(rng));
      b.z = ground(b.x, b.y) + lift(rng);
      auto at = [&](float f) { return Vector3{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f}; };
      auto clearance = [&](float f) {
        const Vector3 p = at(f);
        return p.z - ground(p.x, p.y);
      };
      // Where the walk decides (every cell line the track crosses, and the end), a segment
      // within the drift of the ground is not compared.
      bool ambiguous = std::fabs(clearance(1.0f)) <= tolerance;
      for (int axis = 0; axis < 2 && !ambiguous; ++axis) {
        const float u0 = axis ? a.y : a.x, u1 = axis ? b.y : b.x;
        for (float line = std::ceil(std::min(u0, u1) / 512) * 512; line <= std::max(u0, u1) && !ambiguous; line += 512)
          if (u1 != u0) ambiguous = std::fabs(clearance((line - u0) / (u1 - u0))) <= tolerance;
      }
      if (ambiguous) continue;
      // Dense reference: a sample every unit of the ground track.
      const int n = std::max(2, static_cast<int>(std::hypot(b.x - a.x, b.y - a.y)) + 2);
      bool refHit = false;
      Vector3 refPoint{};
      float prevClear = clearance(0.0f);
      for (int k = 1; k <= n && !refHit; ++k) {
        const float f = static_cast<float>(k) / n, clear = clearance(f);
        if (clear <= 0) {
          refHit = true;
          refPoint = at(f - clear / (clear - prevClear) / n);  // between the last two samples
        }
        prevClear = clear;
      }
      ++compared;
      const int32_t got = ray.Trace(a, b, -1);
      if (got) {
        ++hits;
        const float d = std::hypot(ray.hitPoint.x - refPoint.x, ray.hitPoint.y - refPoint.y, ray.hitPoint.z - refPoint.z);
        worstDistance = std::max(worstDistance, d);
        EXPECT_LE(d, 2.0f) << "field " << field << " segment " << i;
      }
    }
  }
  // Most segments keep clear of the tolerance and many of them meet the ground.
  EXPECT_GT(compared, segments / 2);
  EXPECT_GT(hits, compared / 5);
  RecordProperty("compared", compared);
  RecordProperty("hits", hits);
  RecordProperty("worst_hit_distance", std::to_string(worstDistance));
}

}  // namespace
}  // namespace terrain_test
