#include "render3d/shapes/part.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "services/class_item.h"
#include "services/little_endian.h"
#include "services/state_reset.h"
#include "services/stream_io.h"
#include "render3d/math/camera.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/mesh.h"
#include "render3d/shapes/render_context.h"
#include "render3d/shapes/shape.h"
#include "render3d/shapes/shape_classes.h"
#include "render3d/shapes/shape_instance.h"
#include "render3d/shapes/switch_parts.h"
#include "render3d/shapes/tests/spy_surface.h"

namespace {

class PartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    RegisterShapeClasses();
  }
  void TearDown() override {
    SetCurrentCamera(nullptr);
    ResetProgramStateForTest();
  }
};

// A leaf that counts its renders.
class Leaf : public QVPartBase {
 public:
  Leaf(int32_t id, Vector3 centre, float radius) {
    fIDnumber = id;
    fCenter = centre;
    fRadius = radius;
  }
  void Render(int32_t clip) override { renders.push_back(clip); }
  std::vector<int32_t> renders;
};

Transform3 Moved(Vector3 t) {
  Transform3 x;
  x.translation = t;
  return x;
}

TEST_F(PartTest, BoundsOfAPartAreItsCentreAndAListsHoldItsOwnCentre) {
  QVPartList list;
  list.fCenter = {-10, 0, 0};
  list.Add(new Leaf(1, {1, 2, 3}, 1));
  list.Add(new Leaf(2, {4, -5, 6}, 1));
  list.Add(nullptr);  // an unreadable child
  list.ComputeBounds();
  const Leaf& leaf = *static_cast<Leaf*>(list.parts[0]);
  EXPECT_EQ(leaf.boundsMin.x, 1);
  EXPECT_EQ(leaf.boundsMax.z, 3);
  EXPECT_EQ(list.boundsMin.x, -10);
  EXPECT_EQ(list.boundsMin.y, -5);
  EXPECT_EQ(list.boundsMax.x, 4);
  EXPECT_EQ(list.boundsMax.y, 2);
  EXPECT_EQ(list.boundsMax.z, 6);
}

TEST_F(PartTest, FindingPartsBySearchAndBySlot) {
  QVPartList outer;
  outer.fIDnumber = 7;
  auto* inner = new QVPartList;
  inner->fIDnumber = 3;
  inner->Add(new Leaf(7, {}, 1));
  inner->Add(new Leaf(9, {}, 1));
  outer.Add(nullptr);
  outer.Add(inner);
  EXPECT_EQ(outer.FindPart(7), &outer);  // its own id, before the children
  EXPECT_EQ(outer.FindPart(9), inner->parts[1]);
  EXPECT_EQ(outer.FindPart(4), nullptr);
  EXPECT_EQ(outer.FindPartSlot(7), &inner->parts[0]);  // never the list itself
  EXPECT_EQ(outer.FindPartSlot(3), &outer.parts[1]);
  EXPECT_EQ(outer.FindPartSlot(5), nullptr);
}

TEST_F(PartTest, CollectGathersLeavesAndStopsWhenTheRoomIsFull) {
  QVPartList list;
  for (int i = 0; i < 120; ++i) list.Add(new Leaf(i, {}, 1));
  CollectList found;
  EXPECT_EQ(list.Collect(found), kCollectRoom);
  EXPECT_EQ(found.count, kCollectRoom);
  EXPECT_EQ(found.parts[99], list.parts[99]);
}

