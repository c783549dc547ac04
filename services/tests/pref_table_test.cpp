#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "services/program_state.h"
#include "services/program_variant.h"
#include "services/resource_locator.h"
#include "services/tests/test_variant.h"
#include "platform/file.h"
#include "platform/settings.h"
#include "platform/tests/temp_folder.h"
#include "services/pref_table.h"

namespace fs = std::filesystem;

namespace {

// Runs each case in a fresh install folder as the current folder (the work folder is ".\").
class PrefTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root.empty());
    fs::create_directories(root / "data");
    old = fs::current_path();
    fs::current_path(root);
    PrefTable::ResetForTest();
    ProgramState::ResetForTest();
    ResetResourceLocatorForTest();
    platform::Settings::ResetForTest();
  }
  void TearDown() override {
    fs::current_path(old);
    PrefTable::ResetForTest();
    ProgramState::ResetForTest();
    SetProgramVariant(nullptr);
    ResetResourceLocatorForTest();
    platform::Settings::ResetForTest();
  }
  std::vector<uint8_t> FileBytes() {
    std::ifstream in(root / "data" / "voprefs.dat", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void WriteFile(const std::vector<uint8_t>& bytes) {
    std::ofstream(root / "data" / "voprefs.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<uint8_t> Values(std::initializer_list<int32_t> vals) {
    std::vector<uint8_t> out;
    for (int32_t v : vals)
      for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
    return out;
  }

  TempFolder temp{"vorel_prefs"};
  fs::path root = temp.path(), old;
};

TEST_F(PrefTableTest, DefaultsAreInForceWithoutAFile) {
  const int32_t expect[60] = {0,   100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 0,   1,   1, 0,
                              0,   100, 0,   0,   0,   1,   0,   100, 100, 100, 0,   0,   0,   0, 0,
                              0,   1,   1,   1,   1,   1,   100, 100, 0,   0,   100, 100, 256, 256, 0,
                              0,   0,   5,   13,  640, 480, 0,   640, 480, 0,   0,   0,   1,   1, 0};
  EXPECT_EQ(LoadPrefs(), 0);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(GetPref(i), expect[i]) << "preference " << i;
  // Sound at 100 percent, 640 x 480 full screen, calibration not yet asked.
  EXPECT_FLOAT_EQ(GetPrefScaled(23), 1.0f);
  EXPECT_EQ(GetPref(51), 0);
  EXPECT_EQ(GetPref(15), 0);
}

TEST_F(PrefTableTest, ScaledValuesTruncateAndReadUnsigned) {
  SetPrefScaled(23, 0.759f);
  EXPECT_EQ(GetPref(23), 75);
  EXPECT_FLOAT_EQ(GetPrefScaled(23), 0.75f);
  SetPrefScaled(22, -0.5f);
  EXPECT_EQ(GetPref(22), -50);
  EXPECT_FLOAT_EQ(GetPrefScaled(22), static_cast<float>(4294967246.0 * 0.01));
}

TEST_F(PrefTableTest, SaveThenLoadGivesTheSameTableByteForByte) {
  int32_t want[60];
  for (int i = 0; i < 60; ++i) want[i] = i * 1000 - 7 + (i == 59 ? INT32_MIN : 0);
  // Sizes and indices within their ranges (others would take their defaults on load).
  for (auto [i, v] : {std::pair{11, 2}, {12, 6}, {13, 1}, {15, 2}, {44, 5}, {48, 23}, {49, 1024}, {50, 768},
                      {51, 1}, {52, 320}, {53, 240}})
    want[i] = v;
  for (int i = 0; i < 60; ++i) SetPref(i, want[i]);
  SetPref(54, GetPref(51));
  want[54] = want[51];
  ASSERT_EQ(SavePrefs(), 1);
  std::vector<uint8_t> saved = FileBytes();
  ASSERT_EQ(saved.size(), 240u);
  EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.begin() + 4), Values({-7}));
  for (const auto& e : fs::directory_iterator(root / "data"))
    EXPECT_EQ(e.path().filename(), "voprefs.dat");  // no new file left beside it

  PrefTable::ResetForTest();
  ASSERT_EQ(LoadPrefs(), 1);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(GetPref(i), want[i]) << i;
  ASSERT_EQ(SavePrefs(), 1);
  EXPECT_EQ(FileBytes(), saved);
}

TEST_F(PrefTableTest, FilesOfTheWrongLengthChangeOnlyWhatTheyHold) {
  // Two and a half values: the whole ones are read, the rest stay as they were.
  std::vector<uint8_t> shortFile = Values({7, 8, 0x01010101});
  shortFile.resize(10);
  WriteFile(shortFile);
  SetPref(2, 55);
  ASSERT_EQ(LoadPrefs(), 1);
  EXPECT_EQ(GetPref(0), 7);
  EXPECT_EQ(GetPref(1), 8);
  EXPECT_EQ(GetPref(2), 55);
  EXPECT_EQ(GetPref(49), 640);

  // A longer file: only the table's 240 bytes are taken.
  std::vector<uint8_t> longFile(300, 0);
  longFile[4 * 59] = 9;
  longFile[240] = 0xFF;
  WriteFile(longFile);
  ASSERT_EQ(LoadPrefs(), 1);
  EXPECT_EQ(GetPref(59), 9);
  EXPECT_EQ(GetPref(49), 0);

  WriteFile({});
  PrefTable::ResetForTest();
  ASSERT_EQ(LoadPrefs(), 1);
  EXPECT_EQ(GetPref(49), 640);
}

