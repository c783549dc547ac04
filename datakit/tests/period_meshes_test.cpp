#include "datakit/period_meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "datakit/object_data.h"
#include "flight/flight_room.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/mesh.h"
#include "render3d/shapes/shape.h"
#include "render3d/shapes/shape_classes.h"
#include "render3d/shapes/switch_parts.h"
#include "services/state_reset.h"

namespace {

class PeriodMeshesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    RegisterShapeClasses();
  }
  void TearDown() override { ResetProgramStateForTest(); }
};

int32_t FaceTotal(QVPartBase* part) {
  if (auto* mesh = dynamic_cast<QVMesh*>(part)) return mesh->FaceCount();
  if (auto* anim = dynamic_cast<QVAnimMesh*>(part)) return static_cast<int32_t>(anim->faces.size());
  int32_t n = 0;
  if (auto* list = dynamic_cast<QVPartList*>(part))
    for (int32_t i = 0; i < list->fnParts; ++i) n += FaceTotal(list->parts[i]);
  return n;
}

TEST_F(PeriodMeshesTest, EveryLevelStoresAndReadsBackWithFewerFacesFurtherOut) {
  for (const datakit::PeriodMesh& mesh : datakit::PeriodMeshes()) {
    int32_t previous = 1 << 30;
    for (int32_t level = 0; level < mesh.levels; ++level) {
      std::unique_ptr<QVShape> shape = datakit::BuildPeriodShape(mesh, level);
      const std::vector<uint8_t> bytes = StoreShapeFile(*shape, datakit::PeriodOldForm(mesh));
      ASSERT_FALSE(bytes.empty()) << mesh.name << level;
      std::unique_ptr<QVShape> back(ParseShapeFile(bytes.data(), bytes.size()));
      ASSERT_NE(back, nullptr) << mesh.name << level;
      const int32_t faces = FaceTotal(back.get());
      EXPECT_EQ(faces, FaceTotal(shape.get())) << mesh.name << level;
      EXPECT_LE(faces, previous) << mesh.name << level;
      previous = faces;
      // Every face names a material of the level's list.
      std::unique_ptr<QVMaterialList> list = datakit::BuildPeriodMaterials(mesh, level);
      for (int32_t i = 0; i < back->fnParts; ++i) {
        if (auto* m = dynamic_cast<QVMesh*>(back->parts[i])) {
          for (const MeshFace& f : m->faces) EXPECT_LT(f.material, list->materialsPerRow) << mesh.name;
        }
      }
    }
    const bool oneLevel = mesh.name == "haystack" || mesh.name == "explosion" || mesh.name == "smoke";
    EXPECT_GE(mesh.levels, oneLevel ? 1 : (mesh.name == "soldier" ? 2 : 3)) << mesh.name;
  }
}

TEST_F(PeriodMeshesTest, NamesFollowTheDisplayObjectsAndTheOddOnesAreWhatTheySay) {
  const auto& all = datakit::PeriodMeshes();
  EXPECT_EQ(datakit::PeriodShapeName(all[0], 1), "03018100.dts");
  EXPECT_EQ(datakit::PeriodListName(all[0], 3), "03019300.dml");
  for (const datakit::PeriodMesh& mesh : all) {
    std::unique_ptr<QVShape> shape = datakit::BuildPeriodShape(mesh, 0);
    const std::vector<uint8_t> bytes = StoreShapeFile(*shape, datakit::PeriodOldForm(mesh));
    if (mesh.name == "haystack") {
      // A 20:100 shape holding a 20:40 mesh.
      ASSERT_GE(bytes.size(), 40u);
      EXPECT_EQ(bytes[0], 100);
      bool oldMesh = false;
      for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        oldMesh |= bytes[i] == 40 && bytes[i + 1] == 0 && bytes[i + 2] == 20 && bytes[i + 3] == 0;
      EXPECT_TRUE(oldMesh);
    }
    if (mesh.name == "flag") {
      std::unique_ptr<QVShape> back(ParseShapeFile(bytes.data(), bytes.size()));
      ASSERT_NE(back, nullptr);
      QVAnimMesh* cloth = nullptr;
      for (int32_t i = 0; i < back->fnParts; ++i) cloth = cloth ? cloth : dynamic_cast<QVAnimMesh*>(back->parts[i]);
      ASSERT_NE(cloth, nullptr);
      ASSERT_EQ(cloth->keyframes.size(), 2u);
      EXPECT_NE(cloth->keyframes[0].vertices[3].position.y, cloth->keyframes[1].vertices[3].position.y);
    }
    if (mesh.name == "biplane") {
      bool propeller = false;
      for (int32_t i = 0; i < shape->fnParts; ++i) propeller |= dynamic_cast<QVCellAnimPart*>(shape->parts[i]) != nullptr;
      EXPECT_TRUE(propeller);
    }
  }
}

