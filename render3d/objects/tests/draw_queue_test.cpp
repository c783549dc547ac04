// The frame's batch pass against PrepareDraw called on each queued object: two copies of one
// scene of every kind, one prepared each way, must end in the same state, answer the same
// objects in the same order and print the same detail lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/trace.h"
#include "render3d/objects/base_object.h"
#include "render3d/objects/ground_objects.h"
#include "render3d/objects/tests/object_fixture.h"

namespace {

using objtest::MakeShape;
using objtest::ObjectTest;
using objtest::PutShape;
using objtest::Tab;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A kind the pass knows nothing of: it takes the object's own (virtual) steps.
class Plain final : public TDBaseObject {
 public:
  Plain() : TDBaseObject(3, 0x15u << 24 | 1u << 16) {}
};

struct Placed {
  int32_t kind;  // 0 shed, 1 soldier, 2 smoke, 3 bullet, 4 big bullet, 5 plain, 6 shed without culling
  Vector3 at;
  float yaw;
};

// Near, far, beside, behind, on the near distance, far off to the side (past the short rounding),
// without a number, and spread over the ranges of every kind.
std::vector<Placed> Layout() {
  std::vector<Placed> out;
  const Vector3 spots[] = {{0, 300, 0},      {40, 900, 10},    {-300, 1500, 0},  {2000, 4000, 50},
                           {-3000, 7000, 0}, {0, 11000, 200},  {9000, 20000, 0}, {0, 39000, 0},
                           {0, 60000, 0},    {0, -500, 0},     {0, 0.5f, 0},     {0, 1, 0},
                           {5000, 100, 0},   {1e9f, 5000, 0},  {0, 3e9f, 0},     {kNaN, 2000, 0},
                           {0, 2000, kNaN},  {-150, 5999, -20}, {150, 6001, 20}, {20000, 30000, -100}};
  int32_t i = 0;
  for (const Vector3& at : spots)
    for (int32_t kind = 0; kind < 7; ++kind) out.push_back({kind, at, 0.7f * static_cast<float>(i++)});
  return out;
}

TDBaseObject* Make(int32_t kind) {
  switch (kind) {
    case 0: return new TDArtifactObject(0x12, 3, 0);
    case 1: return new TDInfantryObject(0);
    case 2: return new TDCycleObject(1, 0x0c, 0, 0);
    case 3: return new TDProjectileObject(1, 1, 15);
    case 4: return new TDProjectileObject(1, 3, 15);
    case 5: return new Plain;
    default: return new TDArtifactObject(0x12, 3, 1);
  }
}

struct Scene {
  std::vector<std::unique_ptr<TDBaseObject>> objects;
  explicit Scene(const std::vector<Placed>& layout) {
    for (const Placed& p : layout) {
      TDBaseObject* o = Make(p.kind);
      o->LoadShapes(0);
      if (p.kind == 6) o->SetFlags(kObjNoCulling);
      o->SetPosition(p.at);
      o->angles = {0, 0, p.yaw};
      objects.emplace_back(o);
    }
  }
  void Queue() {
    for (auto& o : objects) o->QueueForDraw();
  }
};

// Everything PrepareDraw may leave in the object and its items, bit for bit.
void ExpectSameState(const TDBaseObject& a, const TDBaseObject& b, size_t index) {
  SCOPED_TRACE("object " + std::to_string(index));
  EXPECT_EQ(std::memcmp(&a.cameraPos, &b.cameraPos, sizeof a.cameraPos), 0);
  EXPECT_EQ(a.level, b.level);
  EXPECT_EQ(a.flags, b.flags);
  ASSERT_EQ(a.count, b.count);
  for (int32_t L = 0; L < a.count; ++L) {
    const TDShapeItem* x = a.items[L];
    const TDShapeItem* y = b.items[L];
    ASSERT_EQ(x == nullptr, y == nullptr);
    if (!x) continue;
    EXPECT_EQ(std::memcmp(&x->cameraPos, &y->cameraPos, sizeof x->cameraPos), 0) << L;
    EXPECT_EQ(std::memcmp(&x->worldPos, &y->worldPos, sizeof x->worldPos), 0) << L;
    EXPECT_EQ(std::memcmp(&x->angles, &y->angles, sizeof x->angles), 0) << L;
    EXPECT_EQ(x->flags, y->flags) << L;
    EXPECT_EQ(x->rect.left, y->rect.left) << L;
    EXPECT_EQ(x->rect.top, y->rect.top) << L;
    EXPECT_EQ(x->rect.right, y->rect.right) << L;
    EXPECT_EQ(x->rect.bottom, y->rect.bottom) << L;
    EXPECT_EQ(x->currentFrames, y->currentFrames) << L;
  }
}

// What the detail trace printed while `run` ran.
template <class Run>
std::string Traced(Run run) {
  std::FILE* out = std::tmpfile();
  platform::SetTraceStream(out);
  platform::SetTraceTopics("detail");
  run();
  platform::SetTraceTopics("");
  platform::SetTraceStream(nullptr);
  std::string text;
  std::rewind(out);
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, out)) text += buffer;
  std::fclose(out);
  return text;
}

