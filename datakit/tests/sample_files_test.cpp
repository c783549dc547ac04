// The small sample files the game's services read (help, stick settings, paint-scheme lists) and
// the volume tool, as the data set holds them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "datakit/help_file.h"
#include "datakit/joystick_settings.h"
#include "datakit/texture_art.h"
#include "datakit/volume_tool.h"
#include "platform/help_file.h"
#include "platform/tests/temp_folder.h"
#include "services/class_item.h"
#include "services/ini_file.h"
#include "services/resource_cache.h"
#include "services/resource_locator.h"
#include "platform/path_resolver.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/shape_classes.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// A file that can't be opened gives an empty vector and no error, so it shows up in the caller's
// next check.
Bytes Load(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SampleFiles, TheHelpFileHasAPageForEveryTopicTheRoomsAskFor) {
  TempFolder temp("vorel_sample_help");
  const fs::path file = temp.path() / "data" / "vo2.hlp";
  ASSERT_TRUE(datakit::WriteHelpFile(file));
  const Bytes bytes = Load(file);
  std::map<int32_t, platform::HelpPage> pages;
  ASSERT_TRUE(platform::ParseHelpFile(bytes.data(), bytes.size(), &pages));
  const std::map<int32_t, const char*> titles = {
      {0, "Contents"}, {17, "Pilot log"}, {43, "Main menu"}, {71, "Personal information"}};
  for (const auto& [topic, title] : titles) {
    // The count comes before the lookup because operator[] would insert an empty page for a
    // missing topic and upset the size compared at the end.
    ASSERT_EQ(pages.count(topic), 1u) << topic;
    EXPECT_EQ(pages[topic].title, title);
  }
  // The map holds one page a topic, so a page lost on the way or sharing another's number makes
  // the counts differ.
  EXPECT_EQ(pages.size(), datakit::SampleHelpPages().size());
}

TEST(SampleFiles, TheStickSettingsReadBackWithoutWarnings) {
  for (bool rudder : {false, true}) {
    IniFile ini;
    std::vector<std::string> warnings;
    ini.Parse(datakit::JoystickSettingsText(rudder), &warnings);
    EXPECT_TRUE(warnings.empty());
    // The default of 7 is neither expected answer, so a missing key can't pass for a rudder
    // setting of 0.
    EXPECT_EQ(ini.GetInt("controls", "rudderisthirdaxis", 7, &warnings), rudder ? 1 : 0);
  }
}

// The cache's fallback for a missing scheme finds the sample's first list by its name.
TEST(SampleFiles, TheSampleAircraftFallsBackToItsFirstPaintScheme) {
  TempFolder temp("vorel_sample_paint");
  const fs::path old = fs::current_path();
  fs::current_path(temp.path());
  ResetResourceLocatorForTest();
  ResetClassRegistryForTest();
  // The lists are loaded as class items, so the registry is set up and given the shape classes
  // before the cache is asked for one.
  InitClassRegistry();
  RegisterShapeClasses();
  ResetResourceCacheForTest();
  fs::create_directories(temp.path() / "data");
  ASSERT_TRUE(datakit::WriteAircraftTextures(temp.path() / "data"));
  platform::FlushPathCache();
  EXPECT_EQ(datakit::PaintSchemeListName(0), "03019000.dml");
  EXPECT_EQ(datakit::PaintSchemeListName(1), "03019001.dml");
  const std::string missing = datakit::PaintSchemeListName(7);
  // Scheme 1 is loaded first on purpose: the cache then already holds another list of this
  // aircraft, and the fallback must still come out as scheme 0 and not as the one at hand.
  auto* second = static_cast<QVMaterialList*>(
      LoadCachedClassItem(ResourceType::kMaterialList, datakit::PaintSchemeListName(1).c_str()));
  auto* fallback = static_cast<QVMaterialList*>(LoadCachedClassItem(ResourceType::kMaterialList, missing.c_str()));
  ASSERT_NE(second, nullptr);
  ASSERT_NE(fallback, nullptr);
  EXPECT_NE(second, fallback);
  // Five materials at five to the row make a single row.
  EXPECT_EQ(fallback->materialsPerRow, 5);
  EXPECT_EQ(fallback->materials.size(), 5u);
  EXPECT_EQ(fallback->materials[0]->textureName, "linen.bmp");  // scheme 0's, not scheme 1's khaki
  EXPECT_EQ(second->materials[0]->textureName, "khaki.bmp");
  // Undone in the reverse order, the cached lists before the classes they were made from. The
  // working directory goes back before the temporary folder leaves scope.
  ResetResourceCacheForTest();
  ResetClassRegistryForTest();
  fs::current_path(old);
  ResetResourceLocatorForTest();
  platform::FlushPathCache();
}

