/*
 * Checks the ground queries against a small stored terrain whose heights can be worked out by
 * hand. Tests open the volume, some after a callback has altered root cells before it is stored,
 * then ask for heights, normals, limits or an at-or-below answer at chosen points. The later tests
 * build on the same lookup: a point is located in a cell, its corners are resolved, and the height
 * or slope there is used to place an object.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "render3d/math/transform.h"
#include "render3d/terrain/ground_query.h"
#include "render3d/terrain/terrain_cell_corners.h"
#include "render3d/terrain/tests/terrain_fixture.h"

namespace terrain_test {
namespace {

using GroundQueryTest = TerrainTest;

// Marks all four corners of a root cell as unstored, so that queries must derive them from the
// parent level. It has to run in the callback given to SmallTerrain, because the root of an opened
// volume refuses cell access. The top is refreshed before the cell is written back, so that it
// agrees with the new corners.
void Unstore(TerrainData& t, int32_t x, int32_t y) {
  TerrainCell c;
  ASSERT_TRUE(GetLevelCell(*t.root, 0, x, y, &c));
  for (uint8_t& k : c.corner) k = kNoHeight;
  UpdateCellTopIndex(c);
  ASSERT_TRUE(SetLevelCell(*t.root, 0, x, y, c));
}

TEST_F(GroundQueryTest, HeightAndNormalInsideAPlanarCell) {
  TerrainData t;
  ASSERT_EQ(OpenTerrainVolume(t, SmallTerrain()), 1);
  // Root cell (2, 3): corners 50, 60, 70, 60, one plane; 100 east and 200 north of its origin.
  const GroundCell g = GetGroundCell(&t, 2 * 512 + 100, 3 * 512 + 200);
  EXPECT_EQ(g.height, 50 + (10 * 200 + 10 * 100) / 512.0f);
  // The normal is not unit length: x is corner 0 minus corner 3, 50 - 60, y is corner 0 minus
  // corner 1, and z is the cell's width of 512.
  EXPECT_EQ(g.normal.x, -10.0f);
  EXPECT_EQ(g.normal.y, -10.0f);
  EXPECT_EQ(g.normal.z, 512.0f);
  EXPECT_EQ(GetGroundHeight(&t, 2 * 512 + 100.9f, 3 * 512 + 200.9f), 55);  // coordinates and height truncated
  EXPECT_EQ(GetGroundHeightAtIntPoint(&t, 2 * 512 + 100, 3 * 512 + 200, 99999), 55);
  // Block 5 shares the root's table: 40 x 10 everywhere.
  EXPECT_EQ(GetGroundCell(&t, 3000, 1500).height, 400.0f);
  int32_t bounds[4];
  GetTerrainBounds(&t, bounds);
  EXPECT_EQ(bounds[2], 4096);
  EXPECT_EQ(GetTerrainMinHeight(&t), 0);
  // 2540 is 254 x 10, the table's height for index 254, which is the largest a bitmap sample is
  // stored as.
  EXPECT_EQ(GetTerrainMaxHeight(&t), 2540);
}

TEST_F(GroundQueryTest, OutsideEmptyAndNoTerrainGiveTheFlatAnswer) {
  TerrainData t;
  ASSERT_EQ(OpenTerrainVolume(t, SmallTerrain([](TerrainData& d) {
              TerrainCell c;
              GetLevelCell(*d.root, 0, 0, 0, &c);
              // Empties the cell that holds (100, 100), so the first case lies inside the bounds
              // but on no ground.
              c.code = kCellEmpty;
              SetLevelCell(*d.root, 0, 0, 0, c);
            })),
            1);
  struct Case {
    TerrainData* terrain;
    float x, y;
  } cases[] = {{&t, 100, 100}, {&t, -1, 100}, {&t, 4096, 0}, {&t, 3e10f, 0}, {&t, NAN, 0}, {nullptr, 100, 100}};
  for (const Case& c : cases) {
    // Converting NaN or a float beyond the int32 range to an integer is undefined in C++, so those
    // cases pass -1, which is also outside. GetGroundHeight takes the raw floats and must cope
    // with them itself.
    const GroundCell g = GetGroundCell(c.terrain, static_cast<int32_t>(std::isfinite(c.x) && std::fabs(c.x) < 2e9f ? c.x : -1),
                                       static_cast<int32_t>(c.y));
    EXPECT_EQ(g.height, 0.0f) << c.x;
    EXPECT_EQ(g.normal.x, 0.0f);
    EXPECT_EQ(g.normal.y, 0.0f);
    EXPECT_EQ(g.normal.z, 1.0f);
    EXPECT_EQ(g.material, kNoMaterial);
    EXPECT_EQ(GetGroundHeight(c.terrain, c.x, c.y), 0) << c.x;
  }
  int32_t bounds[4] = {1, 1, 1, 1};
  GetTerrainBounds(nullptr, bounds);
  // The array starts as ones, so a zero here shows that all four bounds are written even without a
  // terrain.
  EXPECT_EQ(bounds[0] | bounds[1] | bounds[2] | bounds[3], 0);
}

TEST_F(GroundQueryTest, UnstoredCornersComeFromTheParentByColumnParity) {
  TerrainData t;
  ASSERT_EQ(OpenTerrainVolume(t, SmallTerrain([](TerrainData& d) {
              Unstore(d, 2, 3);
              Unstore(d, 3, 3);
            })),
            1);
  // The parent, level-1 cell (1, 1), has corners 40, 60, 80, 60.
  struct Case {
    int32_t x;
    // Even column 2 takes h0 and h1 from the parent's west edge, (40 + 60) / 2 = 50, h2 from its
    // north edge, (60 + 80) / 2 = 70, and h3 from its south edge, 50. Odd column 3 takes h0 from
    // the south edge, 50, h1 from the north, 70, and h2 and h3 from the east, 70.
    int32_t want[4];
  } cases[] = {{2, {50, 50, 70, 50}}, {3, {50, 70, 70, 70}}};
  for (const Case& k : cases) {
    LocatedCell c;
    ASSERT_TRUE(LocateCell(t, k.x * 512 + 1, 3 * 512 + 1, &c));
    TerrainCellCorners corners;
    int64_t ox = 0, oy = 0;
    LocatedCorners(t, c, &corners, &ox, &oy);
    EXPECT_EQ(corners.h0, k.want[0]) << k.x;
    EXPECT_EQ(corners.h1, k.want[1]);
    EXPECT_EQ(corners.h2, k.want[2]);
    EXPECT_EQ(corners.h3, k.want[3]);
    EXPECT_EQ(ox, k.x * 512);
    EXPECT_EQ(GetGroundCell(&t, k.x * 512, 3 * 512).height, float(k.want[0]));
  }
}

TEST_F(GroundQueryTest, AtOrBelowGroundStopsEarlyAboveTheHighestHeight) {
  TerrainData t;
  ASSERT_EQ(OpenTerrainVolume(t, SmallTerrain()), 1);
  const int32_t x = 2 * 512, y = 3 * 512;  // a vertex of height 50
  int32_t h = -12345;
  EXPECT_EQ(IsAtOrBelowGround(&t, &h, nullptr, x, y, 2541), 0);
  EXPECT_EQ(h, -12345);  // above the highest height: nothing written
  EXPECT_EQ(IsAtOrBelowGround(&t, &h, nullptr, x, y, 50), 1);
  EXPECT_EQ(h, 50);
  // Reset so that the 50 found below must come from this call: a point above the ground still gets
  // the height written once the lookup is made.
  h = -12345;
  EXPECT_EQ(IsAtOrBelowGround(&t, &h, nullptr, x, y, 51), 0);
  EXPECT_EQ(h, 50);
  LocatedCell c;
  ASSERT_TRUE(LocateCell(t, x, y, &c));
  h = -12345;
  EXPECT_EQ(IsAtOrBelowGround(&t, &h, &c, x, y, 71), 0);  // above all four corners (50, 60, 70, 60)
  EXPECT_EQ(h, -12345);
  // 65 is not above the highest corner, 70, so the height is worked out: 50 + 10 * 511 / 512 =
  // 59.98, written as 59.
  EXPECT_EQ(IsAtOrBelowGround(&t, &h, &c, x + 511, y, 65), 0);
  EXPECT_EQ(h, 59);
  EXPECT_EQ(IsAtOrBelowGround(&t, &h, &c, x, y, 50), 1);
  EXPECT_EQ(IsAtOrBelowGround(nullptr, &h, nullptr, 0, 0, 0), 1);  // no terrain: the ground is 0
  EXPECT_EQ(IsAtOrBelowGround(nullptr, &h, nullptr, 0, 0, 1), 0);
}

TEST_F(GroundQueryTest, PlacingOnTheGroundKeepsTheHeadingAndLiesOnTheSlope) {
  TerrainData t;
  ASSERT_EQ(OpenTerrainVolume(t, SmallTerrain()), 1);
  // The starting height and tilt are arbitrary; only x, y and the heading should count.
  Vector3 p{3000.7f, 1500.2f, -9.0f}, a{1.0f, 2.0f, 0.7f};
  PlaceOnGround(&t, p, a);  // block 5 is flat
  EXPECT_EQ(p.z, 400.0f);
  EXPECT_NEAR(a.x, 0.0f, 1e-6);
  EXPECT_NEAR(a.y, 0.0f, 1e-6);
  EXPECT_NEAR(a.z, 0.7f, 1e-6);
  // On the slope of root cell (2, 3) (normal (-10, -10, 512)) the object's up axis is the
  // ground's normal, whatever the heading.
  for (float heading : {0.0f, 2.0f, -2.5f}) {
    Vector3 q{2 * 512 + 100.0f, 3 * 512 + 200.0f, 0.0f}, b{0.0f, 0.0f, heading};
    PlaceOnGround(&t, q, b);
    EXPECT_EQ(q.z, 50 + 3000 / 512.0f);
    Transform3 r;
    TransformFromEuler(b, r);
    Vector3 up;
    RotateByTransform(Vector3{0, 0, 1}, r, up);
    const float len = std::sqrt(100.0f + 100.0f + 512.0f * 512.0f);
    EXPECT_NEAR(up.x, -10 / len, 1e-4) << heading;
    EXPECT_NEAR(up.y, -10 / len, 1e-4);
    EXPECT_NEAR(up.z, 512 / len, 1e-4);
    Vector3 forward;
    RotateByTransform(Vector3{0, 1, 0}, r, forward);
    // A turn by the heading takes (0, 1) to (-sin, cos), hence the negated x. The tolerance is
    // wider than above because the tilt can turn the projected axis slightly.
    EXPECT_NEAR(std::atan2(-forward.x, forward.y), heading, 0.03) << heading;
  }
  // The point is constant, so this form can only change the angles.
  const int32_t at[3] = {3000, 1500, 0};
  Vector3 c{0.3f, 0.3f, 1.0f};
  PlaceOnGroundAtIntPoint(&t, at, c);
  EXPECT_NEAR(c.x, 0.0f, 1e-6);
  EXPECT_NEAR(c.z, 1.0f, 1e-6);
}

}  // namespace
}  // namespace terrain_test