// A rectangle seam far from the plain overlap test: what starts on an even column meets.
bool EvenColumns(const ViewportRect& a, const ViewportRect&, ViewportRect* out) {
  *out = a;
  return (a.left & 1) == 0;
}

class DrawQueueTest : public ObjectTest {
 protected:
  void SetUp() override {
    ObjectTest::SetUp();
    for (int32_t L = 0; L < 4; ++L) PutShape(0x12, 3, L, MakeShape(40.0f - 6 * L, {3}));
    PutShape(4, 0, 0, MakeShape(3, {16}));
    PutShape(4, 0, 1, MakeShape(3, {16}));
    PutShape(0x0c, 0, 0, MakeShape(15, {10}));
    for (int32_t L = 0; L < 2; ++L) PutShape(0x15, 1, L, MakeShape(25));
    // The ranges do not grow from one level to the next everywhere: the first that reaches wins.
    Tab().ranges[{0x12, 3}] = {800, 2000, 1500, 12000, 40000};
    Tab().ranges[{4, 0}] = {800, 2000, 5000, 0, 40000};
    Tab().ranges[{0x0c, 0}] = {1200, 0, 0, 0, 50000};
    Tab().ranges[{0x0b, 1}] = {0, 0, 0, 0, 6000};
    Tab().ranges[{0x15, 1}] = {1000, 4000, 0, 0, 30000};
  }

  // The pose of a frame: position and angles of the eye.
  void Look(const Vector3& at, const Vector3& angles) {
    Transform3 pose;
    TransformFromEuler(angles, pose);
    pose.translation = at;
    InvertTransform(pose);
    camera.worldToCamera = pose;
    camera.Update();
  }
};

