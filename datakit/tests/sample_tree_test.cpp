/*
 * Builds the sample game tree in a temporary folder and checks what lands there. Most tests call
 * RunBuild on the fixture's root and then look files up through ResolvePath, which accepts
 * backslashes and gives back the host's path. One test builds three times over the same root, to
 * show that files the player has changed or renamed survive. Another leaves the build out and
 * calls MakeGameFolder directly. The preference files are read back as raw bytes and compared with
 * the built-in table, or loaded as a string table.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "services/stream_io.h"
#include "services/string_table.h"
#include "datakit/datakit.h"
#include "datakit/sample_tree.h"
#include "services/pref_table.h"
#include "platform/path_resolver.h"
#include "platform/tests/temp_folder.h"
#include "services/record_file.h"

namespace fs = std::filesystem;

namespace {

class SampleTree : public ::testing::Test {
 protected:
  // With an empty root the joined paths would be relative, and a build would write into the
  // working directory. The failed assertion keeps the test body from running.
  void SetUp() override { ASSERT_FALSE(root.empty()); }
  TempFolder temp{"vorel_tree"};
  // Members are initialised in the order they are declared, so this has to stay below `temp`.
  fs::path root = temp.path();
};

TEST_F(SampleTree, BuildLaysOutEveryFolderTheLocatorSearches) {
  ASSERT_TRUE(datakit::RunBuild(root));
  std::string host;
  for (const std::string& f : datakit::InstallFolders())
    EXPECT_EQ(platform::ResolvePath((root / f).string(), &host), platform::PathKind::Folder) << f;
  for (const std::string& f : datakit::CdFolders())
    EXPECT_EQ(platform::ResolvePath((root / datakit::kCdFolderName / f).string(), &host), platform::PathKind::Folder) << f;
}

// Building again over an installed game (as ./run.sh does on every start) never replaces what the
// player owns: his preferences, his settings file, his stick's settings.
TEST_F(SampleTree, ABuildOverAnInstallKeepsThePlayersFiles) {
  ASSERT_TRUE(datakit::RunBuild(root));
  auto load = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const fs::path owned[] = {root / "data" / "voprefs.dat", root / "settings.cfg", root / "vo2sim.ini",
                            root / "groundf.ini"};
  for (const fs::path& f : owned) {
    // The first build has to have made all four files; otherwise the append below would create
    // them and the test would prove nothing.
    ASSERT_TRUE(fs::exists(f)) << f;
    // Appending leaves the built content in place and adds a mark that a rewritten file would
    // lose. The temporary stream closes at the end of the statement, before the files are read.
    std::ofstream(f, std::ios::binary | std::ios::app) << "# the player's own";
  }
  std::vector<std::string> before;
  for (const fs::path& f : owned) before.push_back(load(f));
  ASSERT_TRUE(datakit::RunBuild(root));
  for (size_t i = 0; i < std::size(owned); ++i) EXPECT_EQ(load(owned[i]), before[i]) << owned[i];
  // The game finds them in any case, so they are the player's in any case too.
  const fs::path renamed[] = {root / "data" / "VOPREFS.DAT", root / "Settings.cfg", root / "VO2SIM.INI",
                              root / "GroundF.ini"};
  // Only the case of the names changes, so the old spellings are gone just where the file system
  // tells case apart. The check that they were not made again depends on that.
  for (size_t i = 0; i < std::size(owned); ++i) fs::rename(owned[i], renamed[i]);
  ASSERT_TRUE(datakit::RunBuild(root));
  for (size_t i = 0; i < std::size(owned); ++i) {
    EXPECT_EQ(load(renamed[i]), before[i]) << renamed[i];
    EXPECT_FALSE(fs::exists(owned[i])) << owned[i] << " was made again beside the player's";
  }
}

TEST_F(SampleTree, DefaultPreferencesLoadAsTheBuiltInTable) {
  ASSERT_TRUE(datakit::RunBuild(root));
  std::string host;
  ASSERT_EQ(platform::ResolvePath((root / "data\\voprefs.dat").string(), &host), platform::PathKind::File);
  std::ifstream in(host, std::ios::binary);
  // The extra parentheses keep the compiler from reading this line as a function declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Sixty values of four bytes each.
  ASSERT_EQ(bytes.size(), 240u);
  PrefTable defaults;
  for (int i = 0; i < 60; ++i) {
    // The lowest byte comes first: 2C 01 00 00 is 44 + 256 = 300, and four FF bytes give -1. The
    // top byte is made unsigned so that its shift can reach the sign bit.
    int32_t v = static_cast<int32_t>(bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
                                     static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
    EXPECT_EQ(v, defaults.values[i]) << i;
  }
}

TEST_F(SampleTree, FoldersInAnotherCaseAreReusedNotDoubled) {
  fs::create_directories(root / "DATA");
  fs::path made;
  ASSERT_TRUE(datakit::MakeGameFolder(root, "Data\\Video", &made));
  // The existing DATA keeps its spelling, while the part that had to be made is in lower case
  // whatever the caller wrote.
  EXPECT_EQ(made, root / "DATA" / "video");
  EXPECT_TRUE(fs::is_directory(made));
  EXPECT_FALSE(fs::exists(root / "data"));
  // A third spelling must lead to the same two folders, now that both exist.
  ASSERT_TRUE(datakit::MakeGameFolder(root, "data\\VIDEO", &made));
  EXPECT_EQ(made, root / "DATA" / "video");
}

TEST_F(SampleTree, PreferenceTextsHoldEveryIdInUse) {
  ASSERT_TRUE(datakit::RunBuild(root));
  std::string host;
  ASSERT_EQ(platform::ResolvePath((root / "data\\tpref.dat").string(), &host), platform::PathKind::File);
  std::ifstream in(host, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  MemRWStream s(static_cast<int32_t>(bytes.size()), bytes.data());
  RecordFile rf;
  ASSERT_EQ(rf.Open(&s), 1);
  StringTable t;
  ASSERT_EQ(t.Load(rf), 1);
  // The low-memory warning (buttons, caption, seven lines) and the disc prompt.
  for (uint32_t id : {17u, 18u, 1010u, 1011u, 1012u, 1013u, 1014u, 1015u, 1016u, 1017u, 1100u, 1101u, 1102u}) {
    // A missing id ends the test here, before strlen could be handed a null pointer.
    ASSERT_NE(t.Find(id), nullptr) << id;
    EXPECT_GT(std::strlen(t.Find(id)), 0u) << id;
  }
}

}  // namespace
