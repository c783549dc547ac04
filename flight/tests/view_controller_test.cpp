#include "flight/view_controller.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render3d/math/transform.h"
#include "services/command_bindings.h"
#include "services/state_reset.h"
#include "world/cockpit_state.h"
#include "world/entity.h"
#include "world/entity_registry.h"
#include "world/sim_world.h"

namespace {

Entity* g_player = nullptr;
Entity* PlayerOnly(int32_t mode, Entity*) { return mode == 0 ? g_player : nullptr; }

class ViewControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    CockpitState::Init();
    EnableCommandDispatch();
    g_player = nullptr;
  }
  void TearDown() override {
    g_player = nullptr;
    ResetProgramStateForTest();
  }
  EntityRegistry& registry() { return SimWorld::Get().registry; }
  int32_t Placeholders() { return registry().lists[EntityClass::kViewPlaceholder].count; }
};

// Within a ten-thousandth of the identity.
bool NearIdentity(const Rotation3& r) {
  const float m[9] = {r.r00 - 1, r.r10, r.r20, r.r01, r.r11 - 1, r.r21, r.r02, r.r12, r.r22 - 1};
  for (float v : m)
    if (std::fabs(v) > 1e-4f) return false;
  return true;
}

TEST_F(ViewControllerTest, ItsCameraObjectAndKeysLastAsLongAsTheController) {
  ViewPose pose;
  {
    FlightViewController c(registry(), pose);
    EXPECT_EQ(CurrentViewController(), &c);
    EXPECT_EQ(Placeholders(), 1);
    ASSERT_NE(c.cameraObject, nullptr);
    EXPECT_EQ(c.cameraObject->referenceCount, 1u);
    EXPECT_EQ(c.CurrentCommand(), kViewForward);
    EXPECT_EQ(CurrentViewCommand(), kViewForward);
    EXPECT_EQ(CockpitState::GetViewMode(), 1);
    EXPECT_EQ(c.IsCockpitView(), 1);
    EXPECT_NE(InvokeCommand(0xff100705), 0);
    EXPECT_EQ(CockpitState::GetViewMode(), 5);
    EXPECT_NE(InvokeCommand(kViewCommandLast), 0);  // bound, though its view is still to come
  }
  EXPECT_EQ(CurrentViewController(), nullptr);
  EXPECT_EQ(Placeholders(), 0);
  EXPECT_EQ(InvokeCommand(0xff100705), 0);
  EXPECT_EQ(InvokeCommand(kViewCommandFirst), 0);
}

// Each cockpit command turns the head and sets its view mode; above mode 3 the cockpit is told
// the look that undoes the head's turn, below it the look is left as it was.
TEST_F(ViewControllerTest, CockpitViewsTurnTheHeadAndTellTheCockpit) {
  ViewPose pose;
  FlightViewController c(registry(), pose);
  struct Case {
    uint32_t command;
    float yaw, pitch;
    int32_t mode;
  } cases[] = {
      {0xff100702, 270, 0, 4}, {0xff100708, 180, 0, 6},  {0xff10070a, 0, -11, 2}, {0xff100714, 180, 45, 15},
      {0xff100718, 0, 90, 19}, {0xff100707, 135, 0, 10}, {0xff100701, 0, 0, 1},
  };
  for (const Case& k : cases) {
    const Vector3 before{0.25f, 0.5f, 0.75f};
    CockpitState::SetLookAngles(before);
    c.Dispatch(k.command, 0.0f);
    EXPECT_EQ(c.CurrentCommand(), k.command);
    EXPECT_EQ(c.headYaw, k.yaw) << std::hex << k.command;
    EXPECT_EQ(c.headPitch, k.pitch) << std::hex << k.command;
    EXPECT_EQ(CockpitState::GetViewMode(), k.mode) << std::hex << k.command;
    const Vector3 look = *CockpitState::LookAngles();
    if (k.mode <= 3) {
      EXPECT_EQ(look.x, before.x);
      continue;
    }
    Transform3 lookRotation, head, both;
    TransformFromEuler(look, lookRotation);
    TransformFromEuler(Vector3{k.pitch * 0.0174532925f, 0.0f, -k.yaw * 0.0174532925f}, head);
    MultiplyTransforms(head, lookRotation, both);
    EXPECT_TRUE(NearIdentity(both.rotation)) << std::hex << k.command;
  }
}

TEST_F(ViewControllerTest, TheMapAndForwardAndUpGoBackWhenPressedAgain) {
  ViewPose pose;
  FlightViewController c(registry(), pose);
  c.Dispatch(0xff100705, 0.0f);
  c.Dispatch(kViewMap, 0.0f);
  EXPECT_EQ(CockpitState::GetViewMode(), 3);
  c.Dispatch(kViewMap, 0.0f);
  EXPECT_EQ(c.CurrentCommand(), 0xff100705u);
  c.Dispatch(kViewForwardUp, 1.0f);
  EXPECT_EQ(c.CurrentCommand(), kViewForwardUp);
  c.Dispatch(kViewForwardUp, 0.0f);  // a release keeps it
  EXPECT_EQ(c.CurrentCommand(), kViewForwardUp);
  c.Dispatch(kViewForwardUp, 1.0f);
  EXPECT_EQ(c.CurrentCommand(), kViewForward);
  // Back to the last cockpit view is nothing while in one.
  c.Dispatch(kViewLastCockpit, 0.0f);
  EXPECT_EQ(c.CurrentCommand(), kViewForward);
}

// The eye rides 8 units behind and 16 above the target's middle, turned with it; the camera looks
// where the target and the head point. Without a target the camera stays.
TEST_F(ViewControllerTest, TheCockpitCameraRidesOnTheViewTarget) {
  Entity player(EntityClass::kAircraft, 0);
  player.position = {1000, 2000, 3000};
  player.angles = {0.0f, 0.0f, 1.5707963f};  // turned a quarter left
  player.velocity = {0, 50, 0};
  ViewPose pose{{5, 6, 7}, {0.1f, 0.2f, 0.3f}, {}};
  {
    FlightViewController alone(registry(), pose);
    alone.Update(pose);
    EXPECT_EQ(pose.position.x, 5.0f);
    EXPECT_EQ(pose.angles.z, 0.3f);
  }
  SetViewTargetSource(&PlayerOnly);
  g_player = &player;
  FlightViewController c(registry(), pose);
  EXPECT_EQ(c.viewTarget, &player);
  EXPECT_EQ(player.referenceCount, 1u);
  EXPECT_EQ(c.cameraObject->position.x, 1000.0f);
  // Construction put the camera on the target already.
  EXPECT_NEAR(pose.position.x, 1008.0f, 1e-3f);
  EXPECT_NEAR(pose.position.y, 2000.0f, 1e-3f);
  EXPECT_NEAR(pose.position.z, 3016.0f, 1e-3f);
  EXPECT_NEAR(pose.angles.z, 1.5707963f, 1e-5f);
  EXPECT_EQ(pose.velocity.y, 50.0f);
  // Looking right turns the camera with the head.
  c.Dispatch(0xff100705, 0.0f);
  player.position = {1100, 2000, 3000};
  c.Update(pose);
  EXPECT_NEAR(pose.position.x, 1108.0f, 1e-3f);
  EXPECT_NEAR(pose.angles.z, 0.0f, 1e-5f);
  // Let go when the controller goes.
  SetViewTargetSource(nullptr);
}

}  // namespace
