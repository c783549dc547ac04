// scene3d render over the sample sector: a flyover with no gap in the ground, the pictures of
// three poses against their goldens, and the command's errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "datakit/flight_palettes.h"
#include "datakit/ground_textures.h"
#include "datakit/sky_art.h"
#include "platform/trace.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "platform/png_image.h"
#include "render3d/terrain/ground_query.h"
#include "render3d/terrain/terrain_data.h"
#include "scene3d/terrain_render.h"
#include "services/pref_index.h"
#include "services/pref_table.h"
#include "services/state_reset.h"

namespace scene3d {
namespace {

class TerrainRenderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One folder per process: ctest runs the tests of this suite side by side.
    dir_ = new std::filesystem::path(std::filesystem::path(VOREL_BINARY_DIR) /
                                     ("terrain_render_test_" + std::to_string(getpid())));
    std::filesystem::remove_all(*dir_);
    std::filesystem::create_directories(*dir_ / "data");
    ok_ = datakit::BuildSampleTerrainFiles(*dir_) && datakit::BuildSampleGround(*dir_) &&
          datakit::BuildFlightPalettes(*dir_) && datakit::BuildSkyArt(*dir_);
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    delete dir_;
  }
  void SetUp() override {
    ResetProgramStateForTest();
    ASSERT_TRUE(ok_);
  }
  void TearDown() override { ResetProgramStateForTest(); }
  static std::string Ted() { return (*dir_ / "data" / "vorel1.ted").string(); }

  static std::filesystem::path* dir_;
  static bool ok_;
};
std::filesystem::path* TerrainRenderTest::dir_ = nullptr;
bool TerrainRenderTest::ok_ = false;

struct Frames {
  std::vector<TerrainPictureStats> stats;
  std::vector<std::vector<uint8_t>> pixels;
  uint8_t rgb[768] = {};
};

void Keep(void* user, int32_t, const GFXBitmap& frame, const GFXPalette& palette, const TerrainPictureStats& s) {
  auto* f = static_cast<Frames*>(user);
  f->stats.push_back(s);
  std::vector<uint8_t> p(static_cast<size_t>(frame.width * frame.height));
  for (int32_t y = 0; y < frame.height; ++y)
    std::copy_n(frame.Row(y), frame.width, p.begin() + static_cast<ptrdiff_t>(y) * frame.width);
  f->pixels.push_back(std::move(p));
  for (int i = 0; i < 256; ++i)
    f->rgb[3 * i] = palette.entries[i].red, f->rgb[3 * i + 1] = palette.entries[i].green,
                 f->rgb[3 * i + 2] = palette.entries[i].blue;
}

// Over the quick-start field, 1,000 units above the ground, looking down 0.9 radians: the whole
// picture lies on ground nearer than the view distance, so a background pixel is a gap: a
// missing tile, a torn seam between levels, or a texel sampled outside its texture.
TEST_F(TerrainRenderTest, FlyoverLeavesNoGapInTheGround) {
  TerrainData t;
  ASSERT_EQ(OpenTerrainVolume(t, Ted()), 1);
  std::vector<Vector3> positions, angles;
  for (int i = 0; i < 60; ++i) {
    const float x = 3012518.0f + 211.0f * i, y = 2000251.0f + 977.0f * i;
    positions.push_back({x, y, static_cast<float>(GetGroundHeight(&t, x, y)) + 1000.0f + 40.0f * i});
    angles.push_back({-0.9f, 0.0f, 0.05f * i - 1.2f});
  }
  Frames f;
  std::string error;
  TerrainPicture pic;
  pic.terrain = Ted();
  ASSERT_TRUE(RenderTerrainPoses(pic, positions, angles, &Keep, &f, &error)) << error;
  ASSERT_EQ(f.stats.size(), 60u);
  for (size_t i = 0; i < f.stats.size(); ++i) {
    EXPECT_GT(f.stats[i].polygons, 100) << "frame " << i;
    std::string where;
    for (int k = 0, shown = 0; k < 640 * 480 && shown < 6; ++k)
      if (f.pixels[i][static_cast<size_t>(k)] == 0) where += " " + std::to_string(k % 640) + "," + std::to_string(k / 640), ++shown;
    EXPECT_EQ(f.stats[i].background, 0) << "frame " << i << " at" << where;
  }
}

