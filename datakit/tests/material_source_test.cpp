/*
 * Follows material lists from their text source to materials with bound textures.
 * ParseMaterialSource is tried on strings, good and malformed, while CompileMaterialList turns the
 * sample sources into .dml files that ParseMaterialList reads again. The last test loads a list by
 * its path with LoadMaterialListFile, which depends on the current folder, the path cache and the
 * search folder. Those outlive a single test, so the fixture and that test put state back as they
 * go.
 */
#include "datakit/material_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "services/resource_cache.h"
#include "services/resource_locator.h"
#include "services/state_reset.h"
#include "datakit/texture_art.h"
#include "platform/path_resolver.h"
#include "platform/tests/temp_folder.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/shape_classes.h"

namespace fs = std::filesystem;

namespace {

class MaterialSourceTest : public ::testing::Test {
 protected:
  // The shape classes are registered after the reset, so the reset cannot undo the registration.
  void SetUp() override {
    ASSERT_FALSE(temp.path().empty());
    ResetProgramStateForTest();
    RegisterShapeClasses();
  }
  // The temporary folder is a member and outlives this call. Flushing here keeps paths found in it
  // from reaching the next test.
  void TearDown() override {
    platform::FlushPathCache();
    ResetProgramStateForTest();
  }
  TempFolder temp{"vorel_dml"};
};

TEST_F(MaterialSourceTest, EachLineBecomesOneMaterialAndRowsFollowEachOther) {
  std::string error;
  // The fields are type, shading, colour, flags, orientation and, for a texture, its name; a dash
  // means none. Materials are stored row after row, so the palette line, second in the second row,
  // is at 1 x 2 + 1 = 3.
  std::unique_ptr<QVMaterialList> list = datakit::ParseMaterialSource(
      "# two by two\n"
      "rgb smooth 96,70,44 translucent 0\n"
      "texture flat - perspective,transparent 6 canvas.bmp   # trailing words are comments\n"
      "row\n"
      "null\n"
      "palette unlit 187 - 3\n",
      &error);
  ASSERT_NE(list, nullptr) << error;
  EXPECT_EQ(list->materialsPerRow, 2);
  EXPECT_EQ(list->rows, 2);
  const QVMaterial& rgb = *list->materials[0];
  EXPECT_EQ(rgb.type, QVMaterial::kRgb);
  EXPECT_EQ(rgb.shading, QVMaterial::kSmooth);
  EXPECT_EQ(rgb.rgb[0], 96);
  EXPECT_EQ(rgb.rgb[2], 44);
  EXPECT_EQ(rgb.flags, QVMaterial::kTranslucent);
  const QVMaterial& tex = *list->materials[1];
  // The orientation shares the flags word from bit 3 upwards: 6 is stored as 48, clear of the flag
  // bits 1, 2 and 4.
  EXPECT_EQ(tex.flags, QVMaterial::kPerspective | QVMaterial::kTransparent | 6u << 3);
  EXPECT_EQ(tex.textureName, "canvas.bmp");
  EXPECT_EQ(list->materials[2]->type, QVMaterial::kNull);
  EXPECT_EQ(list->materials[3]->colorIndex, 187);
  EXPECT_EQ(list->materials[3]->Orientation(), 3);
}

TEST_F(MaterialSourceTest, MalformedLinesAreReportedWithTheirNumber) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "0: no materials"},
      {"wood flat 3 - 0\n", "1: unknown material type"},
      {"palette glossy 3 - 0\n", "1: unknown shading"},
      {"palette flat 256 - 0\n", "1: a palette material needs a colour index 0-255"},
      {"rgb flat 1,2 - 0\n", "1: an rgb material needs R,G,B"},
      {"rgb flat 1,2,3, - 0\n", "1: an rgb material needs R,G,B"},
      {"texture flat 4 - 0 a.bmp\n", "1: only palette and rgb materials have a colour"},
      {"palette flat 3 shiny 0\n", "1: unknown flag \"shiny\""},
      {"palette flat 3 - 8\n", "1: the orientation is 0-7"},
      {"texture flat - - 0\n", "1: a texture line is"},
      {"texture flat - - 0 abcdefghijklmnop.bmp\n", "1: a texture name has at most 19 characters"},
      {"null\nrow\nnull\nnull\n", "4: every row must hold as many materials as the first"},
      {"row\n", "1: a row without materials"},
      {"null\nrow\n", "2: the last row has no materials"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(datakit::ParseMaterialSource(c.text, &error), nullptr) << c.text;
    // Matches only the start of the message, so its wording may go on after the expected part.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave " << error;
  }
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(MaterialSourceTest, TheSampleListsCoverEveryKindOfMaterial) {
  const fs::path sources = fs::path(VOREL_SOURCE_DIR) / "datakit/materials";
  std::set<int> kinds, flags, orientations;
  // The names end with a null pointer. The three sets gather over all the lists, so coverage is
  // asked of the samples together, not of each one.
  for (const char* const* name = datakit::SampleMaterialLists(); *name; ++name) {
    std::string error;
    const fs::path out = temp.path() / (std::string(*name) + ".dml");
    ASSERT_TRUE(datakit::CompileMaterialList(sources / (std::string(*name) + ".txt"), out, &error)) << error;
    const std::vector<uint8_t> bytes = ReadAll(out);
    // Reads the compiled bytes back, so what is counted below is what the file holds, not what the
    // text said.
    std::unique_ptr<QVMaterialList> list(ParseMaterialList(bytes.data(), bytes.size()));
    ASSERT_NE(list, nullptr) << *name;
    EXPECT_GE(list->rows, 2) << *name;
    if (std::string(*name) == "terrain") {
      EXPECT_EQ(list->rows, 3);
    }
    for (const QVMaterial* m : list->materials) {
      // Shading runs from 0 to 2, so each pair gets its own number: type 2 with shading 1 gives 7.
      // Types 1 to 3 fill 3 to 11, and 0 is type 0 with shading 0.
      kinds.insert(m->type * 3 + m->shading);
      for (uint32_t bit : {1u, 2u, 4u})
        if (m->flags & bit) flags.insert(static_cast<int>(bit));
      if (m->type == QVMaterial::kTexture) orientations.insert(m->Orientation());
    }
  }
  for (int type = 1; type <= 3; ++type)
    for (int shading = 0; shading < 3; ++shading) EXPECT_TRUE(kinds.count(type * 3 + shading)) << type << shading;
  EXPECT_TRUE(kinds.count(0));
  EXPECT_EQ(flags.size(), 3u);
  EXPECT_EQ(orientations.size(), 8u);
}

