#include "datakit/period_meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <string>
#include <vector>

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
    EXPECT_LT(outside({0, 0, 700}), 0) << level;
    EXPECT_GT(outside({0, 0, 2500}), 0) << level;
    EXPECT_GT(outside({3000, 0, 500}), 0) << level;
  }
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
