#include <gtest/gtest.h>

#include "frame/ground_wiring.h"
#include "render3d/face/render_face.h"
#include "render3d/terrain/ground_query.h"
#include "render3d/terrain/terrain_scene.h"
#include "render3d/terrain/tests/terrain_fixture.h"
#include "services/state_reset.h"

namespace {

// A 33 x 33-sample ridge running north, heights 8 x the sample value.
int OpenRidge(TerrainData& t, int32_t) {
  auto heights = terrain_test::Samples(33, 33, [](int32_t x, int32_t) {
    return static_cast<uint8_t>(x < 16 ? 4 * x : 4 * (32 - x));
  });
  if (!NewTerrainFromBitmap(t, -1, *heights)) return 0;
  int32_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = 8 * i;
  SetTerrainHeights(t, table);
  return 1;
}

class GroundWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    WireGroundQueries();
  }
  void TearDown() override { ResetProgramStateForTest(); }
  static GroundQueries& Ground() { return *GetRenderFace().ground; }
};

// Without a terrain every answer is the outside one; with the flight's terrain loaded the face
// answers what the terrain's own queries answer.
TEST_F(GroundWiring, TheFaceAsksTheFlightsTerrain) {
  ASSERT_NE(GetRenderFace().ground, nullptr);
  EXPECT_EQ(Ground().GetGroundHeight(3000, 3000), 0.0f);
  EXPECT_EQ(Ground().GetGroundCell({3000, 3000, 0}).normal.z, 1.0f);
  EXPECT_EQ(Ground().GetTerrainMaxHeight(), 0.0f);

  TerrainScene& scene = GetTerrainScene();
  scene.SetVolumeOpener(&OpenRidge);
  scene.mapToLoad = 1;
  ASSERT_EQ(scene.LoadTerrain(), 1);
  TerrainData* terrain = scene.GetTerrainData();
  ASSERT_NE(terrain, nullptr);

  const int32_t cell = 1 << terrain->baseShift;
  const float crest = 16.0f * cell, flank = 8.5f * cell;
  EXPECT_EQ(Ground().GetGroundHeight(crest, 10.0f * cell), 8.0f * 64);
  EXPECT_EQ(Ground().GetGroundHeight(flank, 3.0f * cell), static_cast<float>(::GetGroundHeight(terrain, flank, 3.0f * cell)));
  EXPECT_GT(Ground().GetGroundHeight(flank, 3.0f * cell), 0.0f);
  EXPECT_EQ(Ground().GetGroundHeightAtIntPoint(static_cast<int32_t>(crest), 5 * cell), 8.0f * 64);
  EXPECT_EQ(Ground().GetTerrainMaxHeight(), static_cast<float>(::GetTerrainMaxHeight(terrain)));
  EXPECT_EQ(Ground().GetTerrainMinHeight(), static_cast<float>(::GetTerrainMinHeight(terrain)));

  // The west flank rises to the east: its unit normal leans west, and a machine placed on it
  // heading north rolls and keeps its heading.
  const GroundSample s = Ground().GetGroundCell({flank, 3.0f * cell, 0});
  EXPECT_NEAR(s.normal.Length(), 1.0f, 1e-5f);
  EXPECT_LT(s.normal.x, 0.0f);
  EXPECT_NEAR(s.normal.y, 0.0f, 1e-5f);
  Vector3 at{flank, 3.0f * cell, 1e6f};
  const Vector3 angles = Ground().PlaceOnGround(&at, {0, 0, 0.25f});
  EXPECT_EQ(at.z, static_cast<float>(::GetGroundCell(terrain, static_cast<int32_t>(flank), 3 * cell).height));
  EXPECT_NE(angles.y, 0.0f);
  EXPECT_NEAR(angles.z, 0.25f, 0.01f);

  const TerrainExtents e = Ground().GetTerrainExtents();
  int32_t b[4];
  GetTerrainBounds(terrain, b);
  EXPECT_EQ(e.minX, static_cast<float>(b[0]));
  EXPECT_EQ(e.maxY, static_cast<float>(b[3]));
  // Outside the terrain, and past the int32 range, the outside answer.
  EXPECT_EQ(Ground().GetGroundHeight(-5.0f * cell, 0), 0.0f);
  EXPECT_EQ(Ground().GetGroundCell({3e10f, 0, 0}).height, 0.0f);
  EXPECT_EQ(Ground().GetGroundTypeAt({std::nanf(""), 0, 0}), 0);
}

}  // namespace
