// A fixture for tests that run the built programs as testers do: installed beside the sample data in
// a fresh temporary folder, started from another folder, with no desktop session.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "datakit/datakit.h"
#include "platform/tests/temp_folder.h"

class InstalledGame : public ::testing::Test {
 protected:
  // Builds the sample data into /tmp/<tag>_XXXXXX/game and copies the programs beside it.
  void Install(const std::string& tag, std::initializer_list<const char*> programs) {
    temp_ = std::make_unique<TempFolder>(tag);
    dir_ = temp_->path();
    ASSERT_FALSE(dir_.empty());
    std::filesystem::create_directories(dir_ / "run");
    ASSERT_TRUE(datakit::RunBuild(dir_ / "game"));
    for (const char* p : programs)
      std::filesystem::copy_file(std::filesystem::path(VOREL_BINARY_DIR) / p, dir_ / "game" / p);
  }

  // Runs an installed program from the run folder; keeps its stderr in stderr_ and returns its exit code.
  int RunProgram(const std::string& program, const std::string& env, const std::string& args) {
    std::string cmd = "cd " + (dir_ / "run").string() + " && env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR=" +
                      dir_.string() + " " + env + " " + (dir_ / "game" / program).string() + " " + args + " 2>" +
                      (dir_ / "stderr.txt").string();
    int status = std::system(cmd.c_str());
    std::ifstream in(dir_ / "stderr.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    stderr_ = ss.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Marks the intro videos as shown in a preference file of the installed game (a game path under
  // game/, "data/voprefs.dat" or "data/multi/mpprefs.dat"; made from the defaults when missing), so
  // a run goes to the start room after the intro's wait.
  void MarkIntroShown(const std::string& prefs = "data/voprefs.dat") {
    std::ifstream in(dir_ / "game" / "data" / "voprefs.dat", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 240u);
    bytes[17 * 4] = 100;
    bytes[17 * 4 + 1] = bytes[17 * 4 + 2] = bytes[17 * 4 + 3] = 0;
    std::ofstream(dir_ / "game" / prefs, std::ios::binary) << bytes;
  }
  // Frame ticks the intro room waits before the videos or the start room (2 s of 20 ms ticks).
  static constexpr int kIntroWaitFrames = 100;
  static std::string AfterIntro(int frame) { return std::to_string(frame + kIntroWaitFrames); }

  // Writes an input script and returns its path.
  std::string Script(const std::string& text) {
    std::string path = (dir_ / "script.txt").string();
    std::ofstream(path) << text;
    return path;
  }

  std::unique_ptr<TempFolder> temp_;
  std::filesystem::path dir_;
  std::string stderr_;
};
