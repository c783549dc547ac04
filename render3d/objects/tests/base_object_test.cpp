/*
 * Checks the object base class through a small derived shed: loading, choice of detail, the draw
 * queue, sequence frames, the far dot, projection and pooled allocation. Most tests first put
 * shapes and ranges into the fixture's tables, because LoadShapes and PrepareDraw take their
 * answers from there, and then drive one or more sheds and read their public fields. The queue is
 * one list shared by the objects, so its tests also check the links between neighbours. The
 * projection test compares a shortcut with the cameras' own results.
 */
#include "render3d/objects/base_object.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include "render3d/objects/tests/object_fixture.h"

namespace {

using objtest::MakeShape;
using objtest::ObjectTest;
using objtest::PutShape;
using objtest::Tab;

// A five-level ground thing: four shapes and the dot.
class Shed : public TDBaseObject {
 public:
  // The id holds the class in its top byte and the type in the next: 0x12 and 3 give 0x12030000.
  explicit Shed(int32_t levels = 5, uint32_t c = 0x12, uint32_t t = 3) : TDBaseObject(levels, c << 24 | t << 16) {}
};

void PutShapes(uint32_t c, uint32_t t, int32_t levels, float radius) {
  // The radius falls by 5 a level, so a test can tell which shape a value came from: from 40 the
  // four levels get 40, 35, 30 and 25.
  for (int32_t L = 0; L < levels; ++L) PutShape(c, t, L, MakeShape(radius - 5.0f * L));
}

TEST(FileNames, ClassTypeDigitAndLevelButNotTheVariant) {
  char shape[16], list[16];
  // 12 is the class, 03 the type, 8 marks a shape (9 a material list) and 1 is the level; the last
  // two digits stay 00.
  ShapeFileName(0x12, 3, 1, shape);
  MaterialListFileName(0x12, 3, 1, list);
  EXPECT_STREQ(shape, "12038100.dts");
  EXPECT_STREQ(list, "12039100.dml");
  ShapeFileName(0xab, 0xcd, 0, shape);
  EXPECT_STREQ(shape, "abcd8000.dts");
}

TEST_F(ObjectTest, LoadingBuildsShapeItemsAndTheDotSizedByTheLastShape) {
  PutShapes(0x12, 3, 4, 40);
  Shed shed;
  EXPECT_EQ(shed.flags, kObjResetFlags);
  EXPECT_EQ(shed.LoadShapes(0), kObjLoaded);
  ASSERT_NE(shed.items, nullptr);
  for (int32_t L = 0; L < 4; ++L) ASSERT_NE(shed.items[L]->shape, nullptr) << L;
  auto* dot = dynamic_cast<TDPointItem*>(shed.items[4]);
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->size, 25);  // level 3's radius: 40 - 15
  EXPECT_EQ(dot->colour, 7);
  for (int32_t L = 0; L < 5; ++L) EXPECT_EQ(shed.items[L]->flags & (kObjLoaded | 0x500), kObjLoaded | 0x500u);

  // With id zero nothing loads, so queueing is refused and the level reads 4, the last one.
  Shed none(5, 0, 0);
  EXPECT_EQ(none.LoadShapes(0), 0u);
  none.QueueForDraw();
  EXPECT_EQ(TDBaseObject::DrawQueueLength(), 0);
  none.SelectDetail();
  EXPECT_EQ(none.level, 4);
}

