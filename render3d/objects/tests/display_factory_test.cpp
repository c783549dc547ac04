/*
 * Makes display objects through the factory and checks that calls on the interfaces it hands out
 * arrive in the objects behind them. The shapes have to be in place before the loads, as the frame
 * counts come from them. The objects share one draw queue, which the factory clears before they
 * are deleted and their pools freed.
 */
#include "render3d/objects/display_factory.h"

#include <gtest/gtest.h>

#include "render3d/objects/ground_objects.h"
#include "render3d/objects/line_object.h"
#include "render3d/objects/plane_object.h"
#include "render3d/objects/tests/object_fixture.h"

namespace {

using objtest::MakeShape;
using objtest::ObjectTest;
using objtest::PutShape;

TEST_F(ObjectTest, FaceObjectsReachTheirDisplayObjects) {
  for (int32_t L = 0; L < 4; ++L) PutShape(0x12, 3, L, MakeShape(40, {3}));
  PutShape(0x0a, 1, 0, MakeShape(20, {10}));
  ObjectDisplayFactory factory;
  DisplayObject* shed = factory.MakeArtifact(0x12, 3, 0);
  CycleDisplay* blast = factory.MakeCycle(1, 0x0a, 1, 0);
  LineDisplay* tracer = factory.MakeLine(0x0b, 2);
  ASSERT_TRUE(shed && blast && tracer);
  PlaneDisplay* plane = factory.MakePlane(3, 1, 0x21);
  ASSERT_NE(plane, nullptr);
  // The three arguments are packed into one number: 3 in the top byte, 1 in the next and 0x21 at
  // the bottom.
  EXPECT_EQ(plane->Id(), 0x03010021u);
  EXPECT_NE(dynamic_cast<TDPlaneObject*>(DisplayObjectOf(plane)), nullptr);
  DisplayObject* part = factory.MakePlanePart(plane, 9);
  ASSERT_NE(part, nullptr);
  EXPECT_NE(dynamic_cast<TDPlanePartObject*>(DisplayObjectOf(part)), nullptr);
  EXPECT_EQ(factory.MakePlanePart(nullptr, 9), nullptr);
  delete part;
  delete plane;

  shed->LoadShapes(0);
  blast->LoadShapes(0);
  tracer->LoadShapes(0);
  EXPECT_EQ(shed->Id(), 0x12030000u);
  EXPECT_EQ(shed->FrameCount(0), 3);
  EXPECT_EQ(blast->FrameCount(0), 10);
  shed->SetDamage(0.85f);
  EXPECT_EQ(DisplayObjectOf(shed)->items[0]->currentFrames[0], 2);

  blast->StartSequence(SequencePlayer::kOnceForward, 0.1f, 0, -1);
  // At 0.1 a frame, 0.25 covers two whole steps from frame 0, so frame 2 shows.
  blast->AdvanceAnimation(0.25f);
  EXPECT_EQ(DisplayObjectOf(blast)->items[0]->currentFrames[0], 2);

  tracer->SetColor(9);
  tracer->SetEndPoints({0, 10, 0}, {0, 20, 0});
  auto* line = static_cast<TDLineObject*>(DisplayObjectOf(tracer));
  EXPECT_EQ(line->Item()->colour, 9);
  EXPECT_FLOAT_EQ(line->Item()->endB.y, 20);

  shed->QueueForDraw();
  tracer->QueueForDraw();
  // The blast was not queued, so only the shed and the tracer count.
  EXPECT_EQ(TDBaseObject::DrawQueueLength(), 2);
  factory.ClearDrawQueue();
  EXPECT_EQ(TDBaseObject::DrawQueueLength(), 0);
  delete shed;
  delete blast;
  delete tracer;
  FreeGroundObjectPools();
  TDLineObject::FreePool();
  TDPlaneObject::FreePool();
  TDPlanePartObject::FreePool();
}

}  // namespace
