#include <gtest/gtest.h>

#include "flight/flight_room.h"
#include "frame/display.h"
#include "gfx/gfx_surface.h"
#include "frame/sky_wiring.h"
#include "frame/world_view_wiring.h"
#include "frame_test_support.h"
#include "render3d/face/render_face.h"
#include "render3d/view/celestial.h"
#include "render3d/view/world_view.h"
#include "world/sim_world.h"

namespace {

class ViewWiring : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    saved_ = GetRenderFace();
    SimWorld::Get().SeedRandom(11, 22, 33);  // as the start room does
    WireWorldView();
    WireSky();
  }
  void TearDown() override {
    ReleaseDisplay();
    ResetDisplayForTest();
    SetRenderFace(saved_);
    FrameTest::TearDown();
  }
  RenderFace saved_;
};

TEST_F(ViewWiring, TheFlightsStepsMakeAndDestroyTheRealView) {
  EXPECT_EQ(GetRenderFace().views, &GetWorldViewSet());
  EXPECT_EQ(GetRenderFace().sky, &GetRealSkyFace());
  // No display yet: no view, and nothing held.
  GetFlightStep("world-view")(0, 0.0f);
  EXPECT_EQ(SimWorld::Get().worldView, nullptr);
  Display().shell = {640, 480, 1};
  InitDisplay();
  ASSERT_NE(Display().backSurface, nullptr);
  GetFlightStep("world-view")(0, 0.0f);
  auto* view = dynamic_cast<WorldView*>(SimWorld::Get().worldView);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(GetWorldViewSet().Held(), view);
  EXPECT_EQ(view->surface, Display().backSurface);
  EXPECT_EQ(view->perspectiveCamera->viewport.right, Display().backSurface->width - 1);
  GetRenderFace().views->RenderAll(0.02f, 0);
  GetFlightStep("leave:display-objects")(0, 0.0f);
  EXPECT_EQ(GetWorldViewSet().Held(), nullptr);
  EXPECT_EQ(SimWorld::Get().worldView, nullptr);
}

TEST_F(ViewWiring, TheSkyStepSetsTheClockFromTheWorldsDateAndTime) {
  SimWorld& w = SimWorld::Get();
  w.date.Set(6, 21, 1917);
  w.timeOfDay.Set(12, 0, 0, 0);
  GetFlightStep("sky")(0, 0.0f);
  ASSERT_NE(CurrentSun(), nullptr);
  ASSERT_NE(CurrentMoon(), nullptr);
  EXPECT_EQ(GetSkyClock().milliseconds, 12 * 3600000);
  EXPECT_FLOAT_EQ(GetSkyClock().latitude, kFlightOriginLatitude);
  EXPECT_GT(CurrentSun()->elevation, 45.0f);  // midsummer noon over Flanders
  DeleteSunAndMoon();
}

}  // namespace
