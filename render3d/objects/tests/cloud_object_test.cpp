/*
 * Runs clouds, and the field that spreads them over its cells, on made-up shapes, face planes and
 * random numbers, so that results can be worked out by hand. The fixture registers the shapes
 * under the names the loader asks for and sets the seams before a test makes its first cloud.
 * Levels, densities and the dot's size then follow from the box, the two faces and the radius
 * given here.
 */
#include "render3d/objects/cloud_object.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "render3d/objects/tests/object_fixture.h"

namespace {

using objtest::ObjectTest;

// A part whose box is given (clouds are made of meshes; only their box and planes count here).
class BoxPart : public QVPartList {
 public:
  void ComputeBounds() override {
    boundsMin = {-1000, -1000, -1000};
    boundsMax = {1000, 1000, 1000};
  }
};

std::vector<float>& Script() {
  static std::vector<float> values;
  return values;
}
size_t& ScriptAt() {
  static size_t at = 0;
  return at;
}

// Two face planes: x = 1000 and y = 1000, the inside below both.
int32_t TwoFaces(QVPartBase*, std::vector<Vector3>* normals, std::vector<uint32_t>* words) {
  *normals = {{1, 0, 0}, {0, 1, 0}};
  *words = {std::bit_cast<uint32_t>(-1000.0f), std::bit_cast<uint32_t>(-1000.0f)};
  // One word per normal: the bits of -1000.0f as the plane's offset, so x - 1000 is negative
  // inside and zero on the face.
  return 2;
}

class CloudTest : public ObjectTest {
 protected:
  void SetUp() override {
    ObjectTest::SetUp();
    Script().clear();
    ScriptAt() = 0;
    ObjectSeams seams = GetObjectSeams();
    // The numbers repeat from the start once used up, and an empty script gives 0. The lambda
    // captures nothing, so the script and its position live in function statics, which SetUp must
    // clear between tests.
    seams.random = [] { return Script().empty() ? 0.0f : Script()[ScriptAt()++ % Script().size()]; };
    SetObjectSeams(seams);
    SetCloudFaceReader(TwoFaces);
    for (const char* level : {"hi", "md", "lo"}) {
      auto* shape = new QVShape;
      shape->fRadius = 3000;
      shape->Add(new BoxPart);
      std::string name = std::string("cumulus-") + level + ".dts";
      ASSERT_TRUE(InsertCachedResource(ResourceType::kShape, name.c_str(), static_cast<ClassItem*>(shape)));
      ReleaseCachedResource(name.c_str());
    }
    AddCloudShape("cumulus");
  }
  TDCloudObject* Cloud(const Vector3& at) {
    TDCloudObject* cloud = new TDCloudObject(0, 0);
    EXPECT_EQ(cloud->LoadShapes(0), 1u);
    cloud->SetPosition(at);
    return cloud;
  }
};

TEST_F(CloudTest, DepthChoosesTheLevelAndBeyondTheFarLimitOnlyTheDot) {
  TDCloudObject* cloud = Cloud({});
  struct Case {
    float depth;
    int32_t level;
    bool inRange;
  } cases[] = {{200000, 0, true}, {300000, 1, true}, {450000, 2, true}, {450100, 3, false}, {-5, 3, false}};
  for (const Case& c : cases) {
    cloud->SetPosition({0, c.depth, 0});
    cloud->PrepareDraw();
    EXPECT_EQ(cloud->level, c.level) << c.depth;
    // One cloud goes through the cases in turn, so the flag set at 450000 has to be cleared again
    // at 450100.
    EXPECT_EQ((cloud->flags & kObjInRange) != 0, c.inRange) << c.depth;
  }
  EXPECT_TRUE(cloud->flags & kObjNoCulling);
  EXPECT_TRUE(cloud->items[0]->flags & kObjHazed);
  delete cloud;
}

TEST_F(CloudTest, TheCoarseBoxGrowsByTheMarginAndTheDotIsAQuarterOfItsRadius) {
  TDCloudObject* cloud = Cloud({});
  Box box = cloud->GetBox();
  EXPECT_FLOAT_EQ(box.minimum.x, -2600);  // 1000 x (2000 + 3200) / 2000
  EXPECT_FLOAT_EQ(box.maximum.z, 2600);
  EXPECT_FLOAT_EQ(LastCloudBox()[4], 2600);
  EXPECT_EQ(dynamic_cast<TDPointItem*>(cloud->items[3])->size, 750);
  EXPECT_EQ(cloud->items[3]->dotColor, kCloudDotColour);
  delete cloud;
  TDCloudObject* nameless = new TDCloudObject(0, 5);
  EXPECT_EQ(nameless->LoadShapes(0), 0u);
  delete nameless;
}

// The fade runs over the 1600 between the face at 1000 and the grown box at 2600: at offset 1800
// the density is 1 - 800 / 1600 = 0.5, at 1400 it is 0.75. The offset z = 2900 lies inside both
// faces, so only the box can make it 0.
TEST_F(CloudTest, DensityFadesOverTheMarginOutsideTheFaces) {
  TDCloudObject* cloud = Cloud({100, 200, 300});
  struct Case {
    Vector3 offset;
    float density;
  } cases[] = {
      {{0, 0, 0}, 1.0f},      {{0, 1800, 0}, 0.5f},  {{0, 2600, 0}, 0.0f},
      {{0, 2700, 0}, 0.0f},   {{0, 1400, 0}, 0.75f}, {{0, 0, 2900}, 0.0f},  // outside the grown box
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(cloud->PointDensity(cloud->position + c.offset), c.density) << c.offset.y << " " << c.offset.z;

  CloudField field(300, 0);
  field.clouds.push_back(cloud);
  EXPECT_FLOAT_EQ(field.DensityAt({100, 2000, 300}), 0.5f);
  // Above the field's top (its altitude): no cloud is asked, though the segment runs through one.
  EXPECT_EQ(field.SegmentDensity({-5000, 200, 400}, {5000, 200, 400}), 0.0f);
  EXPECT_EQ(field.SegmentDensity({100, 200, -5000}, {100, 200, 5000}), 1.0f);
  EXPECT_EQ(field.SegmentDensity({90000, 200, -5000}, {90000, 200, 5000}), 0.0f);
  delete cloud;
}

TEST(CloudSphere, MissesAndNearestMeetingPoint) {
  EXPECT_FLOAT_EQ(SegmentHitsSphere({-10, 0, 0}, {10, 0, 0}, {0, 0, 0}, 5), 5.0f);
  EXPECT_FLOAT_EQ(SegmentHitsSphere({-10, 10, 0}, {10, 10, 0}, {0, 0, 0}, 5), -1.0f);
  EXPECT_FLOAT_EQ(SegmentHitsSphere({1, 1, 0}, {1, 1, 0}, {0, 0, 0}, 5), std::sqrt(2.0f));  // a point inside
}

TEST_F(CloudTest, ABuildFillsTheCellsWhoseDrawFallsBelowTheDensity) {
  AddCloudShape("stratus");
  AddCloudShape("cirrus");
  EXPECT_EQ(GetCloudShapeCount(), 1);
  // Per pair of cells: a cloud (127.99 < 128, then the shape draw), then none (128.01).
  Script() = {0.498f, 0.3f, 0.4981f, 0.498f, 0.7f, 0.4981f};
  CloudField field(5000, 7);
  field.Build(0.5f);
  EXPECT_EQ(CloudCellsTried(), 1024);
  // A cloud takes a second draw for its shape, so the six numbers serve four cells and fill two of
  // them: 512 of 1024. The second index of Cell runs fastest.
  EXPECT_EQ(CloudsMade(), 512);
  ASSERT_NE(field.Cell(0, 0), nullptr);
  EXPECT_EQ(field.Cell(0, 1), nullptr);
  EXPECT_EQ(field.Cell(0, 0)->shapeIndex, 0);
  EXPECT_EQ(field.Cell(0, 2)->shapeIndex, 1);
  EXPECT_TRUE(field.Cell(0, 2)->Loaded());
  // Building again replaces every cloud.
  Script() = {0.99f};
  ScriptAt() = 0;
  field.Build(0.5f);
  // A draw is scaled by 257, and 0.99 x 257 = 254.4 is over 128 in each cell. The count is for the
  // latest build, so the earlier 512 are not in it.
  EXPECT_EQ(CloudsMade(), 0);
  EXPECT_EQ(field.Cell(0, 0), nullptr);
}

// The plain fixture is used because CloudTest adds a shape. The cells are still tried and the
// field counts as built, though no cloud comes of it.
TEST_F(ObjectTest, ABuildWithoutCloudShapesMakesNoCloud) {
  CloudField field(5000, 0);
  field.EnsureBuilt();
  EXPECT_EQ(field.built, 1);
  EXPECT_EQ(CloudCellsTried(), 1024);
  EXPECT_EQ(CloudsMade(), 0);
}

TEST_F(ObjectTest, RandomPositionsScatterAroundThePointAndTheAltitude) {
  ObjectSeams seams = GetObjectSeams();
  seams.random = [] { return 0.5f; };
  SetObjectSeams(seams);
  CloudField field(3000, 0);
  int32_t at[2] = {100, -200};
  Vector3 out;
  field.RandomPosition(at, &out);
  EXPECT_FLOAT_EQ(out.x, 100);  // -4000 + 0.5 x 8001 = 0.5, truncated
  EXPECT_FLOAT_EQ(out.y, -200);
  EXPECT_FLOAT_EQ(out.z, 3000);
  seams.random = [] { return 0.0f; };
  SetObjectSeams(seams);
  // A draw of 0 gives the low end of the scatter, -4000: 100 - 4000 = -3900 across and 3000 - 4000
  // = -1000 in height.
  field.RandomPosition(at, &out);
  EXPECT_FLOAT_EQ(out.x, -3900);
  EXPECT_FLOAT_EQ(out.z, -1000);
}

}  // namespace