// Values used as sizes and indices are checked on load; one out of range takes its default and
// says so, the others are kept.
TEST_F(PrefTableTest, OutOfRangeSizesAndIndicesTakeTheirDefaults) {
  std::vector<int32_t> v(60, 0);
  PrefTable defaults;
  std::copy(defaults.values, defaults.values + 60, v.begin());
  v[pref::kShellWidth] = 0x7fffffff;
  v[pref::kShellHeight] = -5;
  v[pref::kFlightWidth] = 320;   // a real mode stays
  v[pref::kFlightHeight] = 0;    // 0 stands for the default size
  v[pref::kQuickMissionWind] = 9;
  v[pref::kTerrainDetail] = 77;  // a percentage, not a size: kept
  std::vector<uint8_t> bytes;
  for (int32_t x : v)
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(x) >> (8 * b)));
  WriteFile(bytes);
  testing::internal::CaptureStderr();
  ASSERT_EQ(LoadPrefs(), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(GetPref(pref::kShellWidth), 640);
  EXPECT_EQ(GetPref(pref::kShellHeight), 480);
  EXPECT_EQ(GetPref(pref::kFlightWidth), 320);
  EXPECT_EQ(GetPref(pref::kFlightHeight), 0);
  EXPECT_EQ(GetPref(pref::kQuickMissionWind), 0);
  EXPECT_EQ(GetPref(pref::kTerrainDetail), 77);
  EXPECT_NE(err.find("value 49 of data\\voprefs.dat is 2147483647, outside 320-2048; using 640"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3);
}

TEST_F(PrefTableTest, WindowWordForcesWindowedOnTheFirstLoadOnly) {
  std::vector<uint8_t> file(240, 0);
  WriteFile(file);  // 51 and 54 are 0 in the file
  ProgramState::Get().WindowedStart = 1;
  ASSERT_EQ(LoadPrefs(), 1);
  EXPECT_EQ(GetPref(51), 1);
  EXPECT_EQ(GetPref(54), 1);
  EXPECT_EQ(ProgramState::Get().WindowedStart, 0);
  ASSERT_EQ(LoadPrefs(), 1);
  EXPECT_EQ(GetPref(51), 0);
  EXPECT_EQ(GetPref(54), 0);

  // The loaded windowed choice is the one in force.
  file[4 * 51] = 1;
  WriteFile(file);
  ASSERT_EQ(LoadPrefs(), 1);
  EXPECT_EQ(GetPref(54), 1);
}

TEST_F(PrefTableTest, AFailedSaveLeavesTheOldFile) {
  ASSERT_EQ(SavePrefs(), 1);
  std::vector<uint8_t> before = FileBytes();
  fs::rename(root / "data", root / "gone");
  SetPref(3, 1234);
  EXPECT_EQ(SavePrefs(), 0);
  fs::rename(root / "gone", root / "data");
  EXPECT_EQ(FileBytes(), before);
  // A missing file keeps the values in memory.
  fs::remove(root / "data" / "voprefs.dat");
  EXPECT_EQ(LoadPrefs(), 0);
  EXPECT_EQ(GetPref(3), 1234);
}

// A save killed part-way leaves its new file beside the preferences; the next start removes it.
// A FIFO in the file's place is refused at once (a blocking open would stop the start for ever).
TEST_F(PrefTableTest, TheNextStartClearsAKilledSavesNewFileAndRefusesAFifo) {
  ASSERT_EQ(SavePrefs(), 1);
  const std::string target = (root / "data" / "voprefs.dat").string();
  std::string left;
  const platform::FileHandle fd = platform::CreateNewFile(target, &left);  // as a killed save leaves it
  ASSERT_NE(fd, platform::kNoFile);
  platform::CloseFile(fd);
  std::ofstream(root / "data" / "voprefs.dat.keep") << "not ours";
  EXPECT_EQ(LoadPrefs(), 1);
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(root / "data" / "voprefs.dat.keep"));

  fs::remove(target);
  ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
  SetPref(3, 77);
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadPrefs(), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("voprefs.dat\" is a FIFO, not a regular file"), std::string::npos) << err;
  EXPECT_EQ(GetPref(3), 77);
  // Nor is it replaced by a save.
  EXPECT_EQ(SavePrefs(), 0);
  EXPECT_TRUE(fs::is_fifo(target));
}

TEST_F(PrefTableTest, MultiplayerKeepsItsOwnFileAndAlwaysAWindowedShell) {
  SetProgramVariant(&TestMultiplayerProgram());
  EXPECT_EQ(LoadPrefs(), 0);
  EXPECT_EQ(GetPref(51), 0);  // not forced without a file
  fs::create_directories(root / "data" / "Multi");
  std::vector<uint8_t> file(240, 0);
  std::ofstream(root / "data" / "Multi" / "MPPREFS.DAT", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), 240);
  ASSERT_EQ(LoadPrefs(), 1);
  EXPECT_EQ(GetPref(51), 1);
  EXPECT_EQ(GetPref(54), 0);
  SetPref(7, 77);
  ASSERT_EQ(SavePrefs(), 1);
  EXPECT_FALSE(fs::exists(root / "data" / "voprefs.dat"));
  EXPECT_EQ(fs::file_size(root / "data" / "Multi" / "MPPREFS.DAT"), 240u);
}

}  // namespace

namespace {

// The command line's "WINDOW" arrives as this flag (the frame's tests parse it).
TEST_F(PrefTableTest, TheWindowWordOfTheCommandLineReachesTheFirstLoad) {
  WriteFile(std::vector<uint8_t>(240, 0));
  ProgramState::Get().WindowedStart = 1;
  ASSERT_EQ(LoadPrefs(), 1);
  EXPECT_EQ(GetPref(51), 1);
  EXPECT_EQ(GetPref(54), 1);
}

}  // namespace