// Below the horizon row of a camera pitched down by p (window half-height 0.75 at distance 1),
// every row whose ray meets the lowest ground within 30,000 units is ground.
TEST_F(TerrainRenderTest, ThreePosesMatchTheirGoldens) {
  const std::vector<Vector3> positions = {{3012518, 2030251, 3000}, {2990000, 2010000, 9000}, {3050000, 2070000, 2500}};
  const std::vector<Vector3> angles = {{-0.5f, 0, 0.8f}, {-0.3f, 0, 2.5f}, {-0.7f, 0.2f, -2.0f}};
  const char* dates[] = {"summer", "autumn", "winter"};
  const int32_t months[] = {7, 10, 1};
  for (size_t k = 0; k < positions.size(); ++k) {
    SCOPED_TRACE(dates[k]);
    Frames f;
    std::string error;
    TerrainPicture pic;
    pic.terrain = Ted();
    pic.month = months[k];
    pic.day = 15;
    ASSERT_TRUE(RenderTerrainPoses(pic, {positions[k]}, {angles[k]}, &Keep, &f, &error)) << error;
    ASSERT_EQ(f.pixels.size(), 1u);
    const std::vector<uint8_t>& p = f.pixels[0];
    const float pitch = -angles[k].x, h = positions[k].z, reach = 30000.0f;  // well inside the sector
    int32_t gaps = 0, ground = 0;
    for (int y = 0; y < 480; ++y) {
      const float below = pitch + std::atan((y - 239.5f) / 320.0f);
      if (below <= 0.0f || h / std::tan(below) > reach) continue;
      for (int x = 0; x < 640; ++x) ++ground, gaps += p[static_cast<size_t>(y * 640 + x)] == 0;
    }
    EXPECT_GT(ground, 640 * 100);
    EXPECT_EQ(gaps, 0);
    const std::string golden = std::string(VOREL_SOURCE_DIR) + "/scene3d/tests/golden/terrain_" + dates[k] + ".png";
    if (const char* u = std::getenv("VOREL_UPDATE_GOLDEN"); u && std::string(u) == "1") {
      ASSERT_TRUE(platform::WriteIndexedPng(golden, 640, 480, p.data(), 640, f.rgb));
      continue;
    }
    platform::RgbImage want;
    ASSERT_TRUE(platform::ReadPng(golden, &want)) << golden;
    ASSERT_EQ(want.width, 640);
    ASSERT_EQ(want.height, 480);
    int differ = 0;
    for (int i = 0; i < 640 * 480; ++i)
      for (int c = 0; c < 3; ++c) differ += want.rgb[static_cast<size_t>(3 * i + c)] != f.rgb[3 * p[static_cast<size_t>(i)] + c];
    EXPECT_EQ(differ, 0) << golden << " (VOREL_UPDATE_GOLDEN=1 writes it again)";
  }
}

// One pose drawn with the "submit" trace caught: its lines go to *lines.
::testing::AssertionResult RenderWithSubmitTrace(const TerrainPicture& pic, const Vector3& position, const Vector3& angles,
                                                 Frames* f, std::istringstream* lines) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  platform::SetTraceStream(out);
  platform::SetTraceTopics("submit");
  std::string error;
  const bool drawn = RenderTerrainPoses(pic, {position}, {angles}, &Keep, f, &error);
  platform::SetTraceTopics("");
  platform::SetTraceStream(nullptr);
  std::fclose(out);
  lines->str(text);
  std::free(text);
  if (!drawn) return ::testing::AssertionFailure() << error;
  return ::testing::AssertionSuccess();
}