TEST_F(DrawQueueTest, TheBatchPassLeavesWhatPreparingEachObjectLeaves) {
  struct Case {
    Vector3 eye, angles;
    int32_t highDetail;
    ViewportRect viewport = {0, 0, 639, 479};
    bool hooked = false;  // the rectangle seam set (EvenColumns)
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}, 1},
      {{0, 0, 0}, {0, 0, 0}, 0},
      {{100, -200, 50}, {0.1f, 0, 0.4f}, 1},
      {{-500, 3000, 20}, {0, 0.2f, 3.1f}, 0},
      {{0, 0, 800}, {-1.5707964f, 0, 0}, 1},  // straight down
      {{0, 0, 0}, {0, 0, 0}, 1, {300, 220, 340, 250}},  // a small window: most dots lie beside it
      {{0, 0, 0}, {0, 0, 0}, 1, {320, 0, 319, 479}},    // an empty one shows nothing
      {{0, 0, 0}, {0, 0, 0}, 1, {300, 220, 340, 250}, true},
      {{100, -200, 50}, {0.1f, 0, 0.4f}, 1, {0, 0, 639, 479}, true},
  };
  const std::vector<Placed> layout = Layout();
  Scene each(layout), batch(layout);
  // Without the trace the pass holds the common kinds' answers until their dots are worked: the
  // same layout, and one where the kind it does not know comes last, so that its window fills.
  std::vector<Placed> grouped = layout;
  std::stable_partition(grouped.begin(), grouped.end(), [](const Placed& p) { return p.kind != 5; });
  Scene quiet(layout), groupedEach(grouped), groupedQuiet(grouped);
  for (const Case& c : cases) {
    SCOPED_TRACE("eye " + std::to_string(c.eye.x) + "," + std::to_string(c.eye.y) + " detail " +
                 std::to_string(c.highDetail));
    Tab().pref9 = c.highDetail;
    Look(c.eye, c.angles);
    // Met after the projection was set from the whole screen.
    camera.viewport = c.viewport;
    object_seams_detail::gSeams.intersectRects = c.hooked ? &EvenColumns : nullptr;
    std::vector<size_t> shownEach, shownBatch;
    std::vector<float> depthEach, depthBatch;
    const std::string linesEach = Traced([&] {
      each.Queue();
      size_t i = 0;
      for (TDBaseObject* o = TDBaseObject::DrawQueueHead(); o; o = o->next, ++i)
        if (o->PrepareDraw()) {
          shownEach.push_back(i);
          depthEach.push_back(o->cameraPos.y);
        }
      TDBaseObject::ClearDrawQueue();
    });
    const std::string linesBatch = Traced([&] {
      batch.Queue();
      std::vector<PreparedObject> out(layout.size());
      const int32_t n = TDBaseObject::PrepareDrawQueue(out.data(), static_cast<int32_t>(out.size()));
      for (int32_t k = 0; k < n; ++k) {
        const TDBaseObject* o = TDBaseObject::QueuedAt(out[static_cast<size_t>(k)].slot);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o, batch.objects[static_cast<size_t>(out[static_cast<size_t>(k)].slot)].get());
        shownBatch.push_back(static_cast<size_t>(out[static_cast<size_t>(k)].slot));
        depthBatch.push_back(out[static_cast<size_t>(k)].depth);
      }
      TDBaseObject::ClearDrawQueue();
    });
    if (c.viewport.left <= c.viewport.right) {
      EXPECT_FALSE(shownEach.empty());
    } else {
      EXPECT_TRUE(shownEach.empty());
    }
    EXPECT_LT(shownEach.size(), layout.size());
    EXPECT_EQ(shownBatch, shownEach);
    ASSERT_EQ(depthBatch.size(), depthEach.size());
    if (!depthEach.empty()) {
      EXPECT_EQ(std::memcmp(depthBatch.data(), depthEach.data(), depthEach.size() * sizeof(float)), 0);
    }
    EXPECT_EQ(linesBatch, linesEach);
    EXPECT_NE(linesEach.find("detail 12030000"), std::string::npos);
    for (size_t i = 0; i < layout.size(); ++i) ExpectSameState(*each.objects[i], *batch.objects[i], i);
    for (auto [reference, untraced] : {std::pair{&each, &quiet}, std::pair{&groupedEach, &groupedQuiet}}) {
      SCOPED_TRACE(reference == &each ? "untraced" : "untraced, grouped");
      std::vector<size_t> shownReference;
      if (reference != &each) {
        reference->Queue();
        size_t i = 0;
        for (TDBaseObject* o = TDBaseObject::DrawQueueHead(); o; o = o->next, ++i)
          if (o->PrepareDraw()) shownReference.push_back(i);
        TDBaseObject::ClearDrawQueue();
      } else {
        shownReference = shownEach;
      }
      untraced->Queue();
      std::vector<PreparedObject> out(layout.size());
      const int32_t n = TDBaseObject::PrepareDrawQueue(out.data(), static_cast<int32_t>(out.size()));
      TDBaseObject::ClearDrawQueue();
      ASSERT_EQ(static_cast<size_t>(n), shownReference.size());
      for (int32_t k = 0; k < n; ++k) {
        const size_t slot = static_cast<size_t>(out[static_cast<size_t>(k)].slot);
        EXPECT_EQ(slot, shownReference[static_cast<size_t>(k)]);
        const float depth = reference->objects[slot]->cameraPos.y;
        EXPECT_EQ(std::memcmp(&out[static_cast<size_t>(k)].depth, &depth, sizeof depth), 0);
      }
      for (size_t i = 0; i < layout.size(); ++i) ExpectSameState(*reference->objects[i], *untraced->objects[i], i);
    }
    for (auto* s : {&each, &batch, &quiet, &groupedEach, &groupedQuiet})
      for (auto& o : s->objects) o->Animate(0.1f);
  }
}

