#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include <filesystem>
#include <fstream>

#include "platform/settings.h"
#include "platform/tests/temp_folder.h"

using platform::Settings;

TEST(Settings, ValuesAreFoundByKeyAndNameInAnyCase) {
  Settings s;
  std::string error;
  ASSERT_TRUE(s.Parse("# c\n[Software\\Ostrel\\Vorel II]\n workdir = C:\\Games\\Vorel \\ \nLanguage=1031\n"
                      "[Software\\Ostrel\\Vorel II Multiplayer]\nlanguage=9\nempty=\n",
                      &error))
      << error;
  EXPECT_EQ(s.Get(Settings::kGameKey, "WORKDIR"), "C:\\Games\\Vorel \\");
  EXPECT_EQ(s.Get("software\\ostrel\\vorel ii", "language"), "1031");
  EXPECT_EQ(s.Get(Settings::kMultiplayerKey, "language"), "9");
  EXPECT_EQ(s.Get(Settings::kMultiplayerKey, "empty"), "");
  EXPECT_EQ(s.Get(Settings::kGameKey, "cddir"), std::nullopt);
  EXPECT_EQ(s.Get("Software\\Other", "language"), std::nullopt);

  // What Format writes, Parse reads back the same.
  Settings back;
  ASSERT_TRUE(back.Parse(s.Format(), &error)) << error;
  EXPECT_EQ(back.Format(), s.Format());
  s.Set(Settings::kGameKey, "LANGUAGE", "7");
  EXPECT_EQ(s.Get(Settings::kGameKey, "language"), "7");
}

// One pass over the file: sixteen times the values take about sixteen times as long, not 256
// (the scan of every key per line took 30 s for 80,000 values, about 1 MB). Compared within the
// run and in the thread's own processor time, so a loaded machine does not decide it.
TEST(Settings, ALargeFileLoadsInOnePass) {
  auto text = [](int count) {
    std::string t = "[Software\\Ostrel\\Vorel II]\n";
    for (int i = 0; i < count; ++i) t += "name" + std::to_string(i) + "=value of entry " + std::to_string(i) + "\n";
    return t;
  };
  auto seconds = [](const std::string& t, platform::Settings* s) {
    auto now = [] {
      timespec ts{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
      return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
    };
    const double start = now();
    std::string error;
    EXPECT_TRUE(s->Parse(t, &error)) << error;
    return now() - start;
  };
  const std::string small = text(5000), large = text(80000);
  platform::Settings a, s;
  double best = 1e9, big = 1e9;
  // The best of three of each, interleaved, so a busy moment does not decide it.
  for (int i = 0; i < 3; ++i) {
    best = std::min(best, seconds(small, &a));
    big = std::min(big, seconds(large, &s));
  }
  EXPECT_LT(big, 64 * best + 0.05) << big << " s for 80,000 values against " << best << " s for 5,000";
  EXPECT_EQ(s.Get("software\\ostrel\\vorel ii", "NAME79999"), "value of entry 79999");
  s.Set("Software\\Ostrel\\Vorel II", "Name5", "changed");
  EXPECT_EQ(s.Get("Software\\Ostrel\\Vorel II", "name5"), "changed");
  EXPECT_EQ(s.Format().find("name5=value"), std::string::npos);
}

TEST(Settings, MalformedLinesAreRefusedWithTheirNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"workdir=x\n", "1: a value before the first [KEY] line"},
      {"[K]\nno equals sign\n", "2: expected name=value"},
      {"[K]\n=value\n", "2: expected name=value"},
      {"# c\n[unclosed\n", "2: a key line is [KEY]"},
      {"[]\n", "1: a key line is [KEY]"},
      {"[ \t ]\n", "1: a key line is [KEY]"},
      {"[\n", "1: a key line is [KEY]"},
  };
  for (auto& [text, want] : cases) {
    Settings s;
    std::string error;
    ASSERT_TRUE(s.Parse("[Software\\Ostrel\\Vorel II]\nworkdir=C:\\games\n", &error));
    const std::string before = s.Format();
    EXPECT_FALSE(s.Parse(text, &error)) << text;
    EXPECT_EQ(error, want);
    // The values from before are all still there, and nothing of the refused text.
    EXPECT_EQ(s.Format(), before) << text;
  }
}