const datakit::PeriodMesh& Named(const std::string& name) {
  for (const datakit::PeriodMesh& mesh : datakit::PeriodMeshes())
    if (mesh.name == name) return mesh;
  ADD_FAILURE() << name;
  return datakit::PeriodMeshes()[0];
}

// The display objects' sequences: damage states, burst frames and walk steps are cells of the
// first sequence, each with faces of its own.
TEST_F(PeriodMeshesTest, SequencedObjectsHoldOneMeshPerCell) {
  struct Case {
    const char* name;
    int32_t level, cells;
    const char* file;
  };
  const Case cases[] = {{"shed", 0, 3, "09038000.dts"}, {"shed", 2, 3, "09038200.dts"}, {"explosion", 0, 10, "0c008000.dts"},
                        {"smoke", 0, 10, "0d008000.dts"}, {"soldier", 0, 16, "04008000.dts"}};
  for (const Case& c : cases) {
    const datakit::PeriodMesh& mesh = Named(c.name);
    EXPECT_EQ(datakit::PeriodShapeName(mesh, c.level), c.file);
    std::unique_ptr<QVShape> built = datakit::BuildPeriodShape(mesh, c.level);
    const std::vector<uint8_t> bytes = StoreShapeFile(*built, false);
    std::unique_ptr<QVShape> back(ParseShapeFile(bytes.data(), bytes.size()));
    ASSERT_NE(back, nullptr) << c.name;
    ASSERT_EQ(back->fnSequences, 1) << c.name;
    EXPECT_EQ(back->sequenceLengths[0], c.cells) << c.name;
    ASSERT_EQ(back->fnParts, 1) << c.name;
    auto* cells = dynamic_cast<QVCellAnimPart*>(back->parts[0]);
    ASSERT_NE(cells, nullptr) << c.name;
    ASSERT_EQ(cells->fnParts, c.cells) << c.name;
    for (int32_t i = 0; i < cells->fnParts; ++i) EXPECT_GT(FaceTotal(cells->parts[i]), 0) << c.name << " cell " << i;
  }
  // The states differ: the burnt-out shed is lower than the intact one.
  std::unique_ptr<QVShape> shed = datakit::BuildPeriodShape(Named("shed"), 0);
  auto* states = dynamic_cast<QVCellAnimPart*>(shed->parts[0]);
  ASSERT_NE(states, nullptr);
  EXPECT_LT(states->parts[2]->Bounds().maximum.z, states->parts[0]->Bounds().maximum.z);
}

// A cloud's hull keeps its plane offsets through the writer: its middle is inside every face,
// a point above the dome and one beside it are outside one.
TEST_F(PeriodMeshesTest, TheCloudHullsFacesCarryTheirPlanes) {
  const datakit::PeriodMesh& cloud = Named("cumulus");
  EXPECT_EQ(datakit::PeriodShapeName(cloud, 0), "cumulus-hi.dts");
  EXPECT_EQ(datakit::PeriodListName(cloud, 2), "cumulus-lo.dml");
  for (int32_t level = 0; level < cloud.levels; ++level) {
    std::unique_ptr<QVShape> built = datakit::BuildPeriodShape(cloud, level);
    const std::vector<uint8_t> bytes = StoreShapeFile(*built, false);
    std::unique_ptr<QVShape> back(ParseShapeFile(bytes.data(), bytes.size()));
    ASSERT_NE(back, nullptr);
    auto* hull = dynamic_cast<QVMesh*>(back->parts[0]);
    ASSERT_NE(hull, nullptr);
    auto outside = [&](Vector3 p) {
      float most = -1e30f;
      for (const MeshFace& f : hull->faces)
        most = std::max(most, Dot(hull->vertices[static_cast<size_t>(f.reference)].normal, p) +
                                  std::bit_cast<float>(f.spare[0]));
      return most;
    };
    // In world units: the heap is modelled 1,700 ft high and 2,200 ft across at its widest.
    EXPECT_LT(outside({0, 0, 700 * 8}), 0) << level;
    EXPECT_GT(outside({0, 0, 2500 * 8}), 0) << level;
    EXPECT_GT(outside({3000 * 8, 0, 500 * 8}), 0) << level;
  }
}