TEST_F(DrawQueueTest, ThePassStopsOnceTheRoomIsFullAndLeavesTheRestAlone) {
  const std::vector<Placed> layout = Layout();
  Scene each(layout), batch(layout);
  Look({0, 0, 0}, {0, 0, 0});
  constexpr int32_t kRoom = 5;
  each.Queue();
  int32_t shown = 0;
  for (TDBaseObject* o = TDBaseObject::DrawQueueHead(); o && shown < kRoom; o = o->next) shown += o->PrepareDraw() != 0;
  TDBaseObject::ClearDrawQueue();
  batch.Queue();
  PreparedObject out[kRoom];
  EXPECT_EQ(TDBaseObject::PrepareDrawQueue(out, kRoom), kRoom);
  TDBaseObject::ClearDrawQueue();
  EXPECT_EQ(shown, kRoom);
  for (size_t i = 0; i < layout.size(); ++i) ExpectSameState(*each.objects[i], *batch.objects[i], i);
}

// A kind the pass does not know that queues more objects while it is prepared: the queue then
// outgrows the room mid-pass.
class Spawner final : public TDBaseObject {
 public:
  explicit Spawner(std::vector<std::unique_ptr<TDBaseObject>>* more)
      : TDBaseObject(3, 0x15u << 24 | 1u << 16), more_(more) {}
  int32_t PrepareDraw() override {
    for (auto& o : *more_) o->QueueForDraw();
    return TDBaseObject::PrepareDraw();
  }

 private:
  std::vector<std::unique_ptr<TDBaseObject>>* more_;
};

// The dots waiting before the spawner are worked, and the pass stops where preparing each
// object in turn stops, in the objects queued mid-pass; the ones after are left alone.
TEST_F(DrawQueueTest, AQueueThatOutgrowsTheRoomMidPassStopsWherePreparingEachStops) {
  struct World {
    std::vector<std::unique_ptr<TDBaseObject>> first, more;
    std::unique_ptr<Spawner> spawner = std::make_unique<Spawner>(&more);
    World() {
      auto bullet = [](float x, float depth) {
        auto* b = new TDProjectileObject(1, 3, 15);
        b->LoadShapes(0);
        b->SetPosition({x, depth, 0});
        return b;
      };
      // Every other one behind the eye.
      for (int32_t i = 0; i < 12; ++i) first.emplace_back(bullet(10.0f * i, i % 2 ? -100.0f : 200.0f + 40.0f * i));
      for (int32_t i = 0; i < 8; ++i) more.emplace_back(bullet(-10.0f * i, 300.0f + 25.0f * i));
      spawner->LoadShapes(0);
      spawner->SetPosition({0, 500, 0});
    }
    void Queue() {
      for (size_t i = 0; i < 6; ++i) first[i]->QueueForDraw();
      spawner->QueueForDraw();
      for (size_t i = 6; i < first.size(); ++i) first[i]->QueueForDraw();
    }
    std::vector<const TDBaseObject*> All() const {
      std::vector<const TDBaseObject*> all;
      for (auto& o : first) all.push_back(o.get());
      all.push_back(spawner.get());
      for (auto& o : more) all.push_back(o.get());
      return all;
    }
  } each, batch;
  Look({0, 0, 0}, {0, 0, 0});
  constexpr int32_t kRoom = 13;  // the queue before the spawner adds to it
  each.Queue();
  std::vector<int32_t> shownEach;
  int32_t i = 0;
  for (TDBaseObject* o = TDBaseObject::DrawQueueHead(); o && static_cast<int32_t>(shownEach.size()) < kRoom;
       o = o->next, ++i)
    if (o->PrepareDraw()) shownEach.push_back(i);
  TDBaseObject::ClearDrawQueue();
  ASSERT_EQ(shownEach.size(), static_cast<size_t>(kRoom));
  // The last one shown was queued by the spawner, and two of those were never reached.
  EXPECT_EQ(shownEach.back(), 13 + 5);
  batch.Queue();
  ASSERT_EQ(TDBaseObject::QueueSlots(), kRoom);
  PreparedObject out[kRoom];
  ASSERT_EQ(TDBaseObject::PrepareDrawQueue(out, kRoom), kRoom);
  TDBaseObject::ClearDrawQueue();
  for (int32_t k = 0; k < kRoom; ++k) EXPECT_EQ(out[k].slot, shownEach[static_cast<size_t>(k)]) << k;
  const auto a = each.All(), b = batch.All();
  for (size_t k = 0; k < a.size(); ++k) ExpectSameState(*a[k], *b[k], k);
}

