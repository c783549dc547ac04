// Whole-file replace, tested as the property it exists for: whoever reads the target sees the
// whole old file until the replace is done, the whole new one after it, and never a mixture.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/replace_file.h"
#include "platform/tests/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::string Load(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t FilesIn(const fs::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

TEST(ReplaceFile, AReaderThatOpenedTheOldFileStillReadsAllOfIt) {
  TempFolder temp{"vorel_replace"};
  const fs::path target = temp.path() / "prefs.dat";
  const std::string before(4000, 'o'), after(3000, 'n');
  std::ofstream(target, std::ios::binary) << before;
  std::ifstream reader(target, std::ios::binary);  // opened before the replace
  ASSERT_TRUE(platform::ReplaceFile(target.string(), after.data(), after.size()));
  // A writer in place would show the reader new bytes; this one swapped in another file.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()), before);
  EXPECT_EQ(Load(target), after);
  EXPECT_EQ(FilesIn(temp.path()), 1u);
}

TEST(ReplaceFile, AWriteThatFailsPartWayKeepsTheWholeOldFile) {
  TempFolder temp{"vorel_replace"};
  const fs::path target = temp.path() / "prefs.dat";
  const std::string before(4000, 'o'), after(64 * 1024, 'n');
  std::ofstream(target, std::ios::binary) << before;
  // A disk that fills up after 16 KB: the write fails part-way through.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto previous = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 16 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  const bool ok = platform::ReplaceFile(target.string(), after.data(), after.size(), &error);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Load(target), before);
  EXPECT_EQ(FilesIn(temp.path()), 1u);  // nothing half-written is left beside it
}

}  // namespace

namespace {

TEST(ReplaceFile, OnlyARegularFileIsReplaced) {
  TempFolder temp{"vorel_replace"};
  const fs::path folder = temp.path() / "shot.png";
  fs::create_directories(folder / "inside");
  const fs::path fifo = temp.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  for (const fs::path& target : {folder, fifo}) {
    std::string error;
    EXPECT_FALSE(platform::ReplaceFile(target.string(), "x", 1, &error)) << target;
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  }
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(FilesIn(temp.path()), 2u);
}

TEST(ReplaceFile, APlantedLinkIsNeverFollowedAndTheModeIsKept) {
  TempFolder temp{"vorel_replace"};
  const fs::path target = temp.path() / "prefs.dat", victim = temp.path() / "victim";
  std::ofstream(target, std::ios::binary) << "old";
  std::ofstream(victim, std::ios::binary) << "untouched";
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  // Where a writer of old put its temporary file: a link to another file.
  fs::create_symlink(victim, temp.path() / "prefs.dat.new");
  ASSERT_TRUE(platform::ReplaceFile(target.string(), "new", 3));
  EXPECT_EQ(Load(target), "new");
  EXPECT_EQ(Load(victim), "untouched");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
