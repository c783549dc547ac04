// The programs as testers run them: built, installed beside their data, headless.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/frame/tests/installed_game.h"
#include "platform/png_image.h"
#include "platform/settings.h"

namespace {

class ProgramRun : public InstalledGame {
 protected:
  void SetUp() override { Install("vorel_run", {"vorel", "vorelmp"}); }

  int Run(const std::string& program, const std::string& env, const std::string& args = "") {
    return RunProgram(program, env, args);
  }
};

// Without VOREL_FRAMES only the scripted close at frame 30 ends this run, by way of room 1. The
// whole of stderr is compared, so one extra line of output fails the test.
TEST_F(ProgramRun, HeadlessRoomsGoFromIntroToMainMenuAndCloseQuits) {
  std::string snap = (dir_ / "snap.png").string();
  EXPECT_EQ(Run("vorel", "VOREL_TRACE=rooms VOREL_INPUT=" + Script("# close after a while\n30 close\n") +
                             " VOREL_SNAPSHOT=" + snap),
            0);
  EXPECT_EQ(stderr_, "vorel: running headless without VOREL_FRAMES, until the program is stopped\n"
                     "room 0 -> 51\nroom 51 -> 0\nroom 0 -> 4\nroom 4 -> 1\n");
  // The snapshot must be a readable PNG of 640 by 480.
  platform::RgbImage img;
  EXPECT_TRUE(platform::ReadPng(snap, &img));
  EXPECT_EQ(img.width, 640);
  EXPECT_EQ(img.height, 480);
}

// Reaching the frame limit does not pass through the quit room: the trace stops at room 4, with no
// switch to room 1, and the exit code is still 0.
TEST_F(ProgramRun, TheFrameLimitEndsARunWithExitCodeZero) {
  EXPECT_EQ(Run("vorel", "VOREL_FRAMES=50 VOREL_TRACE=rooms", "DEMO"), 0);
  EXPECT_EQ(stderr_, "room 0 -> 51\nroom 51 -> 0\nroom 0 -> 4\n");
  EXPECT_EQ(Run("vorelmp", "VOREL_FRAMES=50 VOREL_TRACE=rooms"), 0);
  EXPECT_EQ(stderr_, "room 0 -> 51\nroom 51 -> 0\nroom 0 -> 4\n");
}

TEST_F(ProgramRun, ClosingTheMultiplayerProgramSavesItsOwnPreferences) {
  const std::filesystem::path mp = dir_ / "game" / "data" / "multi" / "mpprefs.dat";
  // The file must be absent first, so that finding it afterwards proves this run wrote it.
  ASSERT_FALSE(std::filesystem::exists(mp));
  EXPECT_EQ(Run("vorelmp", "VOREL_INPUT=" + Script("30 close\n"), "WINDOW"), 0) << stderr_;
  ASSERT_TRUE(std::filesystem::exists(mp));
  // 60 values of 4 bytes each, 240 bytes in all.
  EXPECT_EQ(std::filesystem::file_size(mp), 60u * 4u);
}

TEST_F(ProgramRun, ASecondCopyExitsAtOnceSayingSo) {
  // The test takes the lock itself and so plays the first copy. The descriptor must stay open
  // until both runs are over, since closing it releases the lock.
  int first = open((dir_ / "VorelClass.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(flock(first, LOCK_EX | LOCK_NB), 0);
  std::string snap = (dir_ / "second.png").string();
  EXPECT_EQ(Run("vorel", "VOREL_TRACE=rooms VOREL_SNAPSHOT=" + snap), 0);
  EXPECT_EQ(stderr_, "vorel: already running; this copy ends\n");
  // Exit code 0 alone would not tell this from a normal run; the missing snapshot does.
  EXPECT_FALSE(std::filesystem::exists(snap));
  // The multiplayer program has a lock of its own.
  EXPECT_EQ(Run("vorelmp", "VOREL_FRAMES=3"), 0);
  close(first);
}

TEST_F(ProgramRun, BadSettingsOfTheRunGiveOneLineAndAFailure) {
  const std::pair<std::string, std::string> cases[] = {
      {"VOREL_PLATFORM=vga", "vorel: unknown VOREL_PLATFORM \"vga\" (use sdl or headless)\n"},
      {"VOREL_INPUT=/nonexistent/in.txt", "vorel: VOREL_INPUT: cannot read \"/nonexistent/in.txt\": No such file or directory\n"},
      {"VOREL_INPUT=" + Script("0 close\nfly away\n"),
       "vorel: VOREL_INPUT " + (dir_ / "script.txt").string() + ":2: a line starts with its frame number, not \"fly\"\n"},
      {"VOREL_PLATFORM=sdl", "vorel: SDL"},
  };
  for (auto& [env, want] : cases) {
    EXPECT_NE(Run("vorel", env), 0) << env;
    // rfind from position 0 tests for a prefix, so the SDL case can leave the rest of its message
    // open. The newline count below then holds every case to a single line.
    EXPECT_EQ(stderr_.rfind(want, 0), 0u) << stderr_;
    EXPECT_EQ(std::count(stderr_.begin(), stderr_.end(), '\n'), 1) << stderr_;
  }
}

TEST_F(ProgramRun, TheSettingsFileHoldsTheFoldersAndLanguage) {
  platform::Settings s;
  std::string error;
  ASSERT_TRUE(s.Load((dir_ / "game" / platform::Settings::kFileName).string(), &error)) << error;
  // Both programs' sections must hold the same four values.
  for (const char* key : {platform::Settings::kGameKey, platform::Settings::kMultiplayerKey}) {
    EXPECT_EQ(s.Get(key, "workdir"), ".\\");
    EXPECT_EQ(s.Get(key, "cddir"), ".\\cd\\");
    EXPECT_EQ(s.Get(key, "language"), "1033");
    EXPECT_EQ(s.Get(key, "version"), "1.0");
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "game" / "data"));
}

}  // namespace