TEST_F(DrawQueueTest, WithoutACameraNothingIsPreparedAndAnotherCameraPreparesAsItsObjectsDo) {
  const std::vector<Placed> layout = Layout();
  Scene each(layout), batch(layout);
  SetCurrentCamera(nullptr);
  each.Queue();
  for (TDBaseObject* o = TDBaseObject::DrawQueueHead(); o; o = o->next) EXPECT_EQ(o->PrepareDraw(), 0);
  TDBaseObject::ClearDrawQueue();
  batch.Queue();
  std::vector<PreparedObject> out(layout.size());
  EXPECT_EQ(TDBaseObject::PrepareDrawQueue(out.data(), static_cast<int32_t>(out.size())), 0);
  TDBaseObject::ClearDrawQueue();
  for (size_t i = 0; i < layout.size(); ++i) ExpectSameState(*each.objects[i], *batch.objects[i], i);

  QVOrthogonalCamera flat{ViewportRect{0, 0, 639, 479}, WindowRect{-1000, 750, 1000, -750}, 1, 1, 0};
  flat.Update();
  each.Queue();
  int32_t shown = 0;
  for (TDBaseObject* o = TDBaseObject::DrawQueueHead(); o; o = o->next) shown += o->PrepareDraw() != 0;
  TDBaseObject::ClearDrawQueue();
  batch.Queue();
  EXPECT_EQ(TDBaseObject::PrepareDrawQueue(out.data(), static_cast<int32_t>(out.size())), shown);
  TDBaseObject::ClearDrawQueue();
  for (size_t i = 0; i < layout.size(); ++i) ExpectSameState(*each.objects[i], *batch.objects[i], i);
  camera.Update();
}

TEST_F(DrawQueueTest, AnObjectThatLeftTheQueueIsSkipped) {
  Scene scene({{3, {0, 500, 0}, 0}, {3, {0, 600, 0}, 0}, {3, {0, 700, 0}, 0}});
  scene.Queue();
  scene.objects[1]->Unload();
  PreparedObject out[3];
  ASSERT_EQ(TDBaseObject::PrepareDrawQueue(out, 3), 2);
  EXPECT_EQ(out[0].slot, 0);
  EXPECT_EQ(out[1].slot, 2);
  EXPECT_EQ(TDBaseObject::QueuedAt(1), nullptr);
  EXPECT_EQ(TDBaseObject::QueuedAt(-1), nullptr);
  EXPECT_EQ(TDBaseObject::QueuedAt(3), nullptr);
  EXPECT_FLOAT_EQ(out[1].depth, 700.0f);
  TDBaseObject::ClearDrawQueue();
}

