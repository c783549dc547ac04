#include "render3d/shapes/shape.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "services/class_item.h"
#include "services/resource_cache.h"
#include "services/resource_locator.h"
#include "services/state_reset.h"
#include "services/stream_io.h"
#include "gfx/gfx_surface.h"
#include "platform/path_resolver.h"
#include "platform/tests/temp_folder.h"
#include "render3d/math/camera.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/render_context.h"
#include "render3d/shapes/shape_classes.h"
#include "render3d/shapes/shape_instance.h"
#include "render3d/shapes/switch_parts.h"
#include "render3d/shapes/tests/spy_surface.h"

namespace fs = std::filesystem;

namespace {

class ShapeTest : public ::testing::Test {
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

std::vector<uint8_t> Store(ClassItem& item) {
  std::vector<uint8_t> bytes(4096);
  MemRWStream m(static_cast<int32_t>(bytes.size()), bytes.data());
  StoreClassItem(&item, m, nullptr);
  bytes.resize(static_cast<size_t>(m.GetPosition()));
  return bytes;
}

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// A shape with one child list and two sequences.
std::unique_ptr<QVShape> Sample() {
  auto shape = std::make_unique<QVShape>();
  shape->fIDnumber = 1;
  shape->fRadius = 2.5f;
  auto* child = new QVPartList;
  child->fIDnumber = 2;
  child->fRadius = 1.5f;
  child->fCenter = {3, 0, 0};
  shape->Add(child);
  shape->fnSequences = 2;
  shape->sequenceLengths = new int32_t[2]{12, 4};
  return shape;
}

TEST_F(ShapeTest, AVersionedChunksSizeLeavesOutItsVersionWordAndReadingEndsBehindTheBody) {
  std::unique_ptr<QVShape> shape = Sample();
  std::vector<uint8_t> bytes = Store(*shape);
  // Body: version word, list body 28 + child chunk 36, sequence count and two lengths.
  const uint32_t body = 4 + 28 + 36 + 4 + 8;
  ASSERT_EQ(bytes.size(), 8 + body);
  EXPECT_EQ(Word(bytes, 0), kShapeTag);
  EXPECT_EQ(Word(bytes, 4), body - 4);
  EXPECT_EQ(Word(bytes, 8), 1u);  // the version word
  EXPECT_EQ(static_cast<uint32_t>(shape->GetStoredSize()), body - 4);
  // A marker right behind the chunk is where the stream stops.
  bytes.insert(bytes.end(), {0xAB, 0xCD});
  MemRWStream in(static_cast<int32_t>(bytes.size()), bytes.data());
  std::unique_ptr<ClassItem> item(LoadClassItem(in, nullptr));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(in.GetPosition(), static_cast<int32_t>(8 + body));
  auto* back = static_cast<QVShape*>(item.get());
  EXPECT_EQ(back->fRadius, 2.5f);
  ASSERT_EQ(back->fnSequences, 2);
  EXPECT_EQ(back->sequenceLengths[0], 12);
  ASSERT_EQ(back->fnParts, 1);
  EXPECT_EQ(back->parts[0]->fRadius, 1.5f);  // the child read with the shape's version
  bytes.resize(bytes.size() - 2);
  EXPECT_EQ(Store(*back), bytes);
}

TEST_F(ShapeTest, AnOldShapeChunkStoresItsPartsInTheIntegerForm) {
  // 20:100: no version word; every part below in version 0.
  std::vector<uint8_t> body;
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(static_cast<uint32_t>(-1)), put(1), put(3), put(static_cast<uint32_t>(-2)), put(0), put(5);  // base: radius 3
  put(1);                                                                       // one child
  put(kPartListTag), put(28), put(static_cast<uint32_t>(-1)), put(2), put(7), put(0), put(0), put(0), put(0);
  put(0);  // no sequences
  std::vector<uint8_t> bytes;
  for (uint32_t v : {kShapeOldTag, static_cast<uint32_t>(body.size())})
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  bytes.insert(bytes.end(), body.begin(), body.end());
  MemRWStream in(static_cast<int32_t>(bytes.size()), bytes.data());
  std::unique_ptr<ClassItem> item(LoadClassItem(in, nullptr));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetClassTag(), kShapeTag);  // a shape always reports the new tag
  auto* shape = static_cast<QVShape*>(item.get());
  EXPECT_EQ(shape->fRadius, 3.0f);
  EXPECT_EQ(shape->fCenter.x, -2.0f);
  EXPECT_EQ(shape->fCenter.z, 5.0f);
  ASSERT_EQ(shape->fnParts, 1);
  EXPECT_EQ(shape->parts[0]->fRadius, 7.0f);
  // Stored again it is a version-1 shape with float fields.
  const std::vector<uint8_t> again = Store(*shape);
  EXPECT_EQ(Word(again, 0), kShapeTag);
  EXPECT_EQ(std::bit_cast<float>(Word(again, 8 + 4 + 8)), 3.0f);
}

TEST_F(ShapeTest, DamagedShapeChunksAreRefused) {
  std::unique_ptr<QVShape> shape = Sample();
  const std::vector<uint8_t> good = Store(*shape);
  std::vector<uint8_t> odd = good;
  odd[4] -= 1;  // an odd versioned size
  std::vector<uint8_t> sequences = good;
  sequences[good.size() - 12] = 0x40;  // a sequence count past the chunk
  std::vector<uint8_t> negative = good;
  negative[good.size() - 9] = 0x80;
  std::vector<uint8_t> childPastParent = good;
  childPastParent[8 + 4 + 28 + 4] = 200;  // the child's size runs past the shape
  for (const auto* bad : {&odd, &sequences, &negative, &childPastParent}) {
    std::vector<uint8_t> b = *bad;
    MemRWStream in(static_cast<int32_t>(b.size()), b.data());
    EXPECT_EQ(LoadClassItem(in, nullptr), nullptr);
  }
}

// The same bytes as a memory stream of another class: read through its calls, never in place.
class CalledStream final : public MemRWStream {
 public:
  using MemRWStream::MemRWStream;
};

// A shape of every part class with arrays or a record body: nulls, a sprite, a BSP, a detail
// part and a cell part.
std::unique_ptr<QVShape> EveryKindOfPart() {
  std::unique_ptr<QVShape> shape = Sample();
  auto* sprite = new QVBitmapFramePart;
  sprite->fIDnumber = 7;
  sprite->fTransform = 2;
  sprite->material = 9;
  sprite->xOffset = -3;
  sprite->yOffset = 16;
  sprite->scale = 0.25f;
  sprite->squishRotate = 1;
  shape->Add(sprite);
  auto* bsp = new QVBSPPart;
  bsp->Add(new QVNullPart);
  bsp->Add(new QVNullPart);
  bsp->nodeCount = 2;
  bsp->nodes = new BspNode[2];
  bsp->nodes[0].normal[0] = 1;
  bsp->nodes[0].front = 1;
  bsp->nodes[0].back = kBspChild | 0;
  bsp->nodes[1].normal[1] = 1;
  bsp->nodes[1].coefficient = 2;
  bsp->nodes[1].front = kBspChild | 1;
  bsp->nodeTransforms = new int32_t[2]{-1, 4};
  shape->Add(bsp);
  auto* detail = new QVDetailPart;
  detail->Add(new QVNullPart);
  detail->Add(new QVNullPart);
  detail->fpSizeList = new float[2]{10, 40};
  shape->Add(detail);
  auto* cell = new QVCellAnimPart;
  cell->Add(new QVNullPart);
  cell->Add(new QVNullPart);
  const int32_t cells[] = {0, 1, 1};
  cell->SetCells(3, cells);
  shape->Add(cell);
  return shape;
}

struct Outcome {
  bool loaded;
  std::vector<uint8_t> stored;
  int32_t position;
  bool fine;
  bool operator==(const Outcome&) const = default;
};

template <class S>
Outcome LoadAs(std::vector<uint8_t> bytes) {
  S s(static_cast<int32_t>(bytes.size()), bytes.data());
  std::unique_ptr<ClassItem> item(LoadClassItem(s, nullptr));
  Outcome o{item != nullptr, {}, s.GetPosition(), s.GetStatus() == StreamStatus::Ok};
  if (item) o.stored = Store(*item);
  return o;
}

// Record bodies read where they lie, and arrays made in the parts' own blocks, answer as reading
// through the stream does: every cut of the file and every byte changed (sizes short of a
// record, fields refused, counts past the chunk, odd sizes).
TEST_F(ShapeTest, EveryPartReadsInPlaceAsThroughTheStream) {
  std::unique_ptr<QVShape> shape = EveryKindOfPart();
  const std::vector<uint8_t> file = Store(*shape);
  std::vector<std::vector<uint8_t>> variants = {file};
  for (size_t cut = 0; cut < file.size(); ++cut) variants.emplace_back(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
  for (size_t at = 0; at < file.size(); ++at)
    for (const int change : {0, 0xFF, 1, -1, -4}) {
      // Set to 0 or 0xFF, or moved by a little: sizes one word short of a record, or odd.
      std::vector<uint8_t> v = file;
      v[at] = change == 0 || change == 0xFF ? static_cast<uint8_t>(change) : static_cast<uint8_t>(v[at] + change);
      variants.push_back(v);
    }
  int loaded = 0;
  for (size_t i = 0; i < variants.size(); ++i) {
    const Outcome inPlace = LoadAs<MemRWStream>(variants[i]);
    ASSERT_EQ(inPlace, LoadAs<CalledStream>(variants[i])) << "variant " << i;
    loaded += inPlace.loaded;
  }
  EXPECT_EQ(LoadAs<MemRWStream>(file).stored, file);
  // Many changes are harmless, many are refused.
  EXPECT_GT(loaded, static_cast<int>(file.size()));
  EXPECT_LT(loaded, static_cast<int>(variants.size()) - static_cast<int>(file.size()));
}

// Lists nested k deep under the shape, a null part at the bottom.
std::unique_ptr<QVShape> NestedLists(int32_t k) {
  auto shape = std::make_unique<QVShape>();
  QVPartList* at = shape.get();
  for (int32_t i = 0; i < k; ++i) {
    auto* list = new QVPartList;
    at->Add(list);
    at = list;
  }
  at->Add(new QVNullPart);
  return shape;
}

TEST_F(ShapeTest, APartPastTheNestingBoundIsRefusedInPlaceAsThroughTheStream) {
  // A shallow null part first, so its class's reader is known before the deep ones.
  ASSERT_TRUE(LoadAs<MemRWStream>(Store(*NestedLists(0))).loaded);
  int32_t deepest = -1;
  for (int32_t k = 0; k < kMaxChunkNesting + 4; ++k) {
    const std::vector<uint8_t> file = Store(*NestedLists(k));
    const Outcome inPlace = LoadAs<MemRWStream>(file);
    ASSERT_EQ(inPlace, LoadAs<CalledStream>(file)) << k;
    if (inPlace.loaded) deepest = k;
  }
  // The shape and k lists hold the null part as the frame k + 2.
  EXPECT_EQ(deepest, kMaxChunkNesting - 2);
}

// Every part of the tree and its list's children, depth first.
void EveryPart(QVPartBase* part, std::vector<QVPartBase*>& out) {
  out.push_back(part);
  if (auto* list = dynamic_cast<QVPartList*>(part))
    for (int32_t i = 0; i < list->fnParts; ++i)
      if (list->parts[i]) EveryPart(list->parts[i], out);
}

// What a file does not hold starts at its initial value in every loaded part, whatever the
// part's block held before (blocks given back dirty are taken again; fresh ones are filled by the
// sanitizers' heap).
TEST_F(ShapeTest, LoadedPartsStartFromTheirInitialValues) {
  {
    // Blocks of every part size given back with their fields set.
    std::vector<std::unique_ptr<QVPartBase>> dirty;
    for (int round = 0; round < 4; ++round) {
      dirty.emplace_back(new QVShape);
      dirty.emplace_back(new QVPartList);
      dirty.emplace_back(new QVNullPart);
      dirty.emplace_back(new QVBitmapFramePart);
      dirty.emplace_back(new QVBSPPart);
      dirty.emplace_back(new QVDetailPart);
      dirty.emplace_back(new QVCellAnimPart);
    }
    for (auto& p : dirty) {
      p->boundsMin = {7, 7, 7};
      p->boundsMax = {9, 9, 9};
      if (auto* s = dynamic_cast<QVShape*>(p.get())) s->ownsMaterialList = 5;
    }
  }
  auto shape = std::make_unique<QVShape>();
  shape->fIDnumber = 1;
  for (QVPartBase* p : std::vector<QVPartBase*>{new QVNullPart, new QVBitmapFramePart, new QVBSPPart, new QVDetailPart,
                                                new QVCellAnimPart, new QVPartList})
    shape->Add(p);
  std::vector<uint8_t> file = Store(*shape);
  MemRWStream in(static_cast<int32_t>(file.size()), file.data());
  std::unique_ptr<ClassItem> item(LoadClassItem(in, nullptr));
  auto* loaded = dynamic_cast<QVShape*>(item.get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->materialList, nullptr);
  EXPECT_EQ(loaded->ownsMaterialList, 0);
  EXPECT_EQ(loaded->sequenceLengths, nullptr);
  std::vector<QVPartBase*> parts;
  EveryPart(loaded, parts);
  ASSERT_EQ(parts.size(), 7u);
  for (const QVPartBase* p : parts) {
    SCOPED_TRACE(p->fIDnumber);
    for (const Vector3& v : {p->boundsMin, p->boundsMax}) {
      EXPECT_EQ(v.x, 0.0f);
      EXPECT_EQ(v.y, 0.0f);
      EXPECT_EQ(v.z, 0.0f);
    }
  }
  auto* bsp = dynamic_cast<QVBSPPart*>(loaded->parts[2]);
  auto* detail = dynamic_cast<QVDetailPart*>(loaded->parts[3]);
  auto* cell = dynamic_cast<QVCellAnimPart*>(loaded->parts[4]);
  ASSERT_TRUE(bsp && detail && cell);
  EXPECT_EQ(bsp->nodes, nullptr);
  EXPECT_EQ(bsp->nodeTransforms, nullptr);
  EXPECT_EQ(detail->fpSizeList, nullptr);
  EXPECT_EQ(cell->cells, nullptr);
  // Stored again, the same bytes.
  EXPECT_EQ(Store(*loaded), file);
}

// A loaded part's arrays live in its own block; one set from outside afterwards is freed with
// delete[] and the block still with the part (the sanitizers see any mismatch).
TEST_F(ShapeTest, ArraysOfLoadedPartsMayBeReplacedFromOutside) {
  std::unique_ptr<QVShape> shape = EveryKindOfPart();
  std::vector<uint8_t> file = Store(*shape);
  MemRWStream in(static_cast<int32_t>(file.size()), file.data());
  std::unique_ptr<ClassItem> item(LoadClassItem(in, nullptr));
  auto* loaded = dynamic_cast<QVShape*>(item.get());
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->fnParts, 5);
  EXPECT_EQ(loaded->sequenceLengths[0], 12);
  auto* bsp = dynamic_cast<QVBSPPart*>(loaded->parts[2]);
  auto* detail = dynamic_cast<QVDetailPart*>(loaded->parts[3]);
  auto* cell = dynamic_cast<QVCellAnimPart*>(loaded->parts[4]);
  ASSERT_TRUE(bsp && detail && cell);
  EXPECT_EQ(bsp->nodeTransforms[1], 4);
  EXPECT_EQ(bsp->nodes[1].coefficient, 2.0f);
  EXPECT_EQ(detail->fpSizeList[1], 40.0f);
  EXPECT_EQ(cell->cells[2], 1);
  // Replaced from outside: the outside array is the part's to delete[], its block still its own.
  bsp->nodeTransforms = new int32_t[2]{-1, -1};
  detail->fpSizeList = new float[2]{5, 50};
  const int32_t cells[] = {1, 0};
  cell->SetCells(2, cells);
  loaded->sequenceLengths = new int32_t[2]{1, 2};
  // The stored form now tells the replaced arrays; freeing the tree frees both kinds once.
  const std::vector<uint8_t> replaced = Store(*loaded);
  ASSERT_EQ(replaced.size(), file.size() - 4);  // one cell fewer
  EXPECT_NE(replaced, file);
  MemRWStream back(static_cast<int32_t>(replaced.size()), const_cast<uint8_t*>(replaced.data()));
  std::unique_ptr<ClassItem> reread(LoadClassItem(back, nullptr));
  auto* second = dynamic_cast<QVShape*>(reread.get());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->sequenceLengths[1], 2);
  EXPECT_EQ(dynamic_cast<QVDetailPart*>(second->parts[3])->fpSizeList[0], 5.0f);
  EXPECT_EQ(dynamic_cast<QVCellAnimPart*>(second->parts[4])->cellCount, 2);
}