TEST_F(MaterialSourceTest, TheShippedSchemeListLoadsAndBindsItsTextures) {
  const fs::path data = temp.path() / "data";
  fs::create_directories(data);
  ASSERT_TRUE(datakit::WriteAircraftTextures(data));
  const fs::path old = fs::current_path();
  // The list is named relative to the current folder, so the move comes first and the flush then
  // drops answers found from the old one.
  fs::current_path(temp.path());
  platform::FlushPathCache();
  // The list's folder is the search folder while it loads; its textures are found beside it.
  SetSearchDir("data\\");
  QVMaterialList* list = LoadMaterialListFile("data\\03019000.dml", nullptr, true);
  // Moved back before the first assertion: a failed ASSERT returns at once and would leave later
  // tests in the temporary folder.
  fs::current_path(old);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Count(), 5);
  EXPECT_EQ(list->materials[0]->textureName, "linen.bmp");
  EXPECT_NE(list->materials[0]->texture, nullptr);
  EXPECT_EQ(list->materials[0]->rasterMode, 8);  // flat, perspective
  EXPECT_EQ(list->materials[2]->rasterMode, 5);  // the propeller: flat, affine
  EXPECT_EQ(list->materials[4]->rasterMode, 2);  // the struts' varnish, matched at bind
  // The textures are let go while the list still exists to name them; the list itself is deleted
  // by this test.
  list->UnbindAll();
  delete list;
}

}  // namespace