// `datakit vol cat` and `vol ls` over volumes the services' writer packed.
class VolumeToolTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (temp.path() / name).string(); }
  // Gives an empty string when the tool succeeds and a short text when it fails; callers only tell
  // the two apart. The tool's standard error is merged into its output, so a message for the user
  // lands in `out` too.
  static std::string Run(const std::string& args, Bytes* out) {
    const std::string cmd = std::string(VOREL_BINARY_DIR) + "/datakit vol " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "popen failed";
    out->clear();
    // The pipe is read to its end before pclose, so the tool can finish writing. Output longer
    // than the buffer arrives in several reads, as the 70,000 bytes of noise do.
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out->insert(out->end(), buf, buf + n);
    const int rc = pclose(p);
    return rc == 0 ? "" : "exit " + std::to_string(rc);
  }
  static std::string Cat(const std::string& vol, const std::string& name, Bytes* out) {
    // The quotes matter to the shell: a bare #77 would start a comment there. A path or name must
    // not hold a single quote itself.
    return Run("cat '" + vol + "' '" + name + "'", out);
  }
  TempFolder temp{"vorel_volume_tool"};
};

TEST_F(VolumeToolTest, EveryStorageCodeReadsBackThroughTheTool) {
  // The fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 g(3);
  // Noise hardly compresses and the text repeats itself, which gives the packing codes both
  // extremes. The 28-byte phrase is added whole until the size reaches 200,000, so the text ends
  // at 7,143 copies, 200,004 bytes.
  Bytes noise(70000), text;
  for (auto& b : noise) b = static_cast<uint8_t>(g());
  while (text.size() < 200000)
    for (const char* w = "Camel Fokker Albatros SPAD\r\n"; *w; ++w) text.push_back(static_cast<uint8_t>(*w));
  // The edge cases are an entry with no bytes, one with a single byte, and one that has a number
  // in place of a name.
  const std::vector<VolumeItem> items = {
      {"empty.bin", 0, {}}, {"one.bin", 0, {0x42}}, {"noise.bin", 0, noise}, {"text.txt", 0, text}, {"", 77, {1, 2, 3}}};
  for (VolumeStorage storage : {VolumeStorage::Stored, VolumeStorage::RunLength, VolumeStorage::Lzh}) {
    SCOPED_TRACE(int(storage));
    const std::string path = Path("rt" + std::to_string(static_cast<unsigned>(storage)) + ".vol");
    std::string error;
    ASSERT_TRUE(datakit::PackVolume(path, items, storage, 0, 0, &error)) << error;
    for (const VolumeItem& it : items) {
      // An entry without a name is asked for by its number, here "#77".
      const std::string label = it.name.empty() ? "#" + std::to_string(it.id) : it.name;
      // Each entry is read twice, through the tool's process and by a direct call, and both must
      // give the packed bytes.
      Bytes viaTool, direct;
      ASSERT_EQ(Cat(path, label, &viaTool), "") << label;
      EXPECT_EQ(viaTool, it.bytes) << label;
      ASSERT_TRUE(datakit::ReadVolumeEntry(path, label, &direct, &error)) << error;
      EXPECT_EQ(direct, it.bytes) << label;
    }
  }
}

TEST_F(VolumeToolTest, BadInputFailsWithALine) {
  Bytes out;
  EXPECT_NE(Cat(Path("missing.vol"), "x", &out), "");
  std::string error;
  ASSERT_TRUE(datakit::PackVolume(Path("a.vol"), {{"x", 0, {'1'}}}, VolumeStorage::Stored, 0, 0, &error));
  EXPECT_NE(Cat(Path("a.vol"), "y", &out), "");
  EXPECT_NE(out.size(), 0u);  // one line on stderr
  // Entry names match in either case: "X" finds the entry packed as "x".
  EXPECT_EQ(Cat(Path("a.vol"), "X", &out), "");
  EXPECT_EQ(out, Bytes{'1'});
  ASSERT_EQ(Run("ls '" + Path("a.vol") + "'", &out), "");
  // The listing is compared as exact text, so a change to its columns or spacing shows here.
  EXPECT_EQ(std::string(out.begin(), out.end()), "x 1 0 56\n");
  // A damaged volume or entry is refused, never read past.
  Bytes damaged = Load(Path("a.vol"));
  damaged[0] = 'X';
  // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
  // before the tool opens the file.
  std::ofstream(Path("bad.vol"), std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()),
                                                          static_cast<std::streamsize>(damaged.size()));
  EXPECT_NE(Cat(Path("bad.vol"), "x", &out), "");
  EXPECT_FALSE(datakit::ReadVolumeEntry(Path("bad.vol"), "x", &out, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
