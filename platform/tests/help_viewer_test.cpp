#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The viewer is started directly with the page file as its one argument, and its end is seen.
TEST(HelpViewer, StartsTheViewerOnThePageAndSeesItClose) {
  TempFolder temp("vorel_help_viewer");
  ASSERT_FALSE(temp.path().empty());
  const fs::path& dir = temp.path();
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

  // A viewer that cannot be started opens nothing.
  setenv("VOREL_HELP_VIEWER", (dir / "no-such-viewer").c_str(), 1);
  EXPECT_EQ(platform::OpenHelpInViewer(target, platform::HelpCommand::kContext, 43), 0);
  EXPECT_FALSE(platform::IsViewerOpen());
  unsetenv("VOREL_HELP_VIEWER");
  platform::QuitHelp();
}

}  // namespace
