#include "scene3d/object_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "datakit/flight_palettes.h"
#include "datakit/object_data.h"
#include "datakit/period_meshes.h"
#include "gfx/chunk_file.h"
#include "platform/png_image.h"
#include "services/state_reset.h"

namespace {

namespace fs = std::filesystem;

// The sample objects drawn from the data set's own files: the palette, the object table and
// the period meshes.
class ObjectPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    root = fs::temp_directory_path() / ("scene3d_objects_" + std::to_string(getpid()));
    fs::create_directories(root / "data");
    ASSERT_TRUE(datakit::BuildFlightPalettes(root));
    ASSERT_TRUE(datakit::BuildPeriodMeshes(root));
    ASSERT_TRUE(chunkio::WriteWholeFile((root / "data" / "OBJDAT.DAT").string().c_str(),
                                        datakit::BuildObjDatFile(datakit::SampleObjDat())));
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
    ResetProgramStateForTest();
  }
  // The picture of one object; its pixels that are not the sky's within the box, and outside.
  void Draw(const std::string& spec, const std::vector<std::string>& more, int inBox[4], int* inside, int* outside) {
    const std::string png = (root / "object.png").string();
    std::vector<std::string> args = {"--object", spec, "--data", (root / "data").string(), "--out", png,
                                     "--size",   "320x240"};
    args.insert(args.end(), more.begin(), more.end());
    testing::internal::CaptureStdout();
    ASSERT_EQ(scene3d::RenderObjectsCommand(args), 0) << spec;
    testing::internal::GetCapturedStdout();
    platform::RgbImage image;
    ASSERT_TRUE(platform::ReadPng(png, &image));
    ASSERT_EQ(image.width, 320);
    const uint8_t* corner = image.rgb.data();
    *inside = *outside = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        const uint8_t* p = &image.rgb[(size_t(y) * 320 + size_t(x)) * 3];
        if (p[0] == corner[0] && p[1] == corner[1] && p[2] == corner[2]) continue;
        const bool in = x >= inBox[0] && x <= inBox[2] && y >= inBox[1] && y <= inBox[3];
        ++(in ? *inside : *outside);
      }
  }
  fs::path root;
};

TEST_F(ObjectPictureTest, TheSampleObjectsDrawWhereTheyStand) {
  struct Case {
    const char* spec;
    std::vector<std::string> more;
    int box[4];    // where the object stands in the 320 x 240 picture
    int fewest;    // pixels it covers at least
  };
  // Camera at the origin looking along +y, z up; each object a little below the eye (world units,
  // eight to the foot: the shed 60 ft off and 6 ft down).
  const std::vector<Case> cases = {
      {"9:3:0@0,480,-48,0,0,0", {}, {60, 80, 260, 200}, 2000},                 // the shed, intact
      {"9:3:0@0,480,-48,0,0,0,damage=0.85", {}, {60, 80, 260, 200}, 300},      // burnt out
      {"12:0:0@0,960,-80,0,0,0", {"--frames", "5"}, {80, 40, 240, 200}, 300},  // the burst, swelling
      {"13:0:0@0,480,-64,0,0,0", {"--frames", "3"}, {100, 60, 220, 200}, 200},   // the smoke ball
      {"4:0:0@0,120,-24,0,0,0", {}, {110, 80, 210, 220}, 200},                   // a soldier
  };
  for (const Case& c : cases) {
    int box[4] = {c.box[0], c.box[1], c.box[2], c.box[3]}, inside = 0, outside = 0;
    Draw(c.spec, c.more, box, &inside, &outside);
    EXPECT_GE(inside, c.fewest) << c.spec;
    EXPECT_EQ(outside, 0) << c.spec;
  }
  // The damage states are different pictures: the burnt-out shed covers less than the intact.
  int box[4] = {0, 0, 319, 239}, intact = 0, burnt = 0, none = 0;
  Draw("9:3:0@0,480,-48,0,0,0", {}, box, &intact, &none);
  Draw("9:3:0@0,480,-48,0,0,0,damage=0.85", {}, box, &burnt, &none);
  EXPECT_LT(burnt, intact);
}

TEST_F(ObjectPictureTest, APictureWantsThePalette) {
  fs::remove(root / "data" / "00000001.spl");
  fs::remove(root / "data" / "vo.vol");
  testing::internal::CaptureStderr();
  EXPECT_EQ(scene3d::RenderObjectsCommand({"--object", "9:3:0@0,480,-48,0,0,0", "--data", (root / "data").string(),
                                           "--out", (root / "x.png").string()}),
            2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("palette"), std::string::npos);
  EXPECT_FALSE(fs::exists(root / "x.png"));
}

}  // namespace