TEST_F(ShapeTest, DumpShowsTheSequencesThenThePartList) {
  QVShape shape;
  testing::internal::CaptureStdout();
  shape.Dump(2, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Class type: 20:101 \"QVShape\"\n"
            " fnSequences:   0\n"
            " Sequence Lengths:\n"
            " Class type: 20:101 \"QVShape\"\n"
            " fTransform: -1\n"
            " fIDnumber: 0\n"
            " fRadius: 0.000000\n"
            " fCenter: (0.000000,0.000000,0.000000)\n"
            " fnParts: 0\n");
  std::unique_ptr<QVShape> sample = Sample();
  testing::internal::CaptureStdout();
  sample->Dump(1, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Class type: 20:101 \"QVShape\"\n"
            " fnSequences:   2\n"
            " Sequence Lengths:\n"
            "  12\n"
            "   4\n"
            " Class type: 20:101 \"QVShape\"\n");
}

// Records the drawing state a part meets.
class Probe : public QVPartBase {
 public:
  void Render(int32_t clip) override {
    const RenderContext* rc = RenderContext::Current();
    seen.push_back({clip, rc ? rc->materialList : nullptr, rc && rc->surface ? rc->surface->flags & kSurfaceClip : 9u});
  }
  struct Seen {
    int32_t clip;
    QVMaterialList* list;
    uint32_t clipping;
  };
  std::vector<Seen> seen;
};