TEST_F(ObjectTest, DetailFollowsTheRangesThePreferenceAndTheNoCullingBit) {
  PutShapes(0x12, 3, 4, 40);
  PutShapes(0x12, 4, 4, 40);
  Tab().ranges[{0x12, 3}] = {1000, 2000, 3000, 4000, 8000};
  // With these ranges depth 500 picks level 0, or 1 when pref9 is 0; adding kObjNoCulling gives
  // level 0 again and leaves the in-range bit off. Depth 6000 is past the last shape's 4000 but
  // within 8000, so it gets the dot; 9000 keeps the dot level but is out of range. Type 4 has no
  // ranges and stays at level 0 even at 50000.
  struct Case {
    uint32_t type;
    float depth;
    int32_t pref9;
    uint32_t extra;
    int32_t level;
    bool inRange;
  } cases[] = {
      {3, 500, 1, 0, 0, true},     {3, 500, 0, 0, 1, true},       {3, 500, 0, kObjNoCulling, 0, false},
      {3, 1500, 1, 0, 1, true},    {3, 3999, 1, 0, 3, true},      {3, 6000, 1, 0, 4, true},
      {3, 9000, 1, 0, 4, false},   {4, 50000, 1, 0, 0, false},    {4, 500, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    Shed shed(5, 0x12, c.type);
    shed.LoadShapes(0);
    shed.SetFlags(c.extra);
    Tab().pref9 = c.pref9;
    // The fixture's camera looks along +y, so the y position is the depth that the ranges are
    // compared with.
    shed.SetPosition({0, c.depth, 0});
    shed.PrepareDraw();
    EXPECT_EQ(shed.level, c.level) << c.type << " at " << c.depth << " pref " << c.pref9;
    EXPECT_EQ((shed.flags & kObjInRange) != 0, c.inRange) << c.depth;
    EXPECT_FLOAT_EQ(shed.GetCurrentItem()->cameraPos.y, c.depth);
  }
}

TEST_F(ObjectTest, TheDotBeyondItsRangeIsCulledAndAnObjectWithoutRangeIsNot) {
  PutShapes(0x12, 3, 4, 40);
  Tab().ranges[{0x12, 3}] = {1000, 2000, 3000, 4000, 8000};
  Shed shed;
  shed.LoadShapes(0);
  shed.SetPosition({0, 6000, 0});
  EXPECT_NE(shed.PrepareDraw(), 0);
  shed.SetPosition({0, 9000, 0});
  EXPECT_EQ(shed.PrepareDraw(), 0);
  shed.SetPosition({0, -50, 0});  // behind the camera
  EXPECT_EQ(shed.PrepareDraw(), 0);
  shed.SetPosition({100000, 6000, 0});  // far off to the side
  EXPECT_EQ(shed.PrepareDraw(), 0);
}

TEST_F(ObjectTest, WithoutHighDetailAOneLevelObjectStaysOnItsOnlyItem) {
  Tab().ranges[{0x0b, 1}] = {1000, 2000, 3000, 4000, 8000};
  // At depth 500 this setting moves a five-level object to level 1; a one-level object has no such
  // item and must stay at 0.
  Tab().pref9 = 0;
  TDBaseObject dotOnly(1, 0x0b << 24 | 1 << 16);
  dotOnly.LoadShapes(0);
  dotOnly.SetPosition({0, 500, 0});
  dotOnly.PrepareDraw();
  EXPECT_EQ(dotOnly.level, 0);
  EXPECT_NE(dotOnly.GetCurrentItem(), nullptr);
}

TEST_F(ObjectTest, TheQueueTakesAnObjectOnceAndUnloadMendsTheLinks) {
  PutShapes(0x12, 3, 4, 40);
  Shed a, b, c;
  a.LoadShapes(0);
  b.LoadShapes(0);
  c.LoadShapes(0);
  a.QueueForDraw();
  a.QueueForDraw();
  b.QueueForDraw();
  c.QueueForDraw();
  EXPECT_EQ(TDBaseObject::DrawQueueLength(), 3);
  EXPECT_TRUE(b.items[0]->flags & kObjQueued);
  // Drawn this frame: the bit goes, but the object is not queued a second time.
  b.AfterRender(1);
  b.QueueForDraw();
  EXPECT_EQ(TDBaseObject::DrawQueueLength(), 3);
  // Unlinks from the middle first, joining a to c, and then below from the head, which must pass
  // to c.
  EXPECT_EQ(b.Unload(), 1);
  EXPECT_EQ(b.id, 0u);
  EXPECT_EQ(TDBaseObject::DrawQueueHead(), &a);
  EXPECT_EQ(a.next, &c);
  EXPECT_EQ(c.prev, &a);
  a.Unload();
  EXPECT_EQ(TDBaseObject::DrawQueueHead(), &c);
  TDBaseObject::ClearDrawQueue();
  EXPECT_EQ(TDBaseObject::DrawQueueHead(), nullptr);
  EXPECT_EQ(c.flags & kObjQueued, 0u);
  // Item copies keep every bit they were given.
  EXPECT_TRUE(c.items[0]->flags & kObjQueued);
  // An item's leftover bit must not keep its object out of the queue.
  c.QueueForDraw();
  EXPECT_EQ(TDBaseObject::DrawQueueLength(), 1);
}

TEST_F(ObjectTest, AnObjectLeavesTheQueueWhenDestroyedEvenWithItsIdCleared) {
  PutShapes(0x12, 3, 4, 40);
  auto* a = new Shed;
  auto* b = new Shed;
  auto* c = new Shed;
  for (Shed* s : {a, b, c}) {
    // The class's operator new can return null instead of throwing, so the pointers are checked
    // before use.
    ASSERT_NE(s, nullptr);
    s->LoadShapes(0);
    s->QueueForDraw();
  }
  b->id = 0;  // Unload now refuses, but the destructor must still free and unlink
  // b is in the middle, so the destructor has to join its neighbours; a link left to it would
  // point at freed memory.
  delete b;
  EXPECT_EQ(TDBaseObject::DrawQueueLength(), 2);
  EXPECT_EQ(a->next, c);
  // Clearing after the object left touches only the two still queued.
  TDBaseObject::ClearDrawQueue();
  EXPECT_EQ(TDBaseObject::DrawQueueHead(), nullptr);
  EXPECT_EQ(a->flags & kObjQueued, 0u);
  EXPECT_EQ(c->next, nullptr);
  // Queued again after an unload in the middle of a frame, each object comes once.
  a->QueueForDraw();
  c->QueueForDraw();
  c->Unload();
  a->QueueForDraw();
  EXPECT_EQ(TDBaseObject::DrawQueueLength(), 1);
  TDBaseObject::ClearDrawQueue();
  EXPECT_EQ(a->flags & kObjQueued, 0u);
  delete a;
  delete c;
}

TEST_F(ObjectTest, ItemsMadeByAReloadGetTheBitsMergedIntoTheOldOnes) {
  PutShapes(0x12, 3, 4, 40);
  Shed a;
  // Kept because Unload clears the id, and LoadShapes finds its shapes by it.
  const uint32_t id = a.id;
  a.LoadShapes(0);
  a.QueueForDraw();
  TDBaseObject::ClearDrawQueue();
  a.QueueForDraw();  // nothing new to merge: the items kept the bit
  EXPECT_TRUE(a.items[4]->flags & kObjQueued);
  TDBaseObject::ClearDrawQueue();
  // Unloaded and loaded again, the new items (likely at the old addresses) start bare.
  a.Unload();
  a.id = id;
  ASSERT_EQ(a.LoadShapes(0), kObjLoaded);
  EXPECT_FALSE(a.items[0]->flags & kObjQueued);
  a.QueueForDraw();
  for (int32_t L = 0; L < 5; ++L) EXPECT_TRUE(a.items[L]->flags & kObjQueued) << L;
  TDBaseObject::ClearDrawQueue();
}

TEST_F(ObjectTest, SequenceAndFrameAreClampedAndEmptySequencesLeftAlone) {
  PutShape(0x12, 3, 0, MakeShape(40, {4, 0, 6}));
  for (int32_t L = 1; L < 4; ++L) PutShape(0x12, 3, L, MakeShape(30));
  Shed shed;
  shed.LoadShapes(0);
  auto& frames = shed.items[0]->currentFrames;
  ASSERT_EQ(frames.size(), 3u);
  // Sequence 9 is held to the last, 2, and frame 99 to that sequence's last, 5.
  shed.SetSequenceFrame(9, 99);
  EXPECT_EQ(frames[2], 5);
  shed.SetSequenceFrame(0, -3);
  EXPECT_EQ(frames[0], 0);
  shed.SetSequenceFrame(0, 3);
  EXPECT_EQ(frames[0], 3);
  shed.SetSequenceFrame(1, 2);
  EXPECT_EQ(frames[1], 0);
  // A shape without sequences: nothing to set, nothing breaks.
  shed.items[0]->frameCounts.clear();
  shed.SetSequenceFrame(0, 1);
}

TEST_F(ObjectTest, TheDotIsAPointOrASquareThatGrowsRightAndDownWhenSmall) {
  auto dotRect = [&](int32_t size, float depth) {
    TDPointItem dot(nullptr, size, 3);
    dot.cameraPos = {0, depth, 0};
    dot.UpdateScreenExtent();
    return dot.rect;
  };
  ProjectedVertex centre;
  camera.ProjectPoint(Vector3{0, 1000, 0}, centre);
  ViewportRect one = dotRect(1, 1000);
  EXPECT_EQ(one.left, centre.x);
  EXPECT_EQ(one.right, centre.x);
  EXPECT_EQ(one.top, one.bottom);
  // Gives the pixel distance between the centre and a point size units to its left, so the
  // expected widths come from the camera and not from fixed numbers.
  auto width = [&](int32_t size, float depth) {
    ProjectedVertex c, s;
    camera.ProjectPoint(Vector3{0, depth, 0}, c);
    camera.ProjectPoint(Vector3{static_cast<float>(-size), depth, 0}, s);
    return std::abs(c.x - s.x);
  };
  // A small dot: three pixels wide, half of it (1) to the right and down from the centre.
  int32_t small = 0;
  for (int32_t size = 2; size < 40 && !small; ++size)
    if (width(size, 1000) == 3) small = size;
  ASSERT_NE(small, 0);
  ViewportRect s = dotRect(small, 1000);
  EXPECT_EQ(s.left, centre.x);
  EXPECT_EQ(s.right, centre.x + 1);
  EXPECT_EQ(s.bottom, s.top + 1);
  // A large dot is centred.
  ViewportRect big = dotRect(100, 1000);
  int32_t half = width(100, 1000) / 2;
  EXPECT_EQ(big.left, centre.x - half);
  EXPECT_EQ(big.right, centre.x + half);
  // Behind the near distance: no rectangle.
  ViewportRect behind = dotRect(100, 0.5f);
  EXPECT_EQ(behind.left | behind.right | behind.top | behind.bottom, 0);
}

TEST(ProjectAtDepth, GivesWhatTheCameraGivesForEveryKindOfPoint) {
  QVPerspectiveCamera perspective{ViewportRect{0, 0, 319, 199}, WindowRect{-1.2f, 0.8f, 1.2f, -0.8f}, 2, 1.3f, 0};
  QVOrthogonalCamera orthogonal{ViewportRect{0, 0, 319, 199}, WindowRect{-1, 1, 1, -1}, 1, 0.01f, 0};
  perspective.Update(CameraRenderTarget{4});
  orthogonal.Update();
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // x, depth, z of the first point; the second lies beside it at the same depth.
  const Vector3 cases[] = {{0, 1000, 0},    {-37.5f, 3.25f, 11}, {5e6f, 10, -5e6f}, {1, 0, 1},   {1, -40, 2},
                           {3, 1e-30f, 4},  {2, inf, 2},         {nan, 50, 1},      {1, nan, 1}, {0.5f, 7, 0.5f}};
  for (const QVCamera* camera : {static_cast<const QVCamera*>(&perspective), static_cast<const QVCamera*>(&orthogonal)})
    for (const Vector3& c : cases) {
      const Vector3 pair[2] = {c, {c.x - 25, c.y, c.z + 3}};
      ProjectedVertex got[2], want[2];
      base_object_detail::ProjectAtDepth(*camera, 2, pair, got);
      camera->ProjectPoint(pair[0], want[0]);
      camera->ProjectPoint(pair[1], want[1]);
      ProjectedVertex one;
      base_object_detail::ProjectAtDepth(*camera, 1, pair, &one);
      for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(got[i].y, want[i].y) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(got[i].depth, want[i].depth);
        // Compared as bits because a NaN is not equal to itself, and to tell minus zero from zero.
        EXPECT_EQ(std::bit_cast<uint32_t>(got[i].invDepth), std::bit_cast<uint32_t>(want[i].invDepth));
      }
      EXPECT_EQ(one.x, want[0].x);
      EXPECT_EQ(one.y, want[0].y);
    }
  // A sweep of ordinary points, where any change in the order of the arithmetic shows in the
  // rounding of some of them.
  uint32_t seed = 7;
  auto next = [&](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    // The top 24 bits over 2 to the 24th give a fraction from 0 up to but not including 1, which a
    // float holds exactly.
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  // Counted, so that a broken projection gives one failure and not thousands.
  int32_t mismatches = 0;
  for (int32_t i = 0; i < 100000; ++i) {
    // Drawn first because it bounds the x and z values drawn after it.
    const float depth = next(2, 40000);
    const Vector3 pair[2] = {{next(-depth, depth), depth, next(-depth, depth)}, {next(-depth, depth), depth, 0}};
    ProjectedVertex got[2], want[2];
    base_object_detail::ProjectAtDepth(perspective, 2, pair, got);
    perspective.ProjectPoints(2, pair, want);
    for (int k = 0; k < 2; ++k) mismatches += got[k].x != want[k].x || got[k].y != want[k].y;
  }
  EXPECT_EQ(mismatches, 0);
  // Points of different depths are each projected at their own.
  const Vector3 apart[2] = {{10, 100, 5}, {10, 200, 5}};
  ProjectedVertex got[2], want;
  base_object_detail::ProjectAtDepth(perspective, 2, apart, got);
  perspective.ProjectPoint(apart[1], want);
  EXPECT_EQ(got[1].x, want.x);
  EXPECT_EQ(got[1].y, want.y);
  // The cameras are locals, so no current-camera pointer may be left to them.
  SetCurrentCamera(nullptr);
}

TEST_F(ObjectTest, ResetOfALoadedObjectKeepsItsItems) {
  PutShapes(0x12, 3, 4, 40);
  Shed shed;
  shed.LoadShapes(0);
  shed.QueueForDraw();
  shed.SetPosition({1, 2, 3});
  shed.Reset();
  EXPECT_TRUE(shed.Loaded());
  EXPECT_EQ(TDBaseObject::DrawQueueLength(), 0);
  EXPECT_FLOAT_EQ(shed.position.y, 0);
  ASSERT_NE(shed.items, nullptr);
}

TEST_F(ObjectTest, TheSharedPoolRefusesAClassLargerThanItsElement) {
  struct Huge : TDBaseObject {
    Huge() : TDBaseObject(1, 1 << 24) {}
    // As large as a pool element by itself, so with the base class's members the object must
    // exceed it.
    char bulk[kSharedPoolElementSize] = {};
  };
  // The new expression itself must yield null, with no object built and so nothing to delete.
  EXPECT_EQ(new Huge, nullptr);
  // An object that fits is still given, so the refusal came from the size and not from a full
  // pool.
  TDBaseObject* fits = new TDBaseObject(1, 1 << 24);
  ASSERT_NE(fits, nullptr);
  delete fits;
}

}  // namespace