// From the sector's corner across to the far hills: the ground beyond the haze start goes out
// with each vertex's haze (flag 0x40) on the textured modes, and at a haze level on the flat
// colours (which carry no per-vertex haze); near ground carries none.
TEST_F(TerrainRenderTest, FarGroundIsSentWithItsVertexHaze) {
  struct Case {
    Vector3 position, angles;
    bool far;
  };
  for (const Case& c : {Case{{2950000, 1967000, 3000}, {-0.05f, 0, -0.785f}, true},
                        Case{{3012518, 2030251, 3000}, {-0.5f, 0, 0.8f}, false}}) {
    TerrainPicture pic;
    pic.terrain = Ted();
    Frames f;
    std::istringstream lines;
    ASSERT_TRUE(RenderWithSubmitTrace(pic, c.position, c.angles, &f, &lines));
    int32_t hazedTextured = 0, hazedFlat = 0, textured = 0;
    std::string line;
    while (std::getline(lines, line)) {
      int mode = 0, n = 0;
      unsigned flags = 0;
      if (std::sscanf(line.c_str(), "submit mode %d n %d flags %x", &mode, &n, &flags) != 3) continue;
      if (mode >= 4) ++textured, hazedTextured += (flags & 0x40) != 0;
      if (mode <= 2) hazedFlat += (flags & 0x40) != 0;
    }
    EXPECT_GT(textured, 1000);
    EXPECT_EQ(hazedFlat, 0);
    if (c.far)
      EXPECT_GT(hazedTextured, 100);
    else
      EXPECT_EQ(hazedTextured, 0);
  }
}

// Smooth ground shading under the midday sun: the ground goes out lit per vertex (the smooth
// textured modes) and the picture is not the flat-shaded one.
TEST_F(TerrainRenderTest, SmoothGroundIsLitPerVertex) {
  const Vector3 position{3012518, 2030251, 3000}, angles{-0.5f, 0, 0.8f};
  std::vector<uint8_t> pictures[2];
  double brightness[2] = {};
  for (int32_t shading = 0; shading < 2; ++shading) {
    SetPref(pref::kGroundShading, shading);
    TerrainPicture pic;
    pic.terrain = Ted();
    pic.sky = true;
    Frames f;
    std::istringstream lines;
    ASSERT_TRUE(RenderWithSubmitTrace(pic, position, angles, &f, &lines));
    int32_t smooth = 0, flat = 0;
    std::string line;
    while (std::getline(lines, line)) {
      int mode = 0;
      if (std::sscanf(line.c_str(), "submit mode %d", &mode) != 1) continue;
      smooth += mode == 6 || mode == 9;
      flat += mode == 5 || mode == 8;
    }
    EXPECT_GT(shading ? smooth : flat, 1000) << shading;
    EXPECT_EQ(shading ? flat : smooth, 0) << shading;
    pictures[shading] = f.pixels.at(0);
    // The lower half is ground: its mean brightness.
    double sum = 0;
    for (size_t i = pictures[shading].size() / 2; i < pictures[shading].size(); ++i) {
      const uint8_t* c = &f.rgb[3 * pictures[shading][i]];
      sum += c[0] + c[1] + c[2];
    }
    brightness[shading] = sum / static_cast<double>(pictures[shading].size() / 2);
  }
  int32_t differ = 0;
  for (size_t i = 0; i < pictures[0].size(); ++i) differ += pictures[0][i] != pictures[1][i];
  EXPECT_GT(differ, 640 * 48);
  // Lit by the same sun, vertex by vertex instead of triangle by triangle: about as bright.
  EXPECT_NEAR(brightness[1], brightness[0], brightness[0] * 0.15);
}

