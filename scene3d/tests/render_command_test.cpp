/*
 * Renders a biplane to PNG and compares the result with stored golden pictures, pixel by pixel.
 * The fixture builds the shape and its material list from the period meshes and writes them as
 * files, so each picture passes through storing, loading and drawing. A second run of the same
 * request must give an identical file, and requests with absent input must fail without leaving a
 * picture.
 */
#include "scene3d/render_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "datakit/period_meshes.h"
#include "platform/png_image.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/shape.h"
#include "render3d/shapes/shape_classes.h"
#include "services/state_reset.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector and no error, so callers need to know
// beforehand that it exists.
std::vector<uint8_t> FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class RenderCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    RegisterShapeClasses();
    dir = fs::temp_directory_path() / ("scene3d_render_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The biplane's nearest level and its list under the display object's names.
    const datakit::PeriodMesh& biplane = datakit::PeriodMeshes()[0];
    // The meshes are taken by index, and the golden pictures show the biplane; if the order
    // changes, this stops the test before it compares the wrong model.
    ASSERT_EQ(biplane.name, "biplane");
    std::unique_ptr<QVShape> shape = datakit::BuildPeriodShape(biplane, 0);
    std::unique_ptr<QVMaterialList> list = datakit::BuildPeriodMaterials(biplane, 0);
    const std::vector<uint8_t> dts = StoreShapeFile(*shape, false), dml = StoreMaterialList(*list);
    std::ofstream(dir / "03018000.dts", std::ios::binary).write(reinterpret_cast<const char*>(dts.data()), long(dts.size()));
    // The golden test sets shapePath and leaves listPath alone, so this name has to stay paired
    // with that of the shape.
    std::ofstream(dir / "03019000.dml", std::ios::binary).write(reinterpret_cast<const char*>(dml.data()), long(dml.size()));
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
    ResetProgramStateForTest();
  }
  fs::path dir;
};

// Three poses of the biplane: from ahead and to the right, banked from below and behind, and
// from beside the cockpit with the wing and struts crossing the near plane. World units: the
// first camera stands about 45 ft off the 28 ft span.
TEST_F(RenderCommandTest, TheBiplaneMatchesItsGoldenPicturesByteForByteInPixels) {
  struct Pose {
    const char* name;
    float pose[6];
    float camera[6];
  } poses[] = {
      {"biplane_ahead", {0, 0, 0, 0, 0, 0}, {176, 272, 64, -0.16f, 0, 2.55f}},
      {"biplane_banked", {0, 0, 0, 0.3f, 0, 0.8f}, {-160, -208, -48, 0.15f, 0, -0.65f}},
      {"biplane_near", {0, 0, 0, 0, 0, 0}, {-48, 4, 33.6f, -0.1f, 0, 0.3f}},
  };
  // Just the exact value 1 turns updating on. The null test comes first because a std::string
  // cannot be built from a null pointer.
  const bool update = std::getenv("VOREL_UPDATE_GOLDEN") && std::string(std::getenv("VOREL_UPDATE_GOLDEN")) == "1";
  for (const Pose& p : poses) {
    scene3d::RenderRequest r;
    r.shapePath = (dir / "03018000.dts").string();
    r.outPath = (dir / (std::string(p.name) + ".png")).string();
    for (int i = 0; i < 6; ++i) r.pose[i] = p.pose[i], r.camera[i] = p.camera[i];
    // The size has to match the golden pictures, whose width and height are compared below.
    r.width = 320;
    r.height = 240;
    std::string error;
    ASSERT_TRUE(scene3d::RenderShapePicture(r, &error)) << error;
    const fs::path golden = fs::path(VOREL_SOURCE_DIR) / "scene3d/tests/golden" / (std::string(p.name) + ".png");
    // When updating, the new picture overwrites the golden one in the source tree and is then
    // compared with itself, so such a run says nothing about whether the drawing changed.
    if (update) fs::copy_file(r.outPath, golden, fs::copy_options::overwrite_existing);
    platform::RgbImage got, want;
    ASSERT_TRUE(platform::ReadPng(r.outPath, &got, &error)) << error;
    ASSERT_TRUE(platform::ReadPng(golden.string(), &want, &error)) << error;
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    // Counts pixels, not channels: a pixel that differs in red and blue adds one. The size checks
    // above keep the shared index within both pictures.
    size_t differing = 0;
    for (size_t i = 0; i < got.rgb.size(); i += 3)
      if (got.rgb[i] != want.rgb[i] || got.rgb[i + 1] != want.rgb[i + 1] || got.rgb[i + 2] != want.rgb[i + 2]) ++differing;
    EXPECT_EQ(differing, 0u) << p.name;
    // The same request again gives the same file.
    const std::vector<uint8_t> first = FileBytes(r.outPath);
    // This overwrites outPath, so the first file's bytes had to be read before it. The comparison
    // is of whole files and thus covers the PNG encoding too, which the pixel check does not.
    ASSERT_TRUE(scene3d::RenderShapePicture(r, &error)) << error;
    EXPECT_EQ(FileBytes(r.outPath), first) << p.name;
  }
}

TEST_F(RenderCommandTest, AMissingShapeOrListIsAnErrorNotAPicture) {
  scene3d::RenderRequest r;
  r.outPath = (dir / "none.png").string();
  std::string error;
  // SetUp writes no file of this name, so the shape itself is absent; the second request has a
  // good shape and an explicit list path that leads nowhere.
  r.shapePath = (dir / "03018100.dts").string();
  EXPECT_FALSE(scene3d::RenderShapePicture(r, &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
  r.shapePath = (dir / "03018000.dts").string();
  r.listPath = (dir / "nothing.dml").string();
  EXPECT_FALSE(scene3d::RenderShapePicture(r, &error));
  // Both requests share outPath, so this one check covers the two failures.
  EXPECT_FALSE(fs::exists(r.outPath));
}

}  // namespace
