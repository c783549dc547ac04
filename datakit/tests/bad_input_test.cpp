// What a user can hand datakit by mistake: every command ends with a clear line and a failure
// code, and leaves what was there as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "datakit/datakit.h"
#include "platform/tests/temp_folder.h"

namespace fs = std::filesystem;

namespace {

TEST(DatakitBadInput, EveryMistakeEndsWithALineAndChangesNothing) {
  TempFolder temp{"vorel_datakit_bad"};
  const fs::path d = temp.path();
  auto p = [&](const char* name) { return (d / name).string(); };
  fs::create_directories(d / "folder");
  std::ofstream(d / "in.txt") << "hello";
  std::ofstream(d / "strings.txt") << "1\tone\n";
  ASSERT_EQ(datakit::RunCommand({"vol", "pack", p("locked.vol"), p("in.txt")}), 0);
  ::chmod(p("locked.vol").c_str(), 0444);
  const auto lockedSize = fs::file_size(d / "locked.vol");
  // Special files in the test's own folder: a FIFO (no writer: any blocking open would hang) and,
  // where the test may make one, a device node like /dev/null.
  ASSERT_EQ(::mkfifo(p("pipe").c_str(), 0644), 0);
  const bool device = ::mknod(p("null.dev").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {"a folder packed", {"vol", "pack", p("o.vol"), p("folder")}, "not a regular file"},
      {"a device packed", {"vol", "pack", p("o.vol"), "/dev/zero"}, "not a regular file"},
      {"a FIFO packed", {"vol", "pack", p("o.vol"), p("pipe")}, "not a regular file"},
      {"a folder as a table source", {"table", p("o.dat"), p("folder")}, "not a regular file"},
      {"a FIFO listed", {"vol", "ls", p("pipe")}, "is a FIFO, not a regular file"},
      {"a FIFO read from", {"vol", "cat", p("pipe"), "in.txt"}, "is a FIFO, not a regular file"},
      {"a device as a picture", {"bmp", "game", "/dev/zero", p("o.bmp")}, "is a device, not a regular file"},
      {"a FIFO as a picture", {"bmp", "game", p("pipe"), p("o.bmp")}, "is a FIFO, not a regular file"},
      // Only a regular file is ever replaced: a FIFO, a device or a folder given as the output stays.
      {"a volume onto a FIFO", {"vol", "pack", p("pipe"), p("in.txt")}, "is not a regular file; it is left"},
      {"a volume onto a folder", {"vol", "pack", p("folder"), p("in.txt")}, "is not a regular file; it is left"},
      {"the output is an input", {"vol", "pack", p("in.txt"), p("in.txt")}, "cannot also be one of its inputs"},
      {"two codings", {"vol", "pack", p("o.vol"), "--rle", "--lzh", p("in.txt")}, "cannot both be given"},
      {"a read-only volume", {"vol", "pack", p("locked.vol"), p("strings.txt")}, "is read-only"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  if (device) all.push_back({"a volume onto a device", {"vol", "pack", p("null.dev"), p("in.txt")}, "is not a regular file"});
  for (const Case& c : all) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    EXPECT_NE(datakit::RunCommand(c.args), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  EXPECT_TRUE(fs::is_fifo(d / "pipe"));
  if (device) {
    EXPECT_TRUE(fs::is_character_file(d / "null.dev"));
  }
  EXPECT_TRUE(fs::is_directory(d / "folder"));
  EXPECT_FALSE(fs::exists(d / "o.vol"));
  EXPECT_FALSE(fs::exists(d / "o.bmp"));
  for (const auto& e : fs::directory_iterator(d))
    EXPECT_EQ(e.path().filename().string().find(".new-"), std::string::npos) << "left behind: " << e.path();
  EXPECT_FALSE(fs::exists(d / "o.dat"));
  EXPECT_EQ(fs::file_size(d / "in.txt"), 5u);
  EXPECT_EQ(fs::file_size(d / "locked.vol"), lockedSize);
  EXPECT_EQ(fs::status(d / "locked.vol").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

}  // namespace
