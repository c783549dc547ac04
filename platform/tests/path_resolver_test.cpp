/*
 * Feeds game-style paths, with backslashes and arbitrary letter case, to the path resolver and
 * compares the answers with the real names on disk. The fixture builds a small DATA tree in a
 * temporary folder and flushes the path cache, so a test starts from known files and no remembered
 * listings. Tests then look at the returned kind, the host path and the scan counter, which shows
 * whether a folder was read again. Two further tests cover the check on names that climb out of
 * their folder and the whole-file replace.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/path_resolver.h"
#include "platform/replace_file.h"
#include "platform/tests/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class PathResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty root the paths below would be relative and the tree would land in the current
    // folder.
    ASSERT_FALSE(root.empty());
    fs::create_directories(root / "DATA" / "SimPatch");
    Touch(root / "DATA" / "A.DTS", "a");
    Touch(root / "DATA" / "SimPatch" / "Mixed.Dat", "m");
    platform::FlushPathCache();
  }
  static void Touch(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
  // Joins with a backslash on purpose, so the input mixes both separators, as in
  // /tmp/vorel_paths_ab12cd\data\a.dts.
  std::string R(const std::string& game) { return root.string() + "\\" + game; }

  // Must stay declared before root, since members are initialised in order and root is copied from
  // temp.path().
  TempFolder temp{"vorel_paths"};
  fs::path root = temp.path();
};

TEST_F(PathResolverTest, NamesAreFoundWhateverTheirCaseAndSeparators) {
  const std::string expect = (root / "DATA" / "A.DTS").string();
  for (const char* name : {"data\\a.dts", "DATA/A.DTS", "Data\\A.dts", "data//a.DTS", ".\\data\\.\\a.dts"}) {
    std::string host;
    EXPECT_EQ(platform::ResolvePath(R(name), &host), platform::PathKind::File) << name;
    // Compared in normal form, so a host path that keeps a "." or a doubled slash from the input
    // still passes.
    EXPECT_EQ(fs::path(host).lexically_normal(), fs::path(expect)) << name;
  }
  std::string host;
  EXPECT_EQ(platform::ResolvePath(R("data\\simpatch\\MIXED.dat"), &host), platform::PathKind::File);
  EXPECT_EQ(host, (root / "DATA" / "SimPatch" / "Mixed.Dat").string());
  EXPECT_EQ(platform::ResolvePath(R("data\\SIMPATCH"), &host), platform::PathKind::Folder);
  EXPECT_EQ(platform::ResolvePath(R("data\\b.dts"), &host), platform::PathKind::Missing);
  EXPECT_EQ(platform::ResolvePath(R("nothere\\a.dts"), &host), platform::PathKind::Missing);
  EXPECT_EQ(platform::ResolvePath("C:\\data\\a.dts", &host), platform::PathKind::Missing);
  EXPECT_EQ(platform::ResolvePath("", &host), platform::PathKind::Missing);
}

TEST_F(PathResolverTest, ExactSpellingWinsAmongNamesDifferingInCase) {
  // Needs a case-sensitive disk; elsewhere this would overwrite A.DTS instead of adding a second
  // file.
  Touch(root / "DATA" / "a.dts", "lower");
  std::string host;
  ASSERT_EQ(platform::ResolvePath(R("DATA\\a.dts"), &host), platform::PathKind::File);
  EXPECT_EQ(host, (root / "DATA" / "a.dts").string());
  ASSERT_EQ(platform::ResolvePath(R("DATA\\A.DTS"), &host), platform::PathKind::File);
  EXPECT_EQ(host, (root / "DATA" / "A.DTS").string());
}

TEST_F(PathResolverTest, ListingsAreReusedUntilTheFolderChanges) {
  std::string host;
  ASSERT_EQ(platform::ResolvePath(R("data\\a.dts"), &host), platform::PathKind::File);
  // Read after the first lookup, which may scan; the twenty repeats must add nothing to it.
  int scans = platform::PathCacheScanCount();
  for (int i = 0; i < 20; ++i) ASSERT_EQ(platform::ResolvePath(R("data\\a.dts"), &host), platform::PathKind::File);
  EXPECT_EQ(platform::PathCacheScanCount(), scans);

  // A file added later is seen: the folder's change is noticed without a flush.
  Touch(root / "DATA" / "New.Txt", "n");
  EXPECT_EQ(platform::ResolvePath(R("data\\new.txt"), &host), platform::PathKind::File);
  EXPECT_EQ(host, (root / "DATA" / "New.Txt").string());
}

TEST_F(PathResolverTest, MissesInASettledFolderReuseItsListing) {
  // SetUp has only just written to DATA, so its time is put back an hour to make it count as
  // settled.
  fs::last_write_time(root / "DATA", fs::file_time_type::clock::now() - std::chrono::hours(1));
  std::string host;
  ASSERT_EQ(platform::ResolvePath(R("data\\nothere.dat"), &host), platform::PathKind::Missing);
  int scans = platform::PathCacheScanCount();
  for (int i = 0; i < 20; ++i) ASSERT_EQ(platform::ResolvePath(R("data\\nothere.dat"), &host), platform::PathKind::Missing);
  EXPECT_EQ(platform::PathCacheScanCount(), scans);
}

TEST_F(PathResolverTest, CreatePathsKeepAnExistingNameOrTheGivenOne) {
  std::string host;
  ASSERT_TRUE(platform::ResolvePathForCreate(R("data\\a.dts"), &host));
  EXPECT_EQ(host, (root / "DATA" / "A.DTS").string());
  // The folder part takes its spelling from the disk, while the new file keeps the case it was
  // given.
  ASSERT_TRUE(platform::ResolvePathForCreate(R("data\\Fresh.dat"), &host));
  EXPECT_EQ(host, (root / "DATA" / "Fresh.dat").string());
  EXPECT_FALSE(platform::ResolvePathForCreate(R("missing\\x.dat"), &host));
  EXPECT_FALSE(platform::ResolvePathForCreate(R("data\\"), &host));
}

TEST(ContainedName, RefusesNamesThatLeaveTheirFolders) {
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {
      {"a.dts", true},          {"Paint\\x.dat", true},   {"data/a.dts", true}, {"..\\x", false},
      {"Paint\\..\\..\\x", false}, {"a\\..", false},     {"\\x", false},       {"/etc/passwd", false},
      {"C:\\x", false},         {"c:x", false},           {"", false},          {"...\\x", true},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::IsContainedName(c.name), c.ok) << c.name;
}

TEST_F(PathResolverTest, ReplaceFileLeavesTheNewContentsWhole) {
  fs::path target = root / "prefs.dat";
  // Longer than the replacement, so writing over it without truncating would show up as "new
  // contents that are longer".
  Touch(target, "old contents that are longer");
  std::string error;
  ASSERT_TRUE(platform::ReplaceFile(target.string(), "new", 3, &error)) << error;
  std::ifstream in(target, std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "new");
  EXPECT_FALSE(fs::exists(target.string() + ".new"));

  // A folder that cannot be written keeps nothing half done.
  EXPECT_FALSE(platform::ReplaceFile((root / "nofolder" / "x.dat").string(), "x", 1, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
