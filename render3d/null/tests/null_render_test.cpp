#include "render3d/null/null_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "services/state_reset.h"

namespace {

class NullRenderTest : public ::testing::Test {
 protected:
  // The reset runs on both sides because a test may leave the twin altered: the last one ends with
  // failAllocations still set.
  void SetUp() override { ResetProgramStateForTest(); }
  void TearDown() override { ResetProgramStateForTest(); }
};

TEST_F(NullRenderTest, RampRisingNorthTiltsTheNoseFacingNorthAndTheWingsFacingEast) {
  AnalyticTerrain ramp = AnalyticTerrain::Ramp(0, 0, 0.1f);
  // 0.1f is slightly more than 0.1, so the product lands just above 100 and the floor gives 100,
  // not 99.
  EXPECT_EQ(ramp.GetGroundHeight(0, 1000), 100.0f);
  EXPECT_EQ(ramp.GetGroundHeight(37.9f, 1009.9f), 100.0f);  // coordinates truncated, height whole
  const float atan01 = 0.0996687f;                            // atan(0.1)
  // The starting height of 5000 is far off the ground, so reading back 100 shows that
  // PlaceOnGround wrote z itself.
  Vector3 p{0, 1000, 5000};
  Vector3 north = ramp.PlaceOnGround(&p, Vector3{0, 0, 0});
  EXPECT_EQ(p.z, 100.0f);
  EXPECT_NEAR(north.x, atan01, 1e-5);
  EXPECT_NEAR(north.y, 0.0f, 1e-6);
  EXPECT_EQ(north.z, 0.0f);
  // Yaw is counter-clockwise from north, so east is -pi/2: the ground falls to the right wing.
  Vector3 east = ramp.PlaceOnGround(&p, Vector3{0, 0, -1.5707964f});
  EXPECT_NEAR(east.x, 0.0f, 1e-6);
  // Only the size of the roll is pinned here; its sign is left open.
  EXPECT_NEAR(std::fabs(east.y), atan01, 1e-5);
  EXPECT_EQ(east.z, -1.5707964f);
  const GroundSample s = ramp.GetGroundCell(Vector3{0, 1000, 0});
  // The upward normal of z = 0.1 y is (0, -0.1, 1) divided by its length, the square root of 1.01.
  EXPECT_NEAR(s.normal.y, -0.1f / std::sqrt(1.01f), 1e-6);
  EXPECT_NEAR(s.normal.z, 1.0f / std::sqrt(1.01f), 1e-6);
}

TEST_F(NullRenderTest, HeightsAreWholeUnitsAndWaterLiesBelowItsLevel) {
  AnalyticTerrain ramp = AnalyticTerrain::Ramp(0, 0.25f, 0);
  EXPECT_EQ(ramp.GetGroundHeight(3, 0), 0.0f);     // 0.75 floors to 0
  EXPECT_EQ(ramp.GetGroundHeight(-3, 0), -1.0f);   // -0.75 floors to -1
  // The water level is 0 by default: height -1 lies below it, while height 0 at x = 3 does not and
  // counts as land.
  EXPECT_EQ(ramp.GetGroundTypeAt(Vector3{-3, 0, 0}), kGroundWater);
  EXPECT_EQ(ramp.GetGroundTypeAt(Vector3{3, 0, 0}), 0);
  AnalyticTerrain flat = AnalyticTerrain::Flat(12.5f);
  EXPECT_EQ(flat.GetGroundHeightAtIntPoint(-100000, 7), 12.0f);
  EXPECT_EQ(flat.GetTerrainMaxHeight(), 12.0f);
  const GroundSample g = flat.GetGroundCell(Vector3{1, 2, 3});
  EXPECT_EQ(g.normal.x, 0.0f);
  EXPECT_EQ(g.normal.z, 1.0f);
  EXPECT_EQ(g.friction, 1.0f);
}

TEST_F(NullRenderTest, SeededSinesRepeatBySeedAndStayWithinTheirAmplitude) {
  AnalyticTerrain a = AnalyticTerrain::Sines(7, 1000, 200, 8000), b = AnalyticTerrain::Sines(7, 1000, 200, 8000),
                  c = AnalyticTerrain::Sines(8, 1000, 200, 8000);
  bool differs = false;
  // The samples run to x = 60490.5, over seven wavelengths, with y going negative.
  for (int i = 0; i < 50; ++i) {
    const float x = i * 1234.5f, y = i * -987.0f;
    const float h = a.GetGroundHeight(x, y);
    ASSERT_EQ(h, b.GetGroundHeight(x, y));
    ASSERT_GE(h, a.GetTerrainMinHeight());
    ASSERT_LE(h, a.GetTerrainMaxHeight());
    differs |= h != c.GetGroundHeight(x, y);
  }
  // Two seeds may floor to the same height at some points, so one differing sample is enough.
  EXPECT_TRUE(differs);
  EXPECT_EQ(a.GetTerrainMinHeight(), 800.0f);
  EXPECT_EQ(a.GetTerrainMaxHeight(), 1200.0f);
}

TEST_F(NullRenderTest, ViewDistancesSayFarWithoutAViewAndMeasureTheNearestCamera) {
  NullRender& twin = InstallNullRenderFace();
  ViewSet* views = GetRenderFace().views;
  ASSERT_EQ(views, &twin.views);
  EXPECT_EQ(views->NearestViewDistanceToPoint(Vector3{1, 2, 3}), kNoViewDistance);
  EXPECT_EQ(views->SquaredViewDistanceToPoint(Vector3{1, 2, 3}), kNoViewSquaredDistance);
  FakeViewCamera near, far;
  near.position = Vector3{30, 40, 0};
  far.position = Vector3{1000, 0, 0};
  // The farther camera goes in first, so an answer taken from the first view in the list would
  // fail.
  views->AddView(&far);
  views->AddView(&near);
  // The near camera is at (30, 40, 0): 900 + 1600 = 2500, whose root is 50.
  EXPECT_EQ(views->NearestViewDistanceToPoint(Vector3{0, 0, 0}), 50u);
  EXPECT_EQ(views->SquaredViewDistanceToPoint(Vector3{0, 0, 0}), 2500.0f);
  views->RemoveView(&near);
  EXPECT_EQ(views->NearestViewDistanceToPoint(Vector3{0, 0, 0}), 1000u);
  // The set holds plain pointers to these local cameras, so both are taken out before they go out
  // of scope.
  views->RemoveView(&far);
  EXPECT_EQ(views->NearestViewDistanceToPoint(Vector3{0, 0, 0}), kNoViewDistance);
}

TEST_F(NullRenderTest, DisplayObjectsRecordPoseFramesQueueDamageAndDeletion) {
  NullRender& twin = InstallNullRenderFace();
  DisplayFactory* f = GetRenderFace().display;
  std::unique_ptr<DisplayObject> artifact(f->MakeArtifact(9, 3, 1));
  std::unique_ptr<PlaneDisplay> plane(f->MakePlane(3, 7, 2));
  ASSERT_TRUE(artifact && plane);
  // The id packs class, type and subtype as 9 << 24 | 3 << 16 | 1.
  EXPECT_EQ(artifact->Id(), 0x09030001u);
  EXPECT_EQ(plane->Id(), 0x03070002u);
  artifact->SetPosition(Vector3{1, 2, 3});
  artifact->SetAngles(Vector3{0.5f, 0, -1});
  artifact->SetDamage(0.75f);
  EXPECT_EQ(artifact->FrameCount(0), 0);  // nothing loaded yet
  artifact->LoadShapes(0);
  EXPECT_EQ(artifact->FrameCount(0), 8);
  plane->ShowFrame(kPilotFigureSequence, 99);  // clamped to the last frame
  plane->SetPartDamage(4, 1.5f);
  plane->QueueForDraw();
  artifact->QueueForDraw();
  const NullDisplayRecord* a = twin.display.Find(artifact.get());
  const NullDisplayRecord* p = twin.display.Find(plane.get());
  ASSERT_TRUE(a && p);
  EXPECT_EQ(a->position.y, 2.0f);
  EXPECT_EQ(a->angles.z, -1.0f);
  EXPECT_EQ(a->damage, 0.75f);
  EXPECT_EQ(a->loadedNow, 0);
  EXPECT_EQ(p->frames.at(kPilotFigureSequence), 7);
  EXPECT_EQ(p->partDamage.at(4), 1.5f);
  // The queue holds record indices: the plane was made second (1) but queued first.
  EXPECT_EQ(twin.display.queue, (std::vector<int32_t>{1, 0}));
  f->ClearDrawQueue();
  EXPECT_TRUE(twin.display.queue.empty());
  artifact.reset();
  EXPECT_TRUE(twin.display.records[0].deleted);
  EXPECT_FALSE(twin.display.records[1].deleted);
  // After the reset an object made before writes nowhere and can still be deleted.
  ResetProgramStateForTest();
  plane->SetEngineFire(1);
  plane.reset();
  EXPECT_TRUE(twin.display.records.empty());
  // f still points at the twin's factory, so a flag set on twin.display governs the call made
  // through it.
  twin.display.failAllocations = true;
  EXPECT_EQ(f->MakeProjectile(1, 1, 1), nullptr);
}

}  // namespace
