#include "scene3d/material_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/core/state_reset.h"
#include "platform/tests/temp_folder.h"
#include "render3d/shapes/material.h"

namespace {

TEST(Scene3dDump, PrintsAListFileAndRefusesWhatIsNotOne) {
  ResetProgramStateForTest();
  TempFolder temp("vorel_scene3d");
  ASSERT_FALSE(temp.path().empty());
  QVMaterialList list(2, 1);
  list.materials[0]->type = QVMaterial::kTexture;
  list.materials[0]->shading = QVMaterial::kSmooth;
  list.materials[0]->flags = QVMaterial::kTranslucent;
  list.materials[0]->textureName = "water.bmp";
  const std::vector<uint8_t> bytes = StoreMaterialList(list);
  const std::string good = (temp.path() / "water.dml").string(), bad = (temp.path() / "half.dml").string();
  std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 30);

  testing::internal::CaptureStdout();
  EXPECT_EQ(scene3d::DumpCommand({good}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Class type: 20:30 \"QVMaterialList\"\n"
            " fnMaterials: 2\n"
            " Class type: 20:31 \"QVMaterial\"\n"
            " Texture: water.bmp, Translucent, Smooth\n"
            " Class type: 20:31 \"QVMaterial\"\n"
            " Null\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(scene3d::DumpCommand({bad}), 2);
  EXPECT_EQ(scene3d::DumpCommand({(temp.path() / "none.dml").string()}), 2);
  EXPECT_EQ(scene3d::DumpCommand({}), 2);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("is not a whole material list"), std::string::npos);
  EXPECT_NE(errors.find("cannot read"), std::string::npos);
  ResetProgramStateForTest();
}

}  // namespace