TEST_F(ShapeTest, RenderingLendsTheListAndSwitchesClippingOffInsideTheSides) {
  QVPerspectiveCamera camera(ViewportRect{0, 0, 639, 479}, WindowRect{-1, 0.75f, 1, -0.75f}, 1, 1, 0);
  camera.Update();
  Transform3 ahead;
  ahead.translation = {0, 50, 0};
  camera.SetObjectTransform(ahead);
  spy::SpySurface surface;
  RenderContext rc(&surface);
  QVMaterialList theirs, mine;
  rc.materialList = &theirs;
  rc.Activate();
  QVShape shape;
  shape.fRadius = 2;
  auto* probe = new Probe;
  shape.Add(probe);
  shape.materialList = &mine;
  shape.Render(kClipUntested);  // tested: wholly inside
  shape.Render(kClipCrossesSide);
  shape.Render(kClipOutside);
  ASSERT_EQ(probe->seen.size(), 2u);
  EXPECT_EQ(probe->seen[0].clip, kClipInside);
  EXPECT_EQ(probe->seen[0].list, &mine);
  EXPECT_EQ(probe->seen[0].clipping, 0u);
  EXPECT_EQ(probe->seen[1].clipping, kSurfaceClip);
  EXPECT_EQ(rc.materialList, &theirs);
  EXPECT_EQ(surface.flags & kSurfaceClip, kSurfaceClip);
  // Without a list of its own the shape draws with the context's.
  shape.materialList = nullptr;
  shape.Render(kClipInside);
  EXPECT_EQ(probe->seen.back().list, &theirs);
  CollectList found;
  EXPECT_EQ(shape.Collect(found), 2);
  EXPECT_EQ(found.parts[0], &shape);
  rc.Deactivate();
}