TEST_F(PartTest, SphereTestsCountTouchingAsAHit) {
  Leaf part(1, {0, 0, 0}, 2);
  struct Case {
    Vector3 centre;
    float radius;
    Vector3 moved;  // carries the sphere into the part's frame
    bool hit;
  } cases[] = {
      {{5, 0, 0}, 3, {}, true},  // exactly the summed radii
      {{5.001f, 0, 0}, 3, {}, false},
      {{0, 0, 0}, 2.9f, {3, 4, 0}, false},  // 5 away after the move
      {{0, 0, 0}, 3, {3, 4, 0}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(part.SphereTest(Moved(c.moved), Sphere{c.centre, c.radius}), c.hit) << c.radius;
}

// A part whose box is the cube -1..1.
Leaf Cube() {
  Leaf cube(1, {0, 0, 0}, 2);
  cube.boundsMin = {-1, -1, -1};
  cube.boundsMax = {1, 1, 1};
  return cube;
}

TEST_F(PartTest, SegmentsAgainstTheBox) {
  const Leaf cube = Cube();
  struct Case {
    Segment s;
    bool hit;
  } cases[] = {
      {{{-5, 0, 0}, {5, 0, 0}}, true},         // straight through
      {{{0, 0, 0}, {9, 9, 9}}, true},          // starts inside
      {{{2, -5, 0}, {2, 5, 0}}, false},        // wholly beyond one face
      {{{-5, 1, 0}, {5, 1, 0}}, true},         // along a face: boundaries are inside
      {{{-5, 0, 1.5f}, {5, 0, 1.5f}}, false},  // above the top
      {{{-4, -1.5f, 0}, {1, 3.5f, 0}}, false},  // passes the corner outside
      {{{-2, -2.5f, 0}, {2.5f, 2, 0}}, true},  // clips the corner through y = -1
  };
  for (const Case& c : cases)
    EXPECT_EQ(cube.SegmentHitsBox(Transform3{}, c.s), c.hit) << c.s.start.x << "," << c.s.start.y;
  EXPECT_TRUE(cube.SegmentHitsBox(Moved({0, 10, 0}), Segment{{-5, -10, 0}, {5, -10, 0}}));
}

// The vector form of the segment test must answer as the axis-by-axis form does, ties on the
// faces, turned inputs, flat or inside-out boxes and NaN ends included.
TEST_F(PartTest, SegmentTestsAgreeWithTheAxisByAxisForm) {
  uint32_t seed = 1917;
  auto next = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  // Whole numbers in a small range meet the box's planes exactly now and then.
  auto grid = [&next](float lo, float hi) { return std::floor(next(lo, hi)); };
  Transform3 turned;
  TransformFromEuler(Vector3{0.3f, -0.2f, 0.7f}, turned);
  turned.translation = {2.5f, -1.5f, 4.0f};
  const Transform3 poses[] = {Transform3{}, Moved({1, -2, 0.5f}), turned};
  const Box boxes[] = {{{-1, -1, -1}, {1, 1, 1}}, {{0, 0, 0}, {0, 0, 0}}, {{-2, 0, -1}, {3, 0, 4}}, {{1, 1, 1}, {-1, -1, -1}}};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  int hits = 0, misses = 0;
  for (const Box& box : boxes) {
    Leaf part(1, {0, 0, 0}, 1);
    part.boundsMin = box.minimum;
    part.boundsMax = box.maximum;
    for (const Transform3& pose : poses)
      for (int i = 0; i < 4000; ++i) {
        Segment s;
        if (i % 2) {
          s = {{grid(-4, 5), grid(-4, 5), grid(-4, 5)}, {grid(-4, 5), grid(-4, 5), grid(-4, 5)}};
        } else {
          s = {{next(-6, 6), next(-6, 6), next(-6, 6)}, {next(-6, 6), next(-6, 6), next(-6, 6)}};
        }
        if (i % 97 == 0) s.end.y = nan;
        if (i % 89 == 0) s.start.z = nan;
        const bool expected = PortableSegmentHitsBox(part, pose, s);
        ASSERT_EQ(part.SegmentHitsBox(pose, s), expected)
            << i << ": " << s.start.x << "," << s.start.y << "," << s.start.z << " - " << s.end.x << "," << s.end.y << ","
            << s.end.z;
        ++(expected ? hits : misses);
      }
  }
  // Both answers met often enough for the comparison to mean something.
  EXPECT_GT(hits, 1000);
  EXPECT_GT(misses, 1000);
}

// A batch answers every pair as the one-pair test does: runs of every length (the last pairs
// short of four), open pairs met in every lane, boxes flat or inside out, NaN ends, both builds.
TEST_F(PartTest, SegmentBatchesAnswerAsEachPair) {
  uint32_t seed = 1918;
  auto next = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr int kPairs = 1603;
  std::vector<std::unique_ptr<Leaf>> leaves;
  std::vector<const QVPartBase*> parts;
  std::vector<Segment> segments;
  for (int i = 0; i < kPairs; ++i) {
    auto leaf = std::make_unique<Leaf>(i, Vector3{}, 1);
    const Vector3 c{std::floor(next(-4, 4)), std::floor(next(-4, 4)), std::floor(next(-4, 4))};
    const Vector3 h{std::floor(next(0, 4)), std::floor(next(0, 4)), std::floor(next(0, 4))};
    leaf->boundsMin = c - h;
    leaf->boundsMax = c + h;
    if (i % 13 == 0) std::swap(leaf->boundsMin, leaf->boundsMax);
    Segment s{{std::floor(next(-8, 8)), std::floor(next(-8, 8)), std::floor(next(-8, 8))},
              {next(-8, 8), next(-8, 8), next(-8, 8)}};
    if (i % 53 == 0) s.end.x = nan;
    if (i % 59 == 0) s.start.y = nan;
    segments.push_back(s);
    parts.push_back(leaf.get());
    leaves.push_back(std::move(leaf));
  }
  Transform3 turned;
  TransformFromEuler(Vector3{-0.4f, 0.9f, 0.2f}, turned);
  turned.translation = {0.5f, 1.0f, -2.0f};
  const Transform3 poses[] = {Transform3{}, Moved({1, -1, 0}), turned};
  // Open: neither end inside nor both beyond one plane, so the face cuts decide.
  int hits = 0, misses = 0, open = 0;
  for (bool avx : {false, true}) {
    AllowAvxSegmentsForTest(avx);
    for (const Transform3& pose : poses) {
      std::vector<char> expected(kPairs);
      int32_t expectedHits = 0;
      for (int i = 0; i < kPairs; ++i) {
        expected[i] = PortableSegmentHitsBox(*parts[i], pose, segments[i]);
        expectedHits += expected[i];
        ++(expected[i] ? hits : misses);
        Vector3 a, b;
        TransformPoint(segments[i].start, pose, a);
        TransformPoint(segments[i].end, pose, b);
        const int32_t ca = parts[i]->Outcode(a), cb = parts[i]->Outcode(b);
        open += ca != 0 && cb != 0 && (ca & cb) == 0;
      }
      std::unique_ptr<bool[]> got(new bool[kPairs]);
      ASSERT_EQ(SegmentsHitBoxes(pose, parts.data(), segments.data(), kPairs, got.get()), expectedHits);
      for (int i = 0; i < kPairs; ++i) ASSERT_EQ(got[i], expected[i] != 0) << "pair " << i << (avx ? " avx" : "");
      EXPECT_EQ(SegmentsHitBoxes(pose, parts.data(), segments.data(), kPairs, nullptr), expectedHits);
      // Short batches from every offset: each answer still its own pair's.
      for (int32_t count = 0; count <= 9; ++count)
        for (int32_t from = 0; from < 4; ++from) {
          bool few[9] = {};
          int32_t want = 0;
          for (int32_t k = 0; k < count; ++k) want += expected[from + k];
          ASSERT_EQ(SegmentsHitBoxes(pose, parts.data() + from, segments.data() + from, count, few), want);
          for (int32_t k = 0; k < count; ++k) ASSERT_EQ(few[k], expected[from + k] != 0) << from << "+" << k;
        }
    }
  }
  EXPECT_GT(hits, 1000);
  EXPECT_GT(misses, 1000);
  EXPECT_GT(open, 1000);
}

TEST_F(PartTest, SegmentHitPointsComeBackInTheSegmentsFrame) {
  const Leaf cube = Cube();
  Segment out;
  ASSERT_TRUE(SegmentBoxHitPoints(cube, Moved({0, 10, 0}), Segment{{-5, -10, 0}, {5, -10, 0}}, &out));
  EXPECT_FLOAT_EQ(out.start.x, -1);
  EXPECT_FLOAT_EQ(out.start.y, -10);
  EXPECT_FLOAT_EQ(out.end.x, 1);
  ASSERT_TRUE(SegmentBoxHitPoints(cube, Transform3{}, Segment{{0, 0, 0}, {0, 0, 4}}, &out));
  EXPECT_FLOAT_EQ(out.start.z, 0);  // the start is inside: its own point
  EXPECT_FLOAT_EQ(out.end.z, 1);
  EXPECT_FALSE(SegmentBoxHitPoints(cube, Transform3{}, Segment{{2, -5, 0}, {2, 5, 0}}, &out));
}

TEST_F(PartTest, BoxesMeetByACornerInsideOrByAnEdgeThroughAFace) {
  const Leaf cube = Cube();
  struct Case {
    Box box;
    Vector3 moved;
    bool hit;
  } cases[] = {
      {{{0.5f, 0.5f, 0.5f}, {3, 3, 3}}, {}, true},   // a corner inside
      {{{-3, -0.5f, -0.5f}, {3, 0.5f, 0.5f}}, {}, true},  // a bar through the cube, no corner inside
      {{{2, 2, 2}, {3, 3, 3}}, {}, false},
      {{{-3, -3, 1.5f}, {3, 3, 2}}, {}, false},     // a slab above
      {{{0, 0, 0}, {1, 1, 1}}, {5, 0, 0}, false},   // moved away
      {{{0, 0, 0}, {1, 1, 1}}, {-0.5f, 0, 0}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(cube.BoxTest(Moved(c.moved), c.box), c.hit) << c.box.minimum.x;
  // HitTest: the sphere first, then the box.
  Leaf other(2, {2.5f, 0, 0}, 1);
  other.boundsMin = {2, -0.5f, -0.5f};
  other.boundsMax = {3, 0.5f, 0.5f};
  EXPECT_FALSE(cube.HitTest(Transform3{}, other));  // the spheres overlap, the boxes do not
  EXPECT_TRUE(cube.HitTest(Moved({-1.5f, 0, 0}), other));
}

std::vector<uint8_t> Store(ClassItem& item, int32_t version) {
  std::vector<uint8_t> bytes(static_cast<size_t>(item.GetChunkSize()) + 64);
  MemRWStream m(static_cast<int32_t>(bytes.size()), bytes.data());
  StoreClassItem(&item, m, &version);
  bytes.resize(static_cast<size_t>(m.GetPosition()));
  return bytes;
}

std::unique_ptr<ClassItem> Load(std::vector<uint8_t> bytes, int32_t version) {
  MemRWStream m(static_cast<int32_t>(bytes.size()), bytes.data());
  return std::unique_ptr<ClassItem>(LoadClassItem(m, &version));
}

// Lists of every length up to past the slots a list keeps in itself, made by Add and read back:
// each child keeps its index, and the slots are given back the way they were taken.
TEST_F(PartTest, ListsOfAnyLengthKeepTheirChildrenInOrder) {
  for (int32_t n = 0; n <= 9; ++n) {
    QVPartList list;
    for (int32_t i = 0; i < n; ++i) {
      auto* child = new QVNullPart;
      child->fIDnumber = 100 + i;
      list.Add(child);
    }
    ASSERT_EQ(list.fnParts, n);
    for (int32_t i = 0; i < n; ++i) ASSERT_EQ(list.parts[i]->fIDnumber, 100 + i) << n;
    const std::vector<uint8_t> bytes = Store(list, 1);
    std::unique_ptr<ClassItem> item = Load(bytes, 1);
    auto* back = dynamic_cast<QVPartList*>(item.get());
    ASSERT_NE(back, nullptr) << n;
    ASSERT_EQ(back->fnParts, n);
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(back->parts[i]->fIDnumber, 100 + i) << n;
    back->Add(new QVNullPart);  // a loaded list grows too
    EXPECT_EQ(back->parts[n]->fIDnumber, 0);
    EXPECT_EQ(Store(*back, 1).size(), bytes.size() + 32);
  }
}

TEST_F(PartTest, VersionZeroStoresWholeNumbersTruncatedTowardZero) {
  QVPartList list;
  list.fTransform = 4;
  list.fIDnumber = 12;
  list.fRadius = 2.6f;
  list.fCenter = {-2.6f, 7.9f, -0.5f};
  const std::vector<uint8_t> v0 = Store(list, 0);
  const std::vector<uint8_t> expected = {
      0x3C, 0, 0x14, 0, 28, 0, 0, 0,  // 20:60, 24 + 4 bytes
      4, 0, 0, 0, 12, 0, 0, 0, 2, 0, 0, 0,  // transform, id, radius 2
      0xFE, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 0, 0, 0, 0,  // centre -2, 7, 0
      0, 0, 0, 0,  // no children
  };
  EXPECT_EQ(v0, expected);
  std::unique_ptr<ClassItem> back = Load(v0, 0);
  ASSERT_NE(back, nullptr);
  auto* b = static_cast<QVPartList*>(back.get());
  EXPECT_EQ(b->fRadius, 2.0f);
  EXPECT_EQ(b->fCenter.x, -2.0f);
  // Version 1 keeps the floats.
  std::unique_ptr<ClassItem> v1 = Load(Store(list, 1), 1);
  ASSERT_NE(v1, nullptr);
  EXPECT_EQ(static_cast<QVPartList*>(v1.get())->fRadius, 2.6f);
  EXPECT_EQ(static_cast<QVPartList*>(v1.get())->fCenter.y, 7.9f);
}

TEST_F(PartTest, ChildrenRoundTripAndUnreadableOnesStayNullEntries) {
  QVPartList outer;
  auto* inner = new QVPartList;
  inner->fIDnumber = 5;
  outer.Add(inner);
  outer.Add(new QVPartList);
  std::vector<uint8_t> bytes = Store(outer, 1);
  EXPECT_EQ(outer.GetStoredSize(), 28 + 2 * 36);
  // The second child made an obsolete class: skipped whole, a null entry in its place.
  bytes[8 + 28 + 36] = 0x05;
  std::unique_ptr<ClassItem> back = Load(bytes, 1);
  ASSERT_NE(back, nullptr);
  auto* list = static_cast<QVPartList*>(back.get());
  ASSERT_EQ(list->fnParts, 2);
  ASSERT_NE(list->parts[0], nullptr);
  EXPECT_EQ(list->parts[0]->fIDnumber, 5);
  EXPECT_EQ(list->parts[1], nullptr);
  list->ComputeBounds();
  CollectList found;
  EXPECT_EQ(list->Collect(found), 0);
  // Written again, the null entry holds its place as a null part (BSP nodes and cells name
  // children by index).
  EXPECT_EQ(list->GetStoredSize(), 28 + 36 + 32);
  const std::vector<uint8_t> again = Store(*list, 1);
  EXPECT_EQ(again[8 + 24], 2);
  EXPECT_EQ(again[8 + 28 + 36], 120);
}

TEST_F(PartTest, ChildrenOfEveryPartClassComeBackAsPartsAndOtherObjectsAsNullEntries) {
  // A list's chunk built child by child, a material and a material list among the parts.
  QVMaterial material;
  QVMaterialList materials;
  QVBitmapFramePart sprite;
  sprite.fIDnumber = 4;
  QVDetailPart detail;
  detail.fIDnumber = 6;
  QVNullPart null;
  null.fIDnumber = 7;
  QVPartList inner;
  inner.fIDnumber = 8;
  // Both others load on their own as objects.
  ASSERT_NE(Load(Store(material, 1), 1), nullptr);
  ASSERT_NE(Load(Store(materials, 1), 1), nullptr);
  ClassItem* const children[] = {&material, &sprite, &materials, &detail, &null, &inner, &material};
  std::vector<uint8_t> body(24, 0);
  body[0] = body[1] = body[2] = body[3] = 0xFF;  // no part transform
  AppendLe32(body, 7);
  for (ClassItem* child : children) {
    const std::vector<uint8_t> chunk = Store(*child, 1);
    body.insert(body.end(), chunk.begin(), chunk.end());
  }
  std::vector<uint8_t> bytes;
  AppendLe32(bytes, kPartListTag);
  AppendLe32(bytes, static_cast<uint32_t>(body.size()));
  bytes.insert(bytes.end(), body.begin(), body.end());
  std::unique_ptr<ClassItem> back = Load(bytes, 1);
  ASSERT_NE(back, nullptr);
  auto* list = static_cast<QVPartList*>(back.get());
  ASSERT_EQ(list->fnParts, 7);
  const uint32_t tags[] = {0, kBitmapFramePartTag, 0, kDetailPartTag, kNullPartTag, kPartListTag, 0};
  const int32_t ids[] = {0, 4, 0, 6, 7, 8, 0};
  for (int32_t i = 0; i < 7; ++i) {
    if (!tags[i]) {
      EXPECT_EQ(list->parts[i], nullptr) << i;
      continue;
    }
    ASSERT_NE(list->parts[i], nullptr) << i;
    EXPECT_EQ(list->parts[i]->GetClassTag(), tags[i]) << i;
    EXPECT_EQ(list->parts[i]->fIDnumber, ids[i]) << i;
    EXPECT_EQ(list->FindPart(ids[i]), list->parts[i]) << i;
  }
}

TEST_F(PartTest, DamagedListsAreRefused) {
  QVPartList list;
  list.Add(new QVPartList);
  const std::vector<uint8_t> good = Store(list, 1);
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  } cases[] = {
      {"a part transform past the level cache", 8, 50},
      {"a part transform below -1", 8, 0xFE},
      {"a negative child count", 8 + 27, 0x80},
      {"more children than the chunk holds", 8 + 24, 9},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    bad[c.offset] = c.value;
    if (c.offset == 8) std::fill(bad.begin() + 9, bad.begin() + 12, c.value == 0xFE ? 0xFF : 0);
    EXPECT_EQ(Load(bad, 1), nullptr) << c.what;
  }
  std::vector<uint8_t> at49 = good;
  at49[8] = 49;
  std::fill(at49.begin() + 9, at49.begin() + 12, 0);
  EXPECT_NE(Load(at49, 1), nullptr);
}

// Runs the work in a child process: whether it held, and the child's peak resident memory in
// MB (a fork shares the parent's pages, so a child doing nothing gives the baseline).
template <class Work>
std::pair<bool, long> InChild(Work work) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return {false, 0};
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0, usage.ru_maxrss / 1024};
}

// An outermost chunk's size is only what its header claims. A count that such a size would
// allow but the bytes behind it do not hold is refused as ever, without first making room
// for every entry it promises (1.6 GB here, before the read that fails).
TEST_F(PartTest, CountsTheBytesDoNotHoldAreRefusedWithoutTheirMemory) {
  QVPartList list;
  list.Add(new QVNullPart);
  QVShape shape;
  QVCellAnimPart cell;
  QVMesh mesh;
  mesh.texCoords.push_back({0.5f, 0.5f});
  QVAnimMesh anim;
  AnimKeyframe frame;
  ASSERT_TRUE(anim.SetKeyframes(&frame, 1, 0));
  anim.texCoords.push_back({0.5f, 0.5f});
  struct Case {
    const char* what;
    ClassItem* item;
    size_t countAt;
    int32_t stored;
    int32_t claimed;
  } cases[] = {
      {"children of a list", &list, 8 + 24, 1, 200000000},
      {"sequences of a shape", &shape, 8 + 4 + 28, 0, 400000000},
      {"cells", &cell, 8 + 28 + 4, 0, 400000000},
      {"texture coordinates of a mesh", &mesh, 8 + 4 + 24 + 4, 1, 200000000},
      {"frames of an animated mesh", &anim, 8 + 4 + 24 + 8, 1, 50000000},
      {"texture coordinates of an animated mesh", &anim, 8 + 4 + 24 + 12, 1, 200000000},
  };
  const long baseline = InChild([] { return true; }).second;
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Store(*c.item, 1);
    ASSERT_NE(Load(bytes, 1), nullptr) << c.what;
    ASSERT_EQ(LoadLeI32(&bytes[c.countAt]), c.stored) << c.what;
    StoreLe32(&bytes[4], 0x7FFFFF00u);
    StoreLe32(&bytes[c.countAt], static_cast<uint32_t>(c.claimed));
    bytes.resize(c.countAt + 4 + 16);
    const auto [refused, peak] = InChild([&] { return Load(bytes, 1) == nullptr; });
    EXPECT_TRUE(refused) << c.what;
    EXPECT_LT(peak - baseline, 256) << c.what;
  }
}

