// The game started on the datakit tree finds its start-up files through the locator.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "datakit/datakit.h"
#include "platform/tests/temp_folder.h"

namespace {

TEST(StartupFiles, TheGameReadsItsTextsThroughTheLocator) {
  TempFolder temp("vorel_startup");
  ASSERT_FALSE(temp.path().empty());
  const std::filesystem::path& dir = temp.path();
  ASSERT_TRUE(datakit::RunBuild(dir));
  std::filesystem::copy_file(std::filesystem::path(VOREL_BINARY_DIR) / "vorel", dir / "vorel");
  std::ofstream(dir / "script.txt") << "20 close\n";
  std::string cmd = "cd " + dir.string() + " && env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR=" + dir.string() +
                    " VOREL_PLATFORM=headless VOREL_INPUT=script.txt VOREL_TRACE=files ./vorel WINDOW 2>" +
                    (dir / "stderr.txt").string();
  int status = std::system(cmd.c_str());
  std::stringstream err;
  err << std::ifstream(dir / "stderr.txt").rdbuf();
  // The quit room kept the display in force: windowed, as the command line asked.
  std::ifstream prefs(dir / "data" / "voprefs.dat", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(prefs)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 240u);
  EXPECT_EQ(bytes[4 * 49], 640 & 0xFF);
  EXPECT_EQ(bytes[4 * 49 + 1], 640 >> 8);
  EXPECT_EQ(bytes[4 * 51], 1);
  EXPECT_EQ(bytes[4 * 54], 1);
  ASSERT_TRUE(WIFEXITED(status)) << err.str();
  EXPECT_EQ(WEXITSTATUS(status), 0) << err.str();
  // After the one line that says the headless run has no frame limit, the first file read is tpref.dat.
  EXPECT_EQ(err.str().find("vorel: running headless without VOREL_FRAMES"), 0u) << err.str();
  const size_t first = err.str().find("files: ");
  EXPECT_EQ(err.str().find("files: \"tpref.dat\" found in the work folder data/tpref.dat\n"), first) << err.str();
}

}  // namespace