// Every vertex of a mesh in the tree lies within the sphere of each part above it, so that the
// sphere tests never drop something that is on the screen.
void ExpectSpheresHold(QVPartBase* part, std::vector<QVPartBase*> above, const std::string& what) {
  above.push_back(part);
  std::vector<Vector3> points;
  if (auto* mesh = dynamic_cast<QVMesh*>(part))
    for (const MeshVertex& v : mesh->vertices) points.push_back(v.position);
  if (auto* anim = dynamic_cast<QVAnimMesh*>(part))
    for (const AnimKeyframe& k : anim->keyframes)
      for (const auto& v : k.vertices) points.push_back(v.position);
  for (const Vector3& p : points)
    for (QVPartBase* a : above) {
      const Vector3 d = p - a->fCenter;
      // A whole unit for the integer form's rounding.
      ASSERT_LE(std::sqrt(Dot(d, d)), a->fRadius + 1.0f)
          << what << " part " << a->fIDnumber << " point " << p.x << "," << p.y << "," << p.z;
    }
  if (auto* list = dynamic_cast<QVPartList*>(part))
    for (int32_t i = 0; i < list->fnParts; ++i) ExpectSpheresHold(list->parts[i], above, what);
}

// The stored shapes are in world units, eight to the foot, at the sizes of the things they show:
// a span, a height or a length, read back from the file, in feet.
TEST_F(PeriodMeshesTest, StoredShapesHaveTheirRealSizesInWorldUnits) {
  struct Case {
    const char* name;
    int axis;  // 0 x (across), 1 y (along), 2 z (up)
    float fewestFeet, mostFeet;
  };
  const Case cases[] = {
      {"biplane", 0, 24, 32},   {"biplane", 1, 18, 28},   {"hangar", 0, 55, 75},  {"hangar", 2, 20, 32},
      {"farmhouse", 2, 20, 32}, {"poplar", 2, 50, 70},    {"lorry", 1, 15, 22},   {"lorry", 2, 7, 11},
      {"flag", 2, 25, 32},      {"haystack", 2, 10, 16},  {"shed", 0, 18, 24},    {"shed", 2, 10, 14},
      {"soldier", 2, 5.5f, 7},  {"explosion", 2, 25, 45}, {"cumulus", 0, 3000, 5000},
  };
  for (const Case& c : cases) {
    const datakit::PeriodMesh& mesh = Named(c.name);
    std::unique_ptr<QVShape> built = datakit::BuildPeriodShape(mesh, 0);
    const std::vector<uint8_t> bytes = StoreShapeFile(*built, datakit::PeriodOldForm(mesh));
    std::unique_ptr<QVShape> back(ParseShapeFile(bytes.data(), bytes.size()));
    ASSERT_NE(back, nullptr) << c.name;
    back->ComputeBounds();
    const Box b = back->Bounds();
    const float lo[3] = {b.minimum.x, b.minimum.y, b.minimum.z}, hi[3] = {b.maximum.x, b.maximum.y, b.maximum.z};
    const float feet = (hi[c.axis] - lo[c.axis]) / 8.0f;
    EXPECT_GE(feet, c.fewestFeet) << c.name << " axis " << c.axis;
    EXPECT_LE(feet, c.mostFeet) << c.name << " axis " << c.axis;
  }
  for (const datakit::PeriodMesh& mesh : datakit::PeriodMeshes())
    for (int32_t level = 0; level < mesh.levels; ++level) {
      std::unique_ptr<QVShape> built = datakit::BuildPeriodShape(mesh, level);
      const std::vector<uint8_t> bytes = StoreShapeFile(*built, datakit::PeriodOldForm(mesh));
      std::unique_ptr<QVShape> back(ParseShapeFile(bytes.data(), bytes.size()));
      ASSERT_NE(back, nullptr) << mesh.name;
      ExpectSpheresHold(back.get(), {}, mesh.name + " level " + std::to_string(level));
    }
}

