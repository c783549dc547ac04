#include "datakit/period_meshes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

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
    EXPECT_GE(mesh.levels, mesh.name == "haystack" ? 1 : 3) << mesh.name;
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

}  // namespace
