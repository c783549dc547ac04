// The programs as testers run them: built, installed beside their data, headless.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <string>

#include "frame/tests/installed_game.h"
#include "platform/png_image.h"
#include "platform/settings.h"

namespace {

// Starts the installed programs as separate processes and judges them by exit code, by the text
// left in stderr_ and by the files they leave under dir_. Each test gets a new install, then
// steers a run through environment variables. Preferences carry over between the runs of a test,
// so order matters: a start plays the videos until the intro is marked as shown, and later ones
// skip them.
class ProgramRun : public InstalledGame {
 protected:
  void SetUp() override { Install("vorel_run", {"vorel", "vorelmp"}); }

  // Afterwards stderr_ holds the output of this run alone, so a test that runs twice must check
  // the first output before the second call.
  int Run(const std::string& program, const std::string& env, const std::string& args = "") {
    return RunProgram(program, env, args);
  }
};

TEST_F(ProgramRun, HeadlessRoomsGoFromIntroToMainMenuAndCloseQuits) {
  MarkIntroShown();
  std::string snap = (dir_ / "snap.png").string();
  EXPECT_EQ(Run("vorel", "VOREL_TRACE=rooms VOREL_INPUT=" + Script("# close after a while\n" + AfterIntro(30) + " close\n") +
                             " VOREL_SNAPSHOT=" + snap),
            0);
  // The whole text is compared, so one extra warning or room change fails the test. The close
  // takes the program from room 4 to room 1.
  EXPECT_EQ(stderr_, "vorel: running headless without VOREL_FRAMES, until the program is stopped\n"
                     "room 0 -> 51\nroom 51 -> 0\nroom 0 -> 4\nroom 4 -> 1\n");
  platform::RgbImage img;
  EXPECT_TRUE(platform::ReadPng(snap, &img));
  EXPECT_EQ(img.width, 640);
  EXPECT_EQ(img.height, 480);
}

TEST_F(ProgramRun, TheFrameLimitEndsARunWithExitCodeZero) {
  MarkIntroShown();
  // The multiplayer program keeps its preferences in a file of its own, which the mark above does
  // not reach.
  MarkIntroShown("data/multi/mpprefs.dat");
  EXPECT_EQ(Run("vorel", "VOREL_FRAMES=" + AfterIntro(50) + " VOREL_TRACE=rooms", "DEMO"), 0);
  EXPECT_EQ(stderr_, "room 0 -> 51\nroom 51 -> 0\nroom 0 -> 4\n");
  EXPECT_EQ(Run("vorelmp", "VOREL_FRAMES=" + AfterIntro(50) + " VOREL_TRACE=rooms"), 0);
  EXPECT_EQ(stderr_, "room 0 -> 51\nroom 51 -> 0\nroom 0 -> 4\n");
}

TEST_F(ProgramRun, ClosingTheMultiplayerProgramSavesItsOwnPreferences) {
  const std::filesystem::path mp = dir_ / "game" / "data" / "multi" / "mpprefs.dat";
  ASSERT_FALSE(std::filesystem::exists(mp));
  EXPECT_EQ(Run("vorelmp", "VOREL_INPUT=" + Script("30 close\n"), "WINDOW"), 0) << stderr_;
  ASSERT_TRUE(std::filesystem::exists(mp));
  EXPECT_EQ(std::filesystem::file_size(mp), 60u * 4u);
}

TEST_F(ProgramRun, ASecondCopyExitsAtOnceSayingSo) {
  int first = open((dir_ / "VorelClass.lock").c_str(), O_RDWR | O_CREAT, 0600);
  // The test plays the first copy by holding the lock itself. flock ties a lock to the open file,
  // so a program that opens it anew is refused until the descriptor is closed below.
  ASSERT_EQ(flock(first, LOCK_EX | LOCK_NB), 0);
  std::string snap = (dir_ / "second.png").string();
  EXPECT_EQ(Run("vorel", "VOREL_TRACE=rooms VOREL_SNAPSHOT=" + snap), 0);
  EXPECT_EQ(stderr_, "vorel: already running; this copy ends\n");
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
    // rfind at position 0 matches only at the start, which makes this a prefix check. The SDL case
    // needs it, as the rest of that message is left open.
    EXPECT_EQ(stderr_.rfind(want, 0), 0u) << stderr_;
    EXPECT_EQ(std::count(stderr_.begin(), stderr_.end(), '\n'), 1) << stderr_;
  }
}

