#include "render3d/shapes/switch_parts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "services/class_item.h"
#include "services/state_reset.h"
#include "services/stream_io.h"
#include "render3d/math/camera.h"
#include "render3d/shapes/shape_classes.h"

namespace {

std::vector<int32_t> g_drawn;

// A leaf that logs its id when drawn.
class Probe : public QVPartBase {
 public:
  explicit Probe(int32_t id) { fIDnumber = id; }
  void Render(int32_t) override { g_drawn.push_back(fIDnumber); }
};

class SwitchPartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    RegisterShapeClasses();
    g_drawn.clear();
    camera.Update();
    camera.xScale = 100;
    camera.yScale = 50;
  }
  void TearDown() override {
    SetCurrentCamera(nullptr);
    ResetProgramStateForTest();
  }
  void Eye(Vector3 at) { camera.cameraPositionInObject = at; }
  QVPerspectiveCamera camera{ViewportRect{0, 0, 639, 479}, WindowRect{-1, 0.75f, 1, -0.75f}, 1, 1, 0};
};

// A BSP part over children 0..n-1 with the given nodes.
std::unique_ptr<QVBSPPart> Bsp(int32_t children, std::vector<BspNode> nodes, std::vector<int32_t> transforms = {}) {
  auto bsp = std::make_unique<QVBSPPart>();
  for (int32_t i = 0; i < children; ++i) bsp->Add(new Probe(i));
  bsp->nodeCount = static_cast<int32_t>(nodes.size());
  bsp->nodes = new BspNode[nodes.size()];
  bsp->nodeTransforms = new int32_t[nodes.size()];
  for (size_t i = 0; i < nodes.size(); ++i) {
    bsp->nodes[i] = nodes[i];
    bsp->nodeTransforms[i] = i < transforms.size() ? transforms[i] : -1;
  }
  return bsp;
}

BspNode Plane(float nx, float coefficient, int32_t front, int32_t back) {
  BspNode n;
  n.normal[0] = nx;
  n.coefficient = coefficient;
  n.front = front;
  n.back = back;
  return n;
}

TEST_F(SwitchPartsTest, TheBspWalkDrawsTheFarSideFirstAndTheBackFirstOnThePlane) {
  // Node 0: x = 2; in front of it child 0 and node 1 (x = 5: child 1 in front, child 2 behind).
  auto bsp = Bsp(3, {Plane(1, 2, 1, kBspChild | 0), Plane(1, 5, kBspChild | 1, kBspChild | 2)});
  struct Case {
    float eyeX;
    std::vector<int32_t> order;
  } cases[] = {
      {0, {1, 2, 0}},    // behind both planes: the front sides first
      {3, {0, 1, 2}},    // in front of x = 2, behind x = 5
      {9, {0, 2, 1}},    // in front of both: backs first
      {2, {0, 1, 2}},    // exactly on x = 2: back first
      {5, {0, 2, 1}},    // exactly on x = 5
  };
  for (const Case& c : cases) {
    g_drawn.clear();
    Eye({c.eyeX, 0, 0});
    bsp->Render(kClipInside);
    EXPECT_EQ(g_drawn, c.order) << c.eyeX;
  }
  // An eye at -0 is on the plane too.
  auto zero = Bsp(2, {Plane(1, 0, kBspChild | 0, kBspChild | 1)});
  g_drawn.clear();
  Eye({-0.0f, 0, 0});
  zero->Render(kClipInside);
  EXPECT_EQ(g_drawn, (std::vector<int32_t>{1, 0}));
}

TEST_F(SwitchPartsTest, ANodeInAPartTransformMeasuresTheEyeInThatFrame) {
  Transform3 table[1];
  table[0].translation = {5, 0, 0};  // the plane x = 0 of the node lies at x = 5 of the part
  BeginPartTransforms(table, 1);
  auto bsp = Bsp(2, {Plane(1, 0, kBspChild | 0, kBspChild | 1)}, {0});
  Eye({3, 0, 0});  // behind it in the node's frame, in front of x = 0 of the part
  bsp->Render(kClipInside);
  EXPECT_EQ(g_drawn, (std::vector<int32_t>{0, 1}));
  EndPartTransforms();
}

std::vector<uint8_t> Store(ClassItem& item) {
  std::vector<uint8_t> bytes(8192);
  MemRWStream m(static_cast<int32_t>(bytes.size()), bytes.data());
  int32_t version = 1;
  StoreClassItem(&item, m, &version);
  bytes.resize(static_cast<size_t>(m.GetPosition()));
  return bytes;
}

std::unique_ptr<ClassItem> Load(std::vector<uint8_t> bytes, int32_t version = 1) {
  MemRWStream m(static_cast<int32_t>(bytes.size()), bytes.data());
  return std::unique_ptr<ClassItem>(LoadClassItem(m, &version));
}

