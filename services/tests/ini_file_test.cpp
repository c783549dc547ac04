#include "services/ini_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/tests/temp_folder.h"

namespace {

// One lookup a section line: eight times the sections take about eight times as long, not
// sixty-four (a walk over every section seen so far took minutes for 40,000). Compared within the
// run, so a loaded machine does not decide it.
TEST(IniFile, ManySectionsLoadInOnePass) {
  auto text = [](int count) {
    std::string t;
    for (int i = 0; i < count; ++i) t += "[Section" + std::to_string(i) + "]\nkey=" + std::to_string(i) + "\n";
    return t;
  };
  auto seconds = [](const std::string& t, IniFile* ini) {
    const auto start = std::chrono::steady_clock::now();
    ini->Parse(t, nullptr);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const std::string small = text(5000), large = text(40000);
  IniFile a, b;
  double best = 1e9, big = 1e9;
  for (int i = 0; i < 3; ++i) {
    best = std::min(best, seconds(small, &a));
    big = std::min(big, seconds(large, &b));
  }
  EXPECT_LT(big, 32 * best + 0.2) << big << " s for 40,000 sections against " << best << " s for 5,000";
  EXPECT_EQ(b.Get("SECTION39999", "KEY"), "39999");
  EXPECT_EQ(b.Get("section0", "key"), "0");
  // A section named again adds to the first of its name; the first key of a name wins.
  b.Parse("[A]\nx=1\n[B]\ny=2\n[a]\nx=3\nz=4\n", nullptr);
  EXPECT_EQ(b.Get("A", "x"), "1");
  EXPECT_EQ(b.Get("A", "z"), "4");
  b.Set("b", "Y", "5");
  b.Set("C", "w", "6");
  EXPECT_EQ(b.Format(), "[A]\r\nx=1\r\nx=3\r\nz=4\r\n[B]\r\ny=5\r\n[C]\r\nw=6\r\n");
}

// Only a regular file of a sensible size is read: a FIFO, a device that never ends or a huge file
// is refused at once.
TEST(IniFile, OnlyARegularFileOfSensibleSizeIsRead) {
  TempFolder temp("vorel_ini");
  ASSERT_FALSE(temp.path().empty());
  const std::filesystem::path& dir = temp.path();
  ASSERT_EQ(::mkfifo((dir / "pipe.ini").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero.ini");
  {
    std::ofstream huge(dir / "huge.ini");
    huge << "[S]\nk=v\n";
  }
  std::filesystem::resize_file(dir / "huge.ini", 64u << 20);
  std::ofstream(dir / "good.ini") << "[S]\nk=v\n";
  IniFile ini;
  for (const char* name : {"pipe.ini", "zero.ini", "huge.ini", "missing.ini"}) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ini.Load((dir / name).string(), nullptr)) << name;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ini.Get("S", "k"), std::nullopt);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), name == std::string("missing.ini") ? 0 : 1) << err;
  }
  EXPECT_TRUE(ini.Load((dir / "good.ini").string(), nullptr));
  EXPECT_EQ(ini.Get("s", "K"), "v");
}

}  // namespace