// Returns -1 if the file is missing or not 240 bytes long. Values take 4 bytes each, so bytes 68
// and 69 are the low half of the value at index 17, low byte first: 0x64 0x00 gives 100. The casts
// keep bytes above 127 from turning negative.
int32_t IntroPref(const std::filesystem::path& prefs) {
  std::ifstream in(prefs, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  return bytes.size() == 240 ? static_cast<uint8_t>(bytes[68]) | static_cast<uint8_t>(bytes[69]) << 8 : -1;
}

int Count(const std::string& text, const std::string& word) {
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST_F(ProgramRun, AFirstStartShowsBothVideosAndTheNextSkipsThem) {
  const std::filesystem::path prefs = dir_ / "game" / "data" / "voprefs.dat";
  ASSERT_EQ(IntroPref(prefs), 0);
  // The logo (3 s) and the introduction (5 s) after the 2 s wait, then the menu; close saves.
  EXPECT_EQ(Run("vorel", "VOREL_FRAMES=2000 VOREL_TRACE=rooms,video VOREL_INPUT=" + Script(AfterIntro(440) + " close\n")), 0);
  // The logo keeps its size and is centred: (640 - 320) / 2 = 160 and (480 - 240) / 2 = 120.
  EXPECT_NE(stderr_.find("room 0 -> 51\nvideo ostrel.avi: 320x240 msvideo1 at 15 fps, shown 320x240 at 160,120\n"),
            std::string::npos)
      << stderr_;
  // At 15 fps the 3 s logo makes 45 frames and the 5 s introduction 75. The introduction is
  // doubled to 640x480, so it starts at 0,0.
  EXPECT_NE(stderr_.find("video ostrel.avi: ended after 45 frames\nvideo intro.avi: 320x240 msvideo1 at 15 fps, "
                         "shown 640x480 at 0,0\n"),
            std::string::npos)
      << stderr_;
  EXPECT_NE(stderr_.find("video intro.avi: ended after 75 frames\nroom 51 -> 0\nroom 0 -> 4\nroom 4 -> 1\n"),
            std::string::npos)
      << stderr_;
  EXPECT_EQ(IntroPref(prefs), 100);
  EXPECT_EQ(Run("vorel", "VOREL_TRACE=rooms,video VOREL_FRAMES=" + AfterIntro(10)), 0);
  EXPECT_EQ(stderr_, "room 0 -> 51\nroom 51 -> 0\nroom 0 -> 4\n");
}

// FFmpeg's libraries are loaded only for a video: a start that plays none never maps them, as the
// dynamic loader's own log of a run shows; the first start, which plays both, loads them then.
TEST_F(ProgramRun, OnlyAStartThatPlaysAVideoLoadsTheVideoLibraries) {
  // LD_DEBUG=libs makes the dynamic loader log each library it looks for to standard error.
  // Matching the start of the name leaves the version suffix open.
  auto loads = [&](const std::string& library) { return stderr_.find("find library=" + library) != std::string::npos; };
  const char* const video[] = {"libavutil", "libavcodec", "libavformat", "libswscale"};
  // The frame limit falls inside the logo, so the intro still counts as not shown.
  EXPECT_EQ(Run("vorel", "LD_DEBUG=libs VOREL_FRAMES=" + AfterIntro(5)), 0);
  for (const char* library : video) EXPECT_TRUE(loads(library)) << library;
  MarkIntroShown();
  EXPECT_EQ(Run("vorel", "LD_DEBUG=libs VOREL_FRAMES=" + AfterIntro(1)), 0);
  // Guards the checks below: with no loader log at all, the video libraries would seem absent and
  // the test would pass for nothing.
  EXPECT_TRUE(loads("libSDL2")) << "the loader's log is not there";
  for (const char* library : video) EXPECT_FALSE(loads(library)) << library;
}

TEST_F(ProgramRun, KeysSkipTheVideosAndAQuitDuringThemIsKept) {
  const std::string snap = (dir_ / "video.png").string();
  // A key stops the logo; the frame limit falls inside the introduction, which is then on screen.
  EXPECT_EQ(Run("vorel", "VOREL_TRACE=video VOREL_FRAMES=" + AfterIntro(100) + " VOREL_SNAPSHOT=" + snap +
                             " VOREL_INPUT=" + Script(AfterIntro(20) + " key down 32\n")),
            0);
  EXPECT_NE(stderr_.find("video ostrel.avi: stopped by a key"), std::string::npos) << stderr_;
  EXPECT_NE(stderr_.find("video intro.avi: stopped by a quit"), std::string::npos) << stderr_;
  platform::RgbImage img;
  ASSERT_TRUE(platform::ReadPng(snap, &img));
  int lit = 0;
  // Adds 1 for a pixel whose channels sum to more than 60: 20, 20, 20 is still dark, while 20, 20,
  // 21 is lit.
  for (size_t i = 0; i < img.rgb.size(); i += 3) lit += img.rgb[i] + img.rgb[i + 1] + img.rgb[i + 2] > 60;
  // Half the window is 153600 pixels. An undoubled 320x240 picture has only 76800, so it could not
  // pass however bright it was.
  EXPECT_GT(lit, 640 * 480 / 2) << "the doubled introduction fills the window";
  // The run ended inside the intro: the preference was never saved.
  EXPECT_EQ(IntroPref(dir_ / "game" / "data" / "voprefs.dat"), 0);
}

TEST_F(ProgramRun, MissingOrUnplayableVideosAreSkippedSilently) {
  const std::filesystem::path video = dir_ / "game" / "data" / "video";
  std::filesystem::remove(video / "ostrel.avi");
  std::ofstream(video / "intro.avi", std::ios::binary) << "RIFF\x10\0\0\0AVI LIST";
  EXPECT_EQ(Run("vorel", "VOREL_FRAMES=1000 VOREL_TRACE=rooms VOREL_INPUT=" + Script(AfterIntro(20) + " close\n")), 0);
  EXPECT_EQ(stderr_, "room 0 -> 51\nroom 51 -> 0\nroom 0 -> 4\nroom 4 -> 1\n");
  // The attempt is what gets recorded, so the intro counts as shown even though neither video
  // could be played.
  EXPECT_EQ(IntroPref(dir_ / "game" / "data" / "voprefs.dat"), 100);
  EXPECT_EQ(Count(stderr_, "video"), 0);
}

// Without its volumes the game does not sit on a black screen: one line names what is missing and
// where it was looked for, and the run ends with exit code 1 (the box says the same on a desktop).
TEST_F(ProgramRun, MissingDataEndsTheRunWithOneLineAndExitCodeOne) {
  MarkIntroShown();
  // A program that carried on without its data would stop at this limit with exit code 0 and fail
  // the check, instead of running without end.
  const std::string frames = "VOREL_FRAMES=" + AfterIntro(200);
  std::filesystem::remove(dir_ / "game" / "data" / "voshell.vol");
  EXPECT_EQ(Run("vorel", frames), 1);
  const std::string game = std::filesystem::absolute(dir_ / "game").lexically_normal().string();
  EXPECT_EQ(stderr_, "vorel: data\\voshell.vol is missing from the work folder .\\ (" + game + ") and the CD folder .\\cd\\ (" +
                         game + "/cd); the game cannot start\n");
  // A work folder that is not there at all.
  platform::Settings s;
  std::string error;
  const std::string settings = (dir_ / "game" / platform::Settings::kFileName).string();
  ASSERT_TRUE(s.Load(settings, &error)) << error;
  s.Set(platform::Settings::kGameKey, "workdir", ".\\nowhere\\");
  ASSERT_TRUE(s.Save(settings, &error)) << error;
  EXPECT_EQ(Run("vorel", frames), 1);
  // voshell.vol is still gone from the first half, yet the report is now about the folder: a
  // missing work folder takes precedence over a missing volume.
  EXPECT_EQ(stderr_, "vorel: the work folder .\\nowhere\\ does not exist, so data\\vo.vol, data\\voshell.vol and "
                     "data\\votest.vol cannot be read; the game cannot start\n");
}

TEST_F(ProgramRun, TheSettingsFileHoldsTheFoldersAndLanguage) {
  platform::Settings s;
  std::string error;
  ASSERT_TRUE(s.Load((dir_ / "game" / platform::Settings::kFileName).string(), &error)) << error;
  for (const char* key : {platform::Settings::kGameKey, platform::Settings::kMultiplayerKey}) {
    EXPECT_EQ(s.Get(key, "workdir"), ".\\");
    EXPECT_EQ(s.Get(key, "cddir"), ".\\cd\\");
    EXPECT_EQ(s.Get(key, "language"), "1033");
    EXPECT_EQ(s.Get(key, "version"), "1.0");
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "game" / "data"));
}

}  // namespace