// More objects than the queue's first room: it grows mid-frame and the pass, the slots and the
// links still reach every one, the last queued included, and a later frame starts over at slot 0.
TEST_F(DrawQueueTest, AQueueLongerThanItsFirstRoomKeepsEveryObject) {
  constexpr int32_t kMany = 3500;
  std::vector<std::unique_ptr<TDBaseObject>> bullets;
  for (int32_t i = 0; i < kMany; ++i) {
    bullets.emplace_back(new TDProjectileObject(1, 1, 15));
    bullets.back()->LoadShapes(0);
    // Every third one behind the eye, so not all of them show.
    bullets.back()->SetPosition({0, i % 3 == 0 ? -100.0f : 100.0f + static_cast<float>(i), 0});
  }
  for (int32_t frame = 0; frame < 2; ++frame) {
    for (auto& b : bullets) b->QueueForDraw();
    ASSERT_EQ(TDBaseObject::QueueSlots(), kMany);
    EXPECT_EQ(TDBaseObject::DrawQueueLength(), kMany);
    EXPECT_EQ(TDBaseObject::QueuedAt(kMany - 1), bullets.back().get());
    std::vector<PreparedObject> out(kMany);
    const int32_t n = TDBaseObject::PrepareDrawQueue(out.data(), kMany);
    ASSERT_EQ(n, kMany - (kMany + 2) / 3);
    for (int32_t k = 0; k < n; ++k) {
      const int32_t slot = out[static_cast<size_t>(k)].slot;
      ASSERT_NE(slot % 3, 0);
      EXPECT_EQ(out[static_cast<size_t>(k)].depth, 100.0f + static_cast<float>(slot));
    }
    EXPECT_EQ(out[static_cast<size_t>(n - 1)].slot, kMany - 1);
    TDBaseObject::ClearDrawQueue();
    EXPECT_EQ(TDBaseObject::QueueSlots(), 0);
    for (auto& b : bullets) EXPECT_EQ(b->flags & kObjQueued, 0u);
  }
}

// ---- the deepest-first sort ----------------------------------------------------------------

// Frames of depth and slot pairs in the order a pass would give them; each sorted one after the
// other must come out exactly as std::sort leaves it, equal depths and all.
struct SortScene {
  const char* name;
  std::vector<std::vector<PreparedObject>> frames;
};

std::vector<SortScene> SortScenes() {
  uint32_t seed = 1916;
  auto random = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  auto spread = [&](int32_t n, float lo, float hi) {
    std::vector<PreparedObject> f;
    for (int32_t i = 0; i < n; ++i) f.push_back({random(lo, hi), i});
    return f;
  };
  std::vector<SortScene> scenes;
  // The same view again, then drifting a little, then all changed.
  std::vector<PreparedObject> still = spread(900, 1, 40000);
  std::vector<PreparedObject> drift = still;
  for (PreparedObject& p : drift) p.depth += random(-150, 150);
  scenes.push_back({"still, drifting, new", {still, still, drift, spread(900, 1, 40000)}});
  // Deepest first one frame, nearest first the next: past what the start may move.
  std::vector<PreparedObject> rising = still, falling = still;
  std::sort(rising.begin(), rising.end(), [](auto& a, auto& b) { return a.depth < b.depth; });
  std::sort(falling.begin(), falling.end(), [](auto& a, auto& b) { return a.depth > b.depth; });
  scenes.push_back({"turned around", {falling, rising, falling}});
  // Whole units of depth: many equal ones, whose order only std::sort knows (and which changes
  // with the order they come in, though last frame's order is deepest first already).
  std::vector<PreparedObject> ties = spread(700, 0, 20);
  for (PreparedObject& p : ties) p.depth = std::floor(p.depth);
  std::vector<PreparedObject> tiesBackwards(ties.rbegin(), ties.rend());
  scenes.push_back({"ties", {ties, ties, tiesBackwards}});
  std::vector<PreparedObject> zeros = spread(200, -5, 5);
  zeros[17].depth = 0.0f;
  zeros[90].depth = -0.0f;
  std::vector<PreparedObject> nan = spread(200, 1, 900);
  nan[33].depth = std::numeric_limits<float>::quiet_NaN();
  scenes.push_back({"signed zeros, no number", {zeros, zeros, nan, nan}});
  // Objects left and joined: fewer slots, then slots past the first room.
  std::vector<PreparedObject> fewer, beyond = spread(2600, 1, 9000);
  for (size_t i = 0; i < still.size(); i += 3) fewer.push_back(still[i]);
  for (PreparedObject& p : beyond) p.slot = p.slot * 2 + 1;
  scenes.push_back({"queue changes", {still, fewer, still, beyond, beyond}});
  // Slots a pass never gives: twice the same, below 0.
  std::vector<PreparedObject> twice = spread(300, 1, 500), negative = twice;
  twice[10].slot = twice[200].slot;
  negative[5].slot = -4;
  scenes.push_back({"odd slots", {twice, still, negative, still}});
  scenes.push_back({"tiny", {{}, {{3, 0}}, {{1, 0}, {2, 1}}, {{2, 0}, {1, 1}, {2, 2}}, {{5, 7}, {9, 2}, {7, 4}}}});
  return scenes;
}