TEST_F(TerrainRenderTest, RefusesWhatItCannotDraw) {
  struct Case {
    std::vector<std::string> args;
  };
  const std::string out = (*dir_ / "x.png").string();
  for (const Case& c : {Case{{"--terrain", Ted(), "--date", "1917-13-01", "--camera", "0,0,0,0,0,0", "--out", out}},
                        Case{{"--terrain", Ted(), "--date", "1917-07-01", "--camera", "0,0,nan,0,0,0", "--out", out}},
                        Case{{"--terrain", Ted(), "--date", "1917-07-01", "--out", out}},
                        Case{{"--terrain", (*dir_ / "none.ted").string(), "--date", "1917-07-01", "--camera",
                              "0,0,0,0,0,0", "--out", out}},
                        Case{{"--terrain", Ted(), "--date", "1917-07-01", "--camera", "0,0,0,0,0,0", "--out", out,
                              "--sky", "yes"}},
                        Case{{"--terrain", Ted(), "--date", "1917-07-01", "--camera", "0,0,0,0,0,0", "--out", out,
                              "--weather", "6"}},
                        Case{{"--terrain", Ted(), "--date", "1917-07-01", "--camera", "0,0,0,0,0,0", "--out", out,
                              "--time", "24:00"}},
                        Case{{"--terrain", Ted(), "--date", "1917-07-01", "--camera", "0,0,0,0,0,0", "--out", out,
                              "--lat", "91"}},
                        Case{{"--shape", "a.dts"}}})
    EXPECT_EQ(RenderTerrainCommand(c.args), 2);
  EXPECT_FALSE(std::filesystem::exists(out));
}

// With the sky the background is the sky: the bands, clouds and bodies cover what the terrain
// leaves; the trace tells the weather's layers and palette set frame by frame.
TEST_F(TerrainRenderTest, TheSkyFillsTheBackgroundAndTracesEachFrame) {
  const Vector3 position{3012518, 2030251, 3000}, level{0.05f, 0, 0.8f};
  std::string error;
  TerrainPicture bare;
  bare.terrain = Ted();
  Frames without;
  ASSERT_TRUE(RenderTerrainPoses(bare, {position}, {level}, &Keep, &without, &error)) << error;
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  platform::SetTraceStream(out);
  platform::SetTraceTopics("sky,daylight");
  struct Case {
    int32_t weather, hour;
    const char* line;
  };
  std::string lines;
  for (const Case& c : {Case{1, 12, "sky weather 1 palette 1 celestial 1 far 0 near 0 shadows 0"},
                        Case{4, 12, "sky weather 4 palette 4 celestial 0 far 0 near 0 shadows 0"},
                        Case{0, 1, "sky weather 0 palette 1 celestial 1 far 0 near 0 shadows 0"}}) {
    TerrainPicture pic = bare;
    pic.sky = true;
    pic.weather = c.weather;
    pic.hour = c.hour;
    Frames with;
    ASSERT_TRUE(RenderTerrainPoses(pic, {position}, {level}, &Keep, &with, &error)) << error;
    EXPECT_LT(with.stats[0].background * 20, without.stats[0].background) << c.weather;
    lines += c.line;
  }
  platform::SetTraceTopics("");
  platform::SetTraceStream(nullptr);
  std::fclose(out);
  const std::string traced = text;
  std::free(text);
  for (const char* want : {"sky weather 1 palette 1 celestial 1 far 0 near 0 shadows 0\n",
                           "sky weather 4 palette 4 celestial 0 far 0 near 0 shadows 0\n",
                           "sky weather 0 palette 1 celestial 1 far 0 near 0 shadows 0\n"})
    EXPECT_NE(traced.find(want), std::string::npos) << want << " in " << traced;
  // Midday and night by the daylight line: the sun's height, the stars and the moon's face.
  EXPECT_NE(traced.find("stars 0 moon"), std::string::npos) << traced;
  EXPECT_NE(traced.find("stars 1 moon"), std::string::npos) << traced;
  EXPECT_NE(traced.find("n\n"), std::string::npos) << traced;
}

}  // namespace
}  // namespace scene3d