TEST_F(PartTest, DumpPrintsTheFieldsAndEachChildOneLevelIn) {
  QVPartList list;
  list.fIDnumber = 3;
  list.fRadius = 1.5f;
  list.Add(new QVPartList);
  testing::internal::CaptureStdout();
  list.Dump(2, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " Class type: 20:60 \"QVPartList\"\n"
            " fTransform: -1\n"
            " fIDnumber: 3\n"
            " fRadius: 1.500000\n"
            " fCenter: (0.000000,0.000000,0.000000)\n"
            " fnParts: 1\n"
            "  Class type: 20:60 \"QVPartList\"\n"
            "  fTransform: -1\n"
            "  fIDnumber: 0\n"
            "  fRadius: 0.000000\n"
            "  fCenter: (0.000000,0.000000,0.000000)\n"
            "  fnParts: 0\n");
}

class PartTransformTest : public PartTest {
 protected:
  QVPerspectiveCamera camera{ViewportRect{0, 0, 639, 479}, WindowRect{-1, 0.75f, 1, -0.75f}, 1, 1, 0};
};

TEST_F(PartTransformTest, LevelsComposeWithTheBaseAndAreCachedOnce) {
  camera.Update();
  const Transform3 shape = Moved({100, 0, 0});
  camera.SetObjectTransform(shape);
  const Transform3 table[2] = {Moved({0, 5, 0}), Moved({0, 0, 7})};
  BeginPartTransforms(table, 2);
  Leaf inShape(1, {}, 1), first(2, {}, 1), second(3, {}, 1), pastTable(4, {}, 1);
  first.fTransform = 0;
  second.fTransform = 1;
  pastTable.fTransform = 2;

  camera.objectToWorld.translation.z = -99;  // a marker: untouched while level 0 stays current
  LoadPartTransform(inShape);
  EXPECT_EQ(camera.objectToWorld.translation.z, -99);
  EXPECT_EQ(CurrentPartTransformLevel(), 0);

  LoadPartTransform(first);
  EXPECT_EQ(CurrentPartTransformLevel(), 1);
  EXPECT_FLOAT_EQ(camera.objectToWorld.translation.x, 100);
  EXPECT_FLOAT_EQ(camera.objectToWorld.translation.y, 5);
  LoadPartTransform(second);
  EXPECT_FLOAT_EQ(camera.objectToWorld.translation.z, 7);
  EXPECT_FLOAT_EQ(camera.objectToWorld.translation.y, 0);
  // Back to level 1 from its cache, and to level 0 as it was when the table came.
  camera.objectTransformSet = 0;
  LoadPartTransform(first);
  EXPECT_FLOAT_EQ(camera.objectToWorld.translation.y, 5);
  EXPECT_EQ(camera.objectTransformSet, 1);
  LoadPartTransform(inShape);
  EXPECT_FLOAT_EQ(camera.objectToWorld.translation.x, 100);
  EXPECT_FLOAT_EQ(camera.objectToWorld.translation.y, 0);
  // A transform the table does not have leaves the camera where it is.
  LoadPartTransform(pastTable);
  EXPECT_EQ(CurrentPartTransformLevel(), 0);
  EndPartTransforms();
}

TEST_F(PartTransformTest, BoundsAreDrawnAsTwelveEdgesWhenTheSphereIsInside) {
  camera.Update();
  camera.SetObjectTransform(Moved({0, 50, 0}));  // the part 50 ahead
  BeginPartTransforms(nullptr, 0);
  spy::SpySurface surface;
  RenderContext rc(&surface);
  rc.Activate();
  Leaf part = Cube();
  ASSERT_EQ(camera.SphereVisibility(part.fCenter, part.fRadius), kClipInside);
  part.RenderBounds(kClipUntested);
  EXPECT_EQ(surface.lines.size(), 12u);
  for (const spy::Line& l : surface.lines) EXPECT_EQ(l.colour, 0);
  surface.lines.clear();
  camera.SetObjectTransform(Moved({0, -50, 0}));  // behind the camera
  part.RenderBounds(kClipUntested);
  EXPECT_TRUE(surface.lines.empty());
  rc.Deactivate();
}

}  // namespace