// The pairs as std::sort leaves them with a key's comparison.
std::vector<PreparedObject> StdSorted(std::vector<PreparedObject> pairs, PreparedOrder::Key key) {
  if (key == PreparedOrder::Key::kDeepestFirst)
    std::sort(pairs.begin(), pairs.end(), [](const PreparedObject& a, const PreparedObject& b) { return a.depth > b.depth; });
  else
    std::sort(pairs.begin(), pairs.end(), [](const PreparedObject& a, const PreparedObject& b) {
      return PreparedOrder::WholeUnits(a.depth) < PreparedOrder::WholeUnits(b.depth);
    });
  return pairs;
}

void ExpectSameOrder(const std::vector<PreparedObject>& ours, const std::vector<PreparedObject>& theirs) {
  ASSERT_EQ(ours.size(), theirs.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    ASSERT_EQ(ours[i].slot, theirs[i].slot) << i;
    ASSERT_EQ(std::memcmp(&ours[i].depth, &theirs[i].depth, sizeof(float)), 0) << i;
  }
}

constexpr PreparedOrder::Key kKeys[] = {PreparedOrder::Key::kDeepestFirst, PreparedOrder::Key::kNearestWholeUnitsFirst};

TEST(PreparedOrderTest, GivesStdSortsOrderFrameAfterFrame) {
  for (PreparedOrder::Key key : kKeys) {
    for (const SortScene& scene : SortScenes()) {
      PreparedOrder order(key);
      for (size_t f = 0; f < scene.frames.size(); ++f) {
        SCOPED_TRACE(std::string(scene.name) + " frame " + std::to_string(f) + " key " +
                     std::to_string(static_cast<int>(key)));
        std::vector<PreparedObject> ours = scene.frames[f];
        order.Sort(ours.data(), static_cast<int32_t>(ours.size()));
        ExpectSameOrder(ours, StdSorted(scene.frames[f], key));
      }
    }
  }
}

// Two callers sorting queues that differ every frame (the world view's and the sky's), one
// after the other: each order remembers its own, and both keep std::sort's answer, ties in
// whole units included.
TEST(PreparedOrderTest, TwoCallersWithTheirOwnQueuesEachKeepStdSortsOrder) {
  uint32_t seed = 1918;
  auto random = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  std::vector<PreparedObject> near, far;
  for (int32_t i = 0; i < 600; ++i) near.push_back({random(1, 300), i});
  for (int32_t i = 0; i < 400; ++i) far.push_back({random(1000, 40000), i * 3});
  for (PreparedOrder::Key key : kKeys) {
    PreparedOrder a(key), b(key);
    for (int32_t f = 0; f < 6; ++f) {
      SCOPED_TRACE("frame " + std::to_string(f) + " key " + std::to_string(static_cast<int>(key)));
      std::vector<PreparedObject> first = near, second = far;
      a.Sort(first.data(), static_cast<int32_t>(first.size()));
      b.Sort(second.data(), static_cast<int32_t>(second.size()));
      ExpectSameOrder(first, StdSorted(near, key));
      ExpectSameOrder(second, StdSorted(far, key));
      // Both views move a little between frames.
      for (PreparedObject& p : near) p.depth += random(-0.5f, 0.5f);
      for (PreparedObject& p : far) p.depth += random(-20, 20);
    }
  }
}

TEST(PreparedOrderTest, WholeUnitsTruncateTowardZeroAndSendTheUncountableFirst) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const struct {
    float depth;
    int64_t units;
  } cases[] = {{0.0f, 0},        {-0.0f, 0},       {0.99f, 0},   {1.0f, 1},          {-1.5f, -1},
               {39999.9f, 39999}, {0x1p62f, INT64_C(1) << 62}, {-0x1p63f, INT64_MIN}, {0x1p63f, INT64_MIN},
               {kInf, INT64_MIN},  {-kInf, INT64_MIN}, {kNaN, INT64_MIN}};
  for (const auto& c : cases) EXPECT_EQ(PreparedOrder::WholeUnits(c.depth), c.units) << c.depth;
}

}  // namespace