void PutWord(std::vector<uint8_t>& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// A stored BSP part over two null parts with two nodes: version word 8, base 12, child count 36,
// children 40 and 72 (32 bytes each), node count 104, nodes 108 and 132 (front +16, back +20),
// transforms 156 and 160.
std::vector<uint8_t> StoredBsp() {
  auto bsp = std::make_unique<QVBSPPart>();
  bsp->Add(new QVNullPart);
  bsp->Add(new QVNullPart);
  bsp->nodeCount = 2;
  bsp->nodes = new BspNode[2]{Plane(1, 1.5f, 1, kBspChild | 0), Plane(1, 3, kBspNone, kBspChild | 1)};
  bsp->nodeTransforms = new int32_t[2]{-1, -1};
  return Store(*bsp);
}

TEST_F(SwitchPartsTest, BspPartsRoundTripAndDamagedOnesAreRefused) {
  const std::vector<uint8_t> good = StoredBsp();
  ASSERT_EQ(good.size(), 164u);
  EXPECT_EQ(good[4], 164 - 8 - 4);  // the version word is not counted
  std::unique_ptr<ClassItem> back = Load(good);
  ASSERT_NE(back, nullptr);
  auto* bsp = static_cast<QVBSPPart*>(back.get());
  EXPECT_EQ(bsp->nodeCount, 2);
  EXPECT_EQ(bsp->nodes[0].coefficient, 1.5f);
  EXPECT_EQ(Store(*bsp), good);
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
  } cases[] = {
      {"a child that is not there", 108 + 20, kBspChild | 2},
      {"a node that is not there", 132 + 16, 2},
      {"a node leading back to itself", 132 + 16, 0},
      {"a node transform past the levels", 160, 50},
      {"a node transform below -1", 156, -2},
      {"more nodes than the chunk holds", 104, 40},
      {"a negative node count", 104, -1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    PutWord(bad, c.at, c.value);
    EXPECT_EQ(Load(bad), nullptr) << c.what;
  }
}

TEST_F(SwitchPartsTest, ALongBspChainLoadsAndOneThatClosesOnItselfIsRefused) {
  // Past the walk's small-tree room: every node in front of the next, the last over the child.
  constexpr int32_t kNodes = 200;
  std::vector<BspNode> nodes;
  for (int32_t i = 0; i < kNodes; ++i) nodes.push_back(Plane(1, 0, i + 1 < kNodes ? i + 1 : kBspChild | 0, kBspNone));
  auto chain = Bsp(1, nodes);
  const std::vector<uint8_t> good = Store(*chain);
  std::unique_ptr<ClassItem> back = Load(good);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(static_cast<QVBSPPart*>(back.get())->nodeCount, kNodes);
  nodes.back().front = kNodes / 2;
  EXPECT_EQ(Load(Store(*Bsp(1, nodes))), nullptr);
}

TEST_F(SwitchPartsTest, NodesNamingEarlierNodesLoadUnlessTheyCloseALoop) {
  // Node 0 names 2 and 1, node 2 names 1 again: two ways to one node, no loop.
  std::vector<BspNode> nodes = {Plane(1, 0, 2, 1), Plane(0, 0, kBspChild | 0, kBspChild | 1), Plane(0, 1, 1, kBspNone)};
  std::unique_ptr<ClassItem> back = Load(Store(*Bsp(2, nodes)));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(static_cast<QVBSPPart*>(back.get())->nodeCount, 3);
  // Node 1 naming node 2 closes 1 -> 2 -> 1; node 2 naming 0 closes 0 -> 2 -> 0.
  for (auto [node, front] : {std::pair{1, 2}, std::pair{2, 0}}) {
    std::vector<BspNode> looped = nodes;
    looped[static_cast<size_t>(node)].front = front;
    EXPECT_EQ(Load(Store(*Bsp(2, looped))), nullptr) << node << " -> " << front;
  }
}

TEST_F(SwitchPartsTest, AnOldBspPartKeepsItsPlanesInFixedPoint) {
  // 20:70: no version word; base and planes in version 0.
  std::vector<int32_t> words = {-1, 0, 4, 0, 0, 0,  // base, radius 4
                                0,                  // no children
                                1,                  // one node
                                65536, 0, 0, 98304, static_cast<int32_t>(kBspNone), static_cast<int32_t>(kBspNone),
                                -1};
  std::vector<uint8_t> bytes(8 + 4 * words.size());
  PutWord(bytes, 0, static_cast<int32_t>(kBspPartOldTag));
  PutWord(bytes, 4, static_cast<int32_t>(4 * words.size()));
  for (size_t i = 0; i < words.size(); ++i) PutWord(bytes, 8 + 4 * i, words[i]);
  std::unique_ptr<ClassItem> item = Load(bytes, 1);
  ASSERT_NE(item, nullptr);
  auto* bsp = static_cast<QVBSPPart*>(item.get());
  EXPECT_EQ(bsp->GetClassTag(), kBspPartTag);
  EXPECT_EQ(bsp->fRadius, 4.0f);
  EXPECT_EQ(bsp->nodes[0].normal[0], 1.0f);
  EXPECT_EQ(bsp->nodes[0].coefficient, 1.5f);
}

TEST_F(SwitchPartsTest, DetailPartsChooseByProjectedSize) {
  QVDetailPart detail;
  detail.fRadius = 1;
  for (int i = 0; i < 3; ++i) detail.Add(new Probe(i));
  detail.fpSizeList = new float[3]{10, 40, 1000};
  // The projected size is 1 x 100 / d, d the eye's distance less the radius.
  struct Case {
    float eyeY;
    int32_t child;
  } cases[] = {
      {21, 0},  // 5
      {11, 0},  // exactly 10
      {6, 1},   // 20
      {3.5f, 1},  // exactly 40
      {3, 2},   // 50
      {0.5f, 2},  // inside the sphere: distance 1, size 100
  };
  for (const Case& c : cases) {
    Eye({0, c.eyeY, 0});
    EXPECT_EQ(detail.SelectedChild(), c.child) << c.eyeY;
  }
  Eye({0, 3, 0});
  Detail().levelsLeftOut = 1;  // the top level left out
  EXPECT_EQ(detail.SelectedChild(), 1);
  Detail().levelsLeftOut = 0;
  detail.Render(kClipInside);
  EXPECT_EQ(g_drawn, (std::vector<int32_t>{2}));

  QVDetailPart single;
  single.Add(new Probe(7));
  single.fpSizeList = new float[1]{0.5f};
  for (float y : {0.5f, 10.0f, 1e6f}) {
    Eye({0, y, 0});
    EXPECT_EQ(single.SelectedChild(), 0);
  }
}

TEST_F(SwitchPartsTest, CellPartsDrawTheChildOfThePublishedFrame) {
  QVCellAnimPart cell;
  for (int i = 0; i < 3; ++i) cell.Add(new Probe(i));
  const int32_t cells[3] = {2, 0, 1};
  cell.SetCells(3, cells);
  cell.animSequence = 1;
  EXPECT_EQ(cell.CurrentChild(), 2);  // nothing published: frame 0
  const int32_t frames[2] = {0, 2};
  PublishSequenceFrames(frames, 2);
  cell.Render(kClipInside);
  EXPECT_EQ(g_drawn, (std::vector<int32_t>{1}));
  const int32_t past[2] = {0, 3};
  PublishSequenceFrames(past, 2);
  EXPECT_EQ(cell.CurrentChild(), -1);  // a frame with no cell draws nothing
  PublishSequenceFrames(frames, 1);    // the shape has no sequence 1
  EXPECT_EQ(cell.CurrentChild(), -1);
  PublishSequenceFrames(nullptr, 0);

  std::vector<uint8_t> bytes = Store(cell);
  ASSERT_NE(Load(bytes), nullptr);
  PutWord(bytes, bytes.size() - 4, 3);  // the last cell names no child
  EXPECT_EQ(Load(bytes), nullptr);
}

TEST_F(SwitchPartsTest, NullPartsKeepTheIntegerFormInVersionZero) {
  QVNullPart part;
  part.fIDnumber = 9;
  part.fRadius = 2.6f;
  std::vector<uint8_t> bytes(64);
  MemRWStream m(64, bytes.data());
  int32_t v0 = 0;
  StoreClassItem(&part, m, &v0);
  ASSERT_EQ(m.GetPosition(), 8 + 24);
  EXPECT_EQ(bytes[8 + 8], 2);  // the radius as an integer
  bytes.resize(32);
  std::unique_ptr<ClassItem> back = Load(bytes, 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(static_cast<QVNullPart*>(back.get())->fRadius, 2.0f);
  testing::internal::CaptureStdout();
  part.Dump(3, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "  Class type: 20:120 \"QVNullPart\"\n");
}

TEST_F(SwitchPartsTest, DumpsAddEachClassesLines) {
  QVCellAnimPart cell;
  cell.Add(new QVNullPart);
  const int32_t cells[2] = {0, 0};
  cell.SetCells(2, cells);
  testing::internal::CaptureStdout();
  cell.Dump(1, 0);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_NE(text.find(" fnParts: 1\n Class type: 20:120 \"QVNullPart\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" AnimSequence: 0\n Number of Cells: 2\n  Cell 0: 0\n  Cell 1: 0\n"), std::string::npos) << text;
  QVDetailPart detail;
  detail.Add(new QVNullPart);
  detail.fpSizeList = new float[1]{12};
  testing::internal::CaptureStdout();
  detail.Dump(1, 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(" fpSizeList[0]: 12.000000\n"), std::string::npos);
}

}  // namespace
