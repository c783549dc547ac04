/*
 * Exercises how ground objects pick the frame that each of their level items shows, from the bare
 * sequence player up to whole objects. The object tests put shapes in the resource cache, build an
 * object, call LoadShapes and then drive it by time, damage or viewing direction, reading the
 * outcome from currentFrames. The shapes must be in the cache before LoadShapes, and each object
 * is deleted in its own test before the fixture frees the pools.
 */
#include "render3d/objects/ground_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "render3d/objects/tests/object_fixture.h"

namespace {

using objtest::MakeShape;
using objtest::ObjectTest;
using objtest::PutShape;
using objtest::Tab;

constexpr float kPi = 3.14159265f;

TEST(SequencePlayerModes, StopWrapAndTurnAtTheEnds) {
  struct Case {
    // Both ends are inclusive frame numbers. Mode 2 starts at last and counts down, so its first
    // step from 3 shows 2; mode 3 turns round at an end without showing it twice.
    int32_t mode, first, last;
    std::vector<int32_t> frames;  // after each step
    int32_t runningAtEnd;
  } cases[] = {
      {1, 0, 3, {1, 2, 3, 3, 3}, 0},
      {2, 0, 3, {2, 1, 0, 0}, 0},
      {3, 0, 3, {1, 2, 3, 2, 1, 0, 1}, 1},
      {4, 0, 3, {1, 2, 3, 0, 1}, 1},
      {4, 2, -1, {3, 4, 5, 2}, 1},  // -1: to the sequence's last frame
      {7, 0, 3, {0, 0}, 1},         // unknown modes never move
  };
  for (const Case& c : cases) {
    TDShapeItem item(nullptr);
    item.frameCounts = {6};
    item.currentFrames = {0};
    SequencePlayer p;
    p.instance = &item;
    p.frameCount = 6;
    p.Start(c.mode, 0.1f, c.first, c.last);
    p.Play();
    for (size_t i = 0; i < c.frames.size(); ++i) {
      p.Step();
      EXPECT_EQ(p.current, c.frames[i]) << "mode " << c.mode << " step " << i;
      EXPECT_EQ(item.currentFrames[0], p.current);
    }
    EXPECT_EQ(p.running, c.runningAtEnd) << c.mode;
  }
}

TEST(SequencePlayerTiming, WholePeriodsStepAndBadPeriodsNeverRunAway) {
  SequencePlayer p;
  p.frameCount = 10;
  p.Start(SequencePlayer::kLoop, 0.25f, 0, -1);
  p.Play();
  p.Advance(0.2f);
  EXPECT_EQ(p.current, 0);
  p.Advance(0.55f);  // 0.75 s: three periods at once
  EXPECT_EQ(p.current, 3);
  EXPECT_EQ(p.timer, 0);
  // A huge time step ends at once and shows what stepping every frame would (1e9 = 0 mod 10).
  p.Start(SequencePlayer::kLoop, 1.0f, 0, -1);
  p.Play();
  p.Advance(1e9f);
  EXPECT_EQ(p.current, 0);
  p.Advance(1e9f + 3 * 64);  // 1e9 + 192 is a float; 192 = 2 mod 10
  EXPECT_EQ(p.current, 2);
  // A period that is zero, negative or no number cannot divide the elapsed time; it counts as one
  // frame per Advance call.
  for (float period : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    p.Start(SequencePlayer::kOnceForward, period, 0, -1);
    p.Play();
    p.Advance(0.01f);
    EXPECT_EQ(p.current, 1) << period;
  }
}

TEST_F(ObjectTest, ACycleObjectDrivesAtMost26PlayersFromItsShape) {
  std::vector<int32_t> sequences(30, 4);
  PutShape(0x0a, 2, 0, MakeShape(50, sequences));
  PutShape(0x0a, 2, 1, MakeShape(40));
  TDCycleObject* smoke = new TDCycleObject(2, 0x0a, 2, 0);
  ASSERT_NE(smoke, nullptr);
  smoke->LoadShapes(0);
  EXPECT_EQ(smoke->playersInUse, kMaxSequencePlayers);
  for (int32_t s : {0, 25}) {
    smoke->players[s].Start(SequencePlayer::kLoop, 0.5f, 0, -1);
    smoke->players[s].Play();
  }
  smoke->Animate(1.0f);
  EXPECT_EQ(smoke->items[0]->currentFrames[0], 2);
  EXPECT_EQ(smoke->items[0]->currentFrames[25], 2);
  EXPECT_EQ(smoke->items[0]->currentFrames[26], 0);
  // Setting a frame by hand stops that sequence's player, so the next Animate leaves 3 in place,
  // while sequence 25 goes on from 2 by two frames and wraps at four to 0.
  smoke->SetSequenceFrame(0, 3);
  EXPECT_EQ(smoke->players[0].running, 0);
  smoke->Animate(1.0f);
  EXPECT_EQ(smoke->items[0]->currentFrames[0], 3);
  EXPECT_EQ(smoke->items[0]->currentFrames[25], 0);
  smoke->SetSequenceFrame(28, 1);  // no player: nothing
  delete smoke;
}

TEST_F(ObjectTest, DamageShowsThreeStatesTheCoarserLevelsOneLess) {
  for (int32_t L = 0; L < 4; ++L) PutShape(0x12, 3, L, MakeShape(40, {3}));
  TDArtifactObject* shed = new TDArtifactObject(0x12, 3, 1);
  ASSERT_NE(shed, nullptr);
  EXPECT_EQ(shed->id, 0x12030001u);
  shed->LoadShapes(0);
  struct Case {
    float damage;
    // State 1 still holds at 0.8 and state 2 shows at 0.81. The state follows from the current
    // damage alone, so it can go back down: 0.85 shows 2 and the 0.5 after it shows 1.
    int32_t state;
  } cases[] = {{0.3f, 0}, {0.45f, 1}, {0.85f, 2}, {0.5f, 1}, {0.8f, 1}, {0.81f, 2}, {0.0f, 0}};
  for (const Case& c : cases) {
    shed->SetDamage(c.damage);
    EXPECT_EQ(shed->items[0]->currentFrames[0], c.state) << c.damage;
    EXPECT_EQ(shed->items[1]->currentFrames[0], std::max(c.state - 1, 0)) << c.damage;
    EXPECT_EQ(shed->items[2]->currentFrames[0], std::max(c.state - 1, 0)) << c.damage;
    EXPECT_EQ(shed->items[3]->currentFrames[0], 0) << c.damage;
  }
  shed->SetSequenceFrame(0, 3);  // not a state
  EXPECT_EQ(shed->items[0]->currentFrames[0], 0);
  delete shed;
}

TEST_F(ObjectTest, ASoldierShowsTheFrameOfTheDirectionHeIsSeenFrom) {
  struct Case {
    float yaw, heading;
    int32_t phase, frame;
  } cases[] = {
      {0, 0, 0, 0},      {0, 0, 1, 1},         {1.0f, 1.0f, 0, 0}, {kPi, 0, 0, 8},
      {kPi, 0, 1, 9},    {0.5f, 0.5f + kPi, 1, 9}, {-kPi / 2, 0, 0, 12}, {kPi / 2, 0, 1, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InfantryFrame(c.yaw, c.heading, c.phase), c.frame) << c.yaw << " " << c.heading;

  // Angles many turns out, and those just either side of whole turns, give the frame the exact
  // float remainder gives.
  const float turn = 2 * kPi;
  // Adding pi/8, half of one of the eight sectors, centres sector 0 on the heading. For a
  // difference of pi, e is 3.53, times 1.2732 is 4.5, so sector 4 and frame 8; a walk phase of 1
  // would make it 9.
  auto byRemainder = [&](float yaw, float heading) {
    float e = std::fmod(yaw - heading + kPi / 8, turn);
    // The result of fmod keeps the sign of its first argument, so a negative angle is brought up
    // by one turn: a difference of -pi/2 gives e = 5.11 and frame 12.
    if (e < 0) e += turn;
    return std::clamp(static_cast<int32_t>(e * 1.2732366f) * 2, 0, 15);
  };
  for (float k = -5; k <= 5; k += 1)
    for (float offset : {-0.3927f, -1e-6f, 0.0f, 1e-6f, 0.3927f, 0.7f, 3.5f})
      for (float yaw : {std::nextafter(k * turn + offset, -1e9f), k * turn + offset,
                        std::nextafter(k * turn + offset, 1e9f)})
        EXPECT_EQ(InfantryFrame(yaw, 0.25f, 0), byRemainder(yaw, 0.25f)) << yaw;
  EXPECT_EQ(InfantryFrame(std::numeric_limits<float>::quiet_NaN(), 0, 1), 1);

  // Through the object and the camera: the camera turned by 1 radian, the soldier half a turn
  // from it.
  PutShape(4, 2, 0, MakeShape(6, {16}));
  PutShape(4, 2, 1, MakeShape(5));
  Transform3 cameraToWorld;
  TransformFromEuler(Vector3{0, 0, 1.0f}, cameraToWorld);
  camera.worldToCamera = cameraToWorld;
  InvertTransform(camera.worldToCamera);
  EXPECT_NEAR(CameraHeading(camera), 1.0f, 1e-5f);
  TDInfantryObject* soldier = new TDInfantryObject(2);
  ASSERT_NE(soldier, nullptr);
  soldier->LoadShapes(0);
  EXPECT_EQ(dynamic_cast<TDPointItem*>(soldier->items[2])->size, 32);
  soldier->angles = {0, 0, 1.0f + kPi};
  soldier->Animate(0.06f);
  EXPECT_EQ(soldier->walkPhase, 1);
  soldier->SelectDetail();
  EXPECT_EQ(soldier->items[0]->currentFrames[0], 9);
  // Two steps of 0.03 s add up to the time that moved the phase before, so it returns to 0; turned
  // the same way as the camera, the soldier then shows frame 0.
  soldier->Animate(0.03f);
  soldier->Animate(0.03f);
  soldier->angles.z = 1.0f;
  soldier->SelectDetail();
  EXPECT_EQ(soldier->items[0]->currentFrames[0], 0);
  delete soldier;
}

TEST_F(ObjectTest, AProjectileIsADotWithoutShapesAndReloadsAfterUnload) {
  // Only the last of the five range columns is set: the dot is drawn at distance 500 and no longer
  // at 3500, beyond the 3000.
  Tab().ranges[{0x0b, 1}] = {0, 0, 0, 0, 3000};
  TDProjectileObject* bullet = new TDProjectileObject(1, 1, 15);
  ASSERT_NE(bullet, nullptr);
  EXPECT_EQ(bullet->LoadShapes(0), kObjLoaded);
  EXPECT_EQ(CachedResourceCount(), 0);  // no shape was asked for
  bullet->SetPosition({0, 500, 0});
  EXPECT_NE(bullet->PrepareDraw(), 0);
  auto* dot = dynamic_cast<TDPointItem*>(bullet->GetCurrentItem());
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->rect.left, dot->rect.right);
  bullet->SetPosition({0, 3500, 0});
  EXPECT_EQ(bullet->PrepareDraw(), 0);
  // The object is queued so that Unload has something to take out of the draw queue; an entry left
  // there would still point at it after the delete.
  bullet->QueueForDraw();
  EXPECT_EQ(bullet->Unload(), 1);
  EXPECT_EQ(TDBaseObject::DrawQueueLength(), 0);
  EXPECT_EQ(bullet->id, 0x0b010000u);
  EXPECT_EQ(bullet->LoadShapes(0), kObjLoaded);
  delete bullet;
}

}  // namespace