class ShapeFileTest : public ShapeTest {
 protected:
  void SetUp() override {
    ShapeTest::SetUp();
    ASSERT_FALSE(temp.path().empty());
    old = fs::current_path();
    fs::current_path(temp.path());
    fs::create_directories("shapes");
  }
  void TearDown() override {
    fs::current_path(old);
    platform::FlushPathCache();
    ShapeTest::TearDown();
  }
  static void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    platform::FlushPathCache();
  }
  TempFolder temp{"vorel_shape"};
  fs::path old;
};

TEST_F(ShapeFileTest, AShapeFileIsFoundByItsExtensionsAndTakesTheListBesideIt) {
  std::unique_ptr<QVShape> sample = Sample();
  Put("shapes/tank.dts", Store(*sample));
  SetSearchDir("elsewhere\\");
  // No ".dt2": the ".dts" is taken; no ".dml": no list.
  std::unique_ptr<QVShape> plain(LoadShapeFile("shapes\\tank", nullptr));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->materialList, nullptr);
  EXPECT_STREQ(GetSearchDir(), "elsewhere\\");
  EXPECT_EQ(plain->boundsMax.x, 3.0f);  // bounds computed: the child's centre
  // A name with an extension is tried once.
  EXPECT_EQ(LoadShapeFile("shapes\\tank.dt2", nullptr), nullptr);
  // A ".dt2" is preferred, and the ".dml" becomes the shape's own, bound.
  sample->fIDnumber = 22;
  Put("shapes/tank.dt2", Store(*sample));
  QVMaterialList list(1, 1);
  list.materials[0]->type = QVMaterial::kPalette;
  Put("shapes/tank.dml", StoreMaterialList(list));
  std::unique_ptr<QVShape> newer(LoadShapeFile("shapes\\tank", nullptr));
  ASSERT_NE(newer, nullptr);
  EXPECT_EQ(newer->fIDnumber, 22);
  ASSERT_NE(newer->materialList, nullptr);
  EXPECT_EQ(newer->ownsMaterialList, 1);
  EXPECT_EQ(newer->materialList->materials[0]->bindCount, 1);
  EXPECT_EQ(LoadShapeFile("shapes\\none", nullptr), nullptr);
}

TEST_F(ShapeFileTest, TheResourceCacheLoadsShapes) {
  std::unique_ptr<QVShape> sample = Sample();
  Put("plane.dts", Store(*sample));
  ClassItem* item = LoadCachedClassItem(ResourceType::kShape, "plane.dts");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetClassTag(), kShapeTag);
  EXPECT_EQ(static_cast<QVShape*>(item)->fnParts, 1);
  ReleaseCachedResource("plane.dts");
  FlushResourceCache();
}

}  // namespace
