// The world lists as the scene's own loader reads and binds them: their textures come through the
// resource locator as every other resource does (from the game's volumes too, not only from plain
// files), and their colours are matched against the flight's palette.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datakit/remap_samples.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/render_context.h"
#include "render3d/shapes/tests/palette_bind_cases.h"
#include "render3d/terrain/terrain_scene.h"
#include "render3d/terrain/terrain_seams.h"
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

constexpr uint8_t kMeadow[3] = {84, 112, 60}, kRoad[3] = {150, 128, 96};

const GFXPalette* g_flightPalette = nullptr;

// The flight loads its ground between frames, with no render context current: matched against
// nothing, every colour material of the world lists became index 0 and the colour rows of the
// ground drew black for the whole flight.
TEST_F(TerrainTest, AWorldListsColoursTakeTheFlightPaletteEvenWhenNoContextIsCurrent) {
  QVMaterialList list(3, 1);
  for (int i = 0; i < 3; ++i) {
    QVMaterial& m = *list.materials[static_cast<size_t>(i)];
    m.type = i == 2 ? QVMaterial::kPalette : QVMaterial::kRgb;
    m.shading = i == 1 ? QVMaterial::kSmooth : QVMaterial::kFlat;
    for (int c = 0; c < 3; ++c) m.rgb[c] = (i == 0 ? kMeadow : kRoad)[c];
    m.colorIndex = i == 2 ? 33 : 0;
  }
  std::vector<VolumeItem> items(1);
  items[0].name = "sground.dml";
  items[0].bytes = StoreMaterialList(list);
  std::string error;
  ASSERT_TRUE(PackVolume(Path("lists.vol"), items, VolumeStorage::Stored, 0, 0, &error)) << error;
  ASSERT_EQ(OpenVolumeInSlot(2, std::filesystem::relative(dir_ / "lists.vol").string().c_str()), 1);

  const bindtest::TwoPalettes palettes(kMeadow, kRoad);
  ASSERT_NE(palettes.surface, nullptr);
  for (const bindtest::BindCase& c : bindtest::kBindCases) {
    SCOPED_TRACE(c.what);
    g_flightPalette = palettes.HookAnswer(c);
    TerrainSeams seams;
    seams.palette = c.hook ? +[]() { return g_flightPalette; } : nullptr;
    SetTerrainSeams(seams);
    TerrainScene& scene = GetTerrainScene();
    scene.InitTerrain();  // drops the list the last case kept
    scene.season = 0;
    RenderContext rc(palettes.surface.get());
    if (c.contextCurrent) rc.Activate();
    QVMaterialList* loaded = scene.GetSeasonMaterialList("ground.dml");
    if (c.contextCurrent) rc.Deactivate();
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->materials.size(), 3u);
    EXPECT_EQ(loaded->materials[0]->colorIndex, bindtest::TwoPalettes::Expected(c.from, 0));
    EXPECT_EQ(loaded->materials[1]->colorIndex, bindtest::TwoPalettes::Expected(c.from, 1));
    // A palette-index material keeps its own index whatever the palette.
    EXPECT_EQ(loaded->materials[2]->colorIndex, 33);
    // Lit colours, flat and smooth, as the ground's draw picks its fill by.
    EXPECT_EQ(loaded->materials[0]->rasterMode, 2);
    EXPECT_EQ(loaded->materials[1]->rasterMode, 3);
  }
  SetTerrainSeams(TerrainSeams{});
  GetTerrainScene().InitTerrain();
  CloseVolumeSlot(2);
}

}  // namespace
}  // namespace terrain_test