TEST(Settings, SaveReplacesTheFileWholeAndLoadReadsIt) {
  TempFolder temp("vorel_settings");
  ASSERT_FALSE(temp.path().empty());
  const auto& dir = temp.path();
  std::string path = (dir / Settings::kFileName).string();
  {
    std::ofstream old(path);
    old << "[Software\\Ostrel\\Vorel II]\nworkdir=" << std::string(5000, 'x') << "\n";
  }
  Settings s;
  s.Set(Settings::kGameKey, "cddir", "D:\\");
  std::string error;
  ASSERT_TRUE(s.Save(path, &error)) << error;
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));
  Settings back;
  ASSERT_TRUE(back.Load(path, &error)) << error;
  EXPECT_EQ(back.Get(Settings::kGameKey, "cddir"), "D:\\");
  EXPECT_EQ(back.Get(Settings::kGameKey, "workdir"), std::nullopt);

  // A missing file is empty settings; a folder where the file should be is an error.
  Settings none;
  EXPECT_TRUE(none.Load((dir / "missing.cfg").string(), &error));
  EXPECT_EQ(none.Format(), Settings{}.Format());
  std::filesystem::create_directories(dir / "folder.cfg");
  EXPECT_FALSE(none.Load((dir / "folder.cfg").string(), &error));
  EXPECT_FALSE(s.Save((dir / "no" / "such" / "x.cfg").string(), &error));
}

// A FIFO, a link to a device that never ends or a file far past any real settings is refused at
// once with a line naming it (it was read whole, twice over, with no bound).
TEST(Settings, OnlyARegularFileOfSensibleSizeIsRead) {
  TempFolder temp("vorel_settings");
  ASSERT_FALSE(temp.path().empty());
  const auto& dir = temp.path();
  ASSERT_EQ(::mkfifo((dir / "pipe.cfg").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero.cfg");
  std::ofstream(dir / "huge.cfg") << "[K]\n";
  std::filesystem::resize_file(dir / "huge.cfg", 64u << 20);
  const std::pair<const char*, const char*> cases[] = {
      {"pipe.cfg", "is a FIFO"}, {"zero.cfg", "is a device"}, {"huge.cfg", "is larger than"}};
  for (auto& [name, says] : cases) {
    Settings s;
    std::string error;
    EXPECT_FALSE(s.Load((dir / name).string(), &error)) << name;
    EXPECT_NE(error.find((dir / name).string()), std::string::npos) << error;
    EXPECT_NE(error.find(says), std::string::npos) << error;
  }
}

TEST(Settings, CurrentReadsTheFileOfTheCurrentFolderOnce) {
  TempFolder temp("vorel_settings_cur");
  ASSERT_FALSE(temp.path().empty());
  const auto& dir = temp.path();
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  {
    std::ofstream f(Settings::kFileName);
    f << "[Software\\Ostrel\\Vorel II]\nlanguage=1036\n";
  }
  Settings::ResetForTest();
  EXPECT_EQ(Settings::Current().Get(Settings::kGameKey, "language"), "1036");
  {
    std::ofstream f(Settings::kFileName);
    f << "broken\n";
  }
  EXPECT_EQ(Settings::Current().Get(Settings::kGameKey, "language"), "1036");
  Settings::ResetForTest();
  // A bad file reads as no settings at all.
  EXPECT_EQ(Settings::Current().Get(Settings::kGameKey, "language"), std::nullopt);
  Settings::ResetForTest();
  std::filesystem::current_path(old);
}
