// The file layer under every reader and writer: special files are refused without blocking, reads
// are bounded, only a regular file is replaced, and a file cut short under a view cannot fault it.
#include "platform/file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/tests/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class FileLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    // Special files of the test's own: a FIFO with no writer (a blocking open would wait for ever),
    // a link to a device that never ends, a folder.
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", dir_ / "zero");
    fs::create_directory(dir_ / "folder");
    std::ofstream(dir_ / "plain.txt", std::ios::binary) << "plain";
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  TempFolder temp_{"vorel_file"};
  const fs::path& dir_ = temp_.path();
};

TEST_F(FileLayer, SpecialFilesAreRefusedAtOnceWithOneLineNamingThem) {
  struct Case {
    const char* name;
    const char* kind;
  };
  for (const Case c : {Case{"pipe", "a FIFO"}, Case{"zero", "a device"}}) {
    SCOPED_TRACE(c.name);
    for (platform::FileOpen how : {platform::FileOpen::ReadExisting, platform::FileOpen::ReadWriteExisting,
                                   platform::FileOpen::ReadWriteAlways}) {
      testing::internal::CaptureStderr();
      EXPECT_EQ(platform::OpenFile(Path(c.name), how), platform::kNoFile);
      EXPECT_TRUE(platform::IsNotRegularFile(platform::LastFileError()));
      EXPECT_EQ(testing::internal::GetCapturedStderr(),
                "\"" + Path(c.name) + "\" is " + c.kind + ", not a regular file; it is not read\n");
    }
    std::string bytes, why;
    EXPECT_EQ(platform::ReadRegularFile(Path(c.name), 100, &bytes, &why), platform::ReadResult::Refused);
    EXPECT_NE(why.find(c.kind), std::string::npos) << why;
  }
  std::string bytes, why;
  EXPECT_EQ(platform::ReadRegularFile(Path("folder"), 100, &bytes, &why), platform::ReadResult::Refused);
  EXPECT_NE(why.find("a folder"), std::string::npos) << why;
  // A missing file is no fault: nothing is said.
  testing::internal::CaptureStderr();
  EXPECT_EQ(platform::ReadRegularFile(Path("none"), 100, &bytes), platform::ReadResult::Missing);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // A regular file, and a link to one, read as before.
  fs::create_symlink(dir_ / "plain.txt", dir_ / "link.txt");
  for (const char* name : {"plain.txt", "link.txt"}) {
    EXPECT_EQ(platform::ReadRegularFile(Path(name), 100, &bytes), platform::ReadResult::Read);
    EXPECT_EQ(bytes, "plain");
  }
}

TEST_F(FileLayer, AWholeReadStopsAtItsBound) {
  std::string bytes, why;
  EXPECT_EQ(platform::ReadRegularFile(Path("plain.txt"), 5, &bytes), platform::ReadResult::Read);
  EXPECT_EQ(bytes, "plain");
  EXPECT_EQ(platform::ReadRegularFile(Path("plain.txt"), 4, &bytes, &why), platform::ReadResult::Refused);
  EXPECT_TRUE(bytes.empty());
  EXPECT_NE(why.find("larger than 4 bytes"), std::string::npos) << why;
  EXPECT_EQ(platform::ReadRegularFile(Path("plain.txt"), 0, &bytes, &why), platform::ReadResult::Refused);
}

TEST_F(FileLayer, OnlyARegularFileIsEverReplaced) {
  for (const char* target : {"pipe", "zero", "folder"}) {
    SCOPED_TRACE(target);
    std::string temp;
    EXPECT_EQ(platform::CreateNewFile(Path(target), &temp), platform::kNoFile);
    // A target that became special after the new file was made is still not replaced.
    const platform::FileHandle fd = platform::CreateNewFile(Path("plain.txt"), &temp);
    ASSERT_NE(fd, platform::kNoFile);
    platform::CloseFile(fd);
    EXPECT_FALSE(platform::CommitNewFile(temp, Path(target)));
    EXPECT_FALSE(fs::exists(temp));
  }
  EXPECT_TRUE(fs::is_fifo(dir_ / "pipe"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "zero"));
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
}

TEST_F(FileLayer, UniqueFilesAreNewEachTimeAndNeverThroughALink) {
  std::string a, b;
  const platform::FileHandle fa = platform::CreateUniqueFile(dir_.string(), "page-", ".txt", &a);
  const platform::FileHandle fb = platform::CreateUniqueFile(dir_.string(), "page-", ".txt", &b);
  ASSERT_NE(fa, platform::kNoFile);
  ASSERT_NE(fb, platform::kNoFile);
  EXPECT_NE(a, b);
  for (const std::string& p : {a, b}) {
    const std::string name = fs::path(p).filename().string();
    EXPECT_EQ(name.rfind("page-", 0), 0u);
    EXPECT_EQ(name.size(), 5u + 6 + 4);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p)));
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
  platform::CloseFile(fa);
  platform::CloseFile(fb);
}

TEST_F(FileLayer, StaleNewFilesOfATargetGoAndNothingElse) {
  const fs::path target = dir_ / "prefs.dat";
  std::ofstream(target) << "prefs";
  auto make = [&](const std::string& name) { std::ofstream(dir_ / name) << "x"; };
  make("prefs.dat.new-a1B2c3");
  make("prefs.dat.new-zzzzzz");
  const char* kept[] = {"prefs.dat.new-a1B2c", "prefs.dat.new-a1B2c34", "prefs.dat.new-a1.2c3", "other.dat.new-a1B2c3",
                        "prefs.dat.part"};
  for (const char* k : kept) make(k);
  fs::create_symlink(dir_ / "plain.txt", dir_ / "prefs.dat.new-Link00");
  fs::create_directory(dir_ / "prefs.dat.new-Fold00");
  EXPECT_EQ(platform::RemoveStaleNewFiles(target.string()), 2);
  EXPECT_FALSE(fs::exists(dir_ / "prefs.dat.new-a1B2c3"));
  EXPECT_FALSE(fs::exists(dir_ / "prefs.dat.new-zzzzzz"));
  for (const char* k : kept) EXPECT_TRUE(fs::exists(dir_ / k)) << k;
  EXPECT_TRUE(fs::is_symlink(dir_ / "prefs.dat.new-Link00"));
  EXPECT_TRUE(fs::is_directory(dir_ / "prefs.dat.new-Fold00"));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_TRUE(fs::exists(dir_ / "plain.txt"));
}

TEST_F(FileLayer, AReadOnlyViewSurvivesTheFileBeingCutShort) {
  const std::string bytes(3 * 4096 + 100, 'v');
  std::ofstream(dir_ / "volume.vol", std::ios::binary) << bytes;
  const platform::FileHandle fd = platform::OpenFile(Path("volume.vol"), platform::FileOpen::ReadExisting);
  ASSERT_NE(fd, platform::kNoFile);
  const auto* view = static_cast<const char*>(platform::MapFile(fd, bytes.size(), false));
  ASSERT_NE(view, nullptr);
  // An update copied over the install truncates the file in place: a shared mapping would raise
  // SIGBUS on the pages past the new end.
  fs::resize_file(dir_ / "volume.vol", 10);
  EXPECT_EQ(std::string(view, bytes.size()), bytes);
  platform::UnmapFile(const_cast<char*>(view), bytes.size());
  // A view asked for past the end the file has now is refused rather than half read.
  EXPECT_EQ(platform::MapFile(fd, bytes.size(), false), nullptr);
  platform::CloseFile(fd);
}

}  // namespace
