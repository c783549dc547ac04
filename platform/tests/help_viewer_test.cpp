#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/help.h"
#include "platform/help_file.h"
#include "platform/tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Points TMPDIR at a folder of the test's own for as long as it lives, so pages never land in
// the shared temporary folder.
class ScopedTmpDir {
 public:
  explicit ScopedTmpDir(const fs::path& dir) {
    const char* old = std::getenv("TMPDIR");
    had_ = old != nullptr;
    if (old) old_ = old;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~ScopedTmpDir() {
    if (had_)
      setenv("TMPDIR", old_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  bool had_ = false;
  std::string old_;
};

size_t FilesIn(const fs::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

// The viewer is started directly with the page file as its one argument, and its end is seen.
TEST(HelpViewer, StartsTheViewerOnThePageAndSeesItClose) {
  TempFolder temp("vorel_help_viewer");
  ASSERT_FALSE(temp.path().empty());
  const fs::path& dir = temp.path();
  fs::create_directory(dir / "tmp");
  ScopedTmpDir tmpDir(dir / "tmp");
  const fs::path copy = dir / "shown.txt";
  const fs::path marker = dir / "go";
  const fs::path viewer = dir / "viewer";
  // A viewer that copies the page, then stays open until the marker appears.
  std::ofstream(viewer) << "#!/bin/sh\ncp \"$1\" '" << copy.string() << "'\nwhile [ ! -e '" << marker.string()
                        << "' ]; do sleep 0.02; done\n";
  chmod(viewer.c_str(), 0755);
  std::ofstream(dir / "vo2.hlp") << platform::WriteHelpFile({{43, {"Main menu", "Fly or quit.\n"}}});
  setenv("VOREL_HELP_VIEWER", viewer.c_str(), 1);

  const std::string target = (dir / "vo2.hlp").string() + ">proc4";
  ASSERT_EQ(platform::OpenHelpInViewer(target, platform::HelpCommand::kContext, 43), 1);
  EXPECT_TRUE(platform::IsViewerOpen());
  for (int i = 0; i < 200 && !fs::exists(copy); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Slurp(copy), "Main menu\n\nFly or quit.\n");
  EXPECT_TRUE(platform::IsViewerOpen());
  std::ofstream(marker) << "";
  bool closed = false;
  for (int i = 0; i < 300 && !closed; ++i) {
    closed = !platform::IsViewerOpen();
    if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(closed);
  EXPECT_EQ(FilesIn(dir / "tmp"), 0u) << "the closed viewer's page is gone";

  // A viewer that cannot be started opens nothing, and says so once, not at every request.
  const std::string missing = (dir / "no-such-viewer").string();
  setenv("VOREL_HELP_VIEWER", missing.c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(platform::OpenHelpInViewer(target, platform::HelpCommand::kContext, 43), 0);
  EXPECT_FALSE(platform::IsViewerOpen());
  EXPECT_EQ(platform::OpenHelpInViewer(target, platform::HelpCommand::kContext, 43), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find(missing), std::string::npos) << said;
  EXPECT_EQ(FilesIn(dir / "tmp"), 0u);
  unsetenv("VOREL_HELP_VIEWER");
  platform::QuitHelp();
}

// The page goes to a file of its own in the temporary folder: never through a link planted under a
// name another user can guess, readable by the player only, and gone once the viewer has ended.
TEST(HelpViewer, ThePageFileIsNewPrivateAndRemovedWithTheViewer) {
  TempFolder temp("vorel_help_page");
  ASSERT_FALSE(temp.path().empty());
  const fs::path& dir = temp.path();
  const fs::path tmp = dir / "tmp";
  fs::create_directory(tmp);
  std::ofstream(dir / "victim.txt") << "keep me";
  // Links where the old fixed names would be.
  fs::create_symlink(dir / "victim.txt", tmp / ("vorel-help-" + std::to_string(getpid()) + ".txt"));
  const fs::path viewer = dir / "viewer";
  const fs::path seen = dir / "seen";
  std::ofstream(viewer) << "#!/bin/sh\necho \"$1\" > '" << seen.string() << "'\n";
  chmod(viewer.c_str(), 0755);
  std::ofstream(dir / "vo2.hlp") << platform::WriteHelpFile({{43, {"Main menu", "Fly or quit.\n"}}});
  setenv("VOREL_HELP_VIEWER", viewer.c_str(), 1);
  ScopedTmpDir tmpDir(tmp);
  const std::string target = (dir / "vo2.hlp").string() + ">proc4";
  ASSERT_EQ(platform::OpenHelpInViewer(target, platform::HelpCommand::kContext, 43), 1);
  for (int i = 0; i < 300 && platform::IsViewerOpen(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(platform::IsViewerOpen());
  std::string page = Slurp(seen);
  ASSERT_FALSE(page.empty());
  page.pop_back();
  const fs::path pageFile(page);
  EXPECT_EQ(pageFile.parent_path(), tmp);
  EXPECT_EQ(pageFile.filename().string().rfind("vorel-help-", 0), 0u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(pageFile))) << "the ended viewer's page is removed";
  EXPECT_EQ(Slurp(dir / "victim.txt"), "keep me");

  // A viewer that cannot start leaves no page behind.
  setenv("VOREL_HELP_VIEWER", (dir / "no-such-viewer").c_str(), 1);
  EXPECT_EQ(platform::OpenHelpInViewer(target, platform::HelpCommand::kContext, 43), 0);
  EXPECT_EQ(FilesIn(tmp), 1u) << "only the planted link";
  unsetenv("VOREL_HELP_VIEWER");
  platform::QuitHelp();
}

}  // namespace
