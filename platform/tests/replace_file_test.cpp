// Whole-file replace, tested as the property it exists for: whoever reads the target sees the
// whole old file until the replace is done, the whole new one after it, and never a mixture.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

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