// The object table's shadow box is drawn in the shape's own frame: world units, z up, flat on
// the ground under the footprint.
TEST_F(PeriodMeshesTest, TheObjectTablesShadowBoxesAreInTheShapesUnits) {
  bool shed = false;
  for (const ObjDatRecord& r : datakit::SampleObjDat()) {
    if (r.entityClass != 9 || r.type != 3) continue;
    shed = true;
    std::unique_ptr<QVShape> built = datakit::BuildPeriodShape(Named("shed"), 0);
    auto* states = dynamic_cast<QVCellAnimPart*>(built->parts[0]);
    ASSERT_NE(states, nullptr);
    const Box b = states->parts[0]->Bounds();  // intact
    // The footprint covers the walls' and at most a few feet more; a foot high, from the ground.
    EXPECT_LE(r.shadowBox[0], b.minimum.x + 8);
    EXPECT_GE(r.shadowBox[0], b.minimum.x - 24);
    EXPECT_GE(r.shadowBox[3], b.maximum.x - 8);
    EXPECT_LE(r.shadowBox[3], b.maximum.x + 24);
    EXPECT_LE(r.shadowBox[1], b.minimum.y + 8);
    EXPECT_GE(r.shadowBox[1], b.minimum.y - 24);
    EXPECT_GE(r.shadowBox[4], b.maximum.y - 8);
    EXPECT_LE(r.shadowBox[4], b.maximum.y + 24);
    EXPECT_EQ(r.shadowBox[2], 0.0f);
    EXPECT_EQ(r.shadowBox[5], 8.0f);
    // The hit box is in feet, in the same axes: the walls stand along z, the length along y.
    EXPECT_EQ(r.box[2], 0.0f);
    EXPECT_NEAR(r.box[5] * 8, b.maximum.z, 3 * 8) << b.maximum.z;
    EXPECT_NEAR(r.box[4] * 8, b.maximum.y, 3 * 8) << b.maximum.y;
    EXPECT_NEAR(r.box[3] * 8, b.maximum.x, 3 * 8) << b.maximum.x;
  }
  EXPECT_TRUE(shed);
}

// Every ground object the flight preloads has four levels to load: its own mesh's or its
// stand-in's, a lorry for the vehicles, guns and columns and a farmhouse for the buildings.
TEST_F(PeriodMeshesTest, EveryPreloadedGroundObjectHasFourLevels) {
  const std::vector<datakit::StandIn> standIns = datakit::StandIns();
  for (const PreloadEntry& e : kPreloadTable) {
    if (e.kind != 0) continue;
    const datakit::PeriodMesh* mesh = nullptr;
    for (const datakit::PeriodMesh& own : datakit::PeriodMeshes())
      if (own.objectClass == uint32_t(e.classCode) && own.objectType == uint32_t(e.type)) mesh = &own;
    for (const datakit::StandIn& s : standIns)
      if (s.objectClass == uint32_t(e.classCode) && s.objectType == uint32_t(e.type)) {
        EXPECT_EQ(mesh, nullptr) << "a stand-in for an object with a mesh of its own";
        mesh = s.mesh;
        EXPECT_EQ(s.mesh->name, e.classCode == 9 ? "farmhouse" : "lorry");
      }
    ASSERT_NE(mesh, nullptr) << e.classCode << ":" << e.type;
    EXPECT_GE(mesh->levels, 4) << e.classCode << ":" << e.type;
  }
}

}  // namespace
