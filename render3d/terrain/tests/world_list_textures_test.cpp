// The world lists' textures come through the resource locator as every other resource does:
// from the game's volumes too, not only from plain files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datakit/remap_samples.h"
#include "render3d/shapes/material.h"
#include "render3d/terrain/terrain_scene.h"
#include "render3d/terrain/tests/terrain_fixture.h"
#include "services/resource_locator.h"
#include "services/volume_stream.h"

namespace terrain_test {
namespace {

TEST_F(TerrainTest, AWorldListFindsItsTexturesInAMountedVolume) {
  QVMaterialList list(2, 1);
  for (int i = 0; i < 2; ++i) {
    QVMaterial& m = *list.materials[static_cast<size_t>(i)];
    m.type = QVMaterial::kTexture;
    m.textureName = i == 0 ? "tfield.bmp" : "tmissing.bmp";
  }
  std::vector<RGBEntry> table(256);
  for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), 100, 50};
  std::vector<uint8_t> pixels(64 * 64);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(16 + i % 7);
  std::vector<VolumeItem> items(2);
  items[0].name = "sground.dml";
  items[0].bytes = StoreMaterialList(list);
  items[1].name = "tfield.bmp";
  items[1].bytes = datakit::remap::MakeBmp8(64, 64, table, pixels);
  std::string error;
  ASSERT_TRUE(PackVolume(Path("lists.vol"), items, VolumeStorage::Stored, 0, 0, &error)) << error;
  const std::string relative = std::filesystem::relative(dir_ / "lists.vol").string();
  ASSERT_EQ(OpenVolumeInSlot(2, relative.c_str()), 1);

  TerrainScene& scene = GetTerrainScene();
  scene.season = 0;
  QVMaterialList* loaded = scene.GetSeasonMaterialList("ground.dml");
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->materials.size(), 2u);
  EXPECT_NE(loaded->materials[0]->texture, nullptr);
  EXPECT_EQ(loaded->materials[1]->texture, nullptr);  // not anywhere: left without one
  CloseVolumeSlot(2);
}

}  // namespace
}  // namespace terrain_test
