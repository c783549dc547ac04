// What a user can hand datakit by mistake: every command ends with a clear line and a failure
// code, and leaves what was there as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {"a folder packed", {"vol", "pack", p("o.vol"), p("folder")}, "is not a regular file"},
      {"a device packed", {"vol", "pack", p("o.vol"), "/dev/zero"}, "is not a regular file"},
      {"a folder as a table source", {"table", p("o.dat"), p("folder")}, "is not a regular file"},
      {"the output is an input", {"vol", "pack", p("in.txt"), p("in.txt")}, "cannot also be one of its inputs"},
      {"two codings", {"vol", "pack", p("o.vol"), "--rle", "--lzh", p("in.txt")}, "cannot both be given"},
      {"a read-only volume", {"vol", "pack", p("locked.vol"), p("strings.txt")}, "is read-only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    EXPECT_NE(datakit::RunCommand(c.args), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  EXPECT_FALSE(fs::exists(d / "o.vol"));
  EXPECT_FALSE(fs::exists(d / "o.dat"));
  EXPECT_EQ(fs::file_size(d / "in.txt"), 5u);
  EXPECT_EQ(fs::file_size(d / "locked.vol"), lockedSize);
  EXPECT_EQ(fs::status(d / "locked.vol").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

}  // namespace
