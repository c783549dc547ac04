// The main menu as a player meets it, scripted over the installed sample game.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "frame/tests/installed_game.h"

namespace {

class MainMenuRun : public InstalledGame {
 protected:
  void SetUp() override {
    Install("vorel_menu", {"vorel"});
    MarkIntroShown();
  }
  int Run(const std::string& env, const std::string& args) {
    return RunProgram("vorel", "VOREL_PLATFORM=headless " + env, args);
  }
  // The room switches of the last run, one "a -> b" a line.
  std::string Rooms() const {
    std::istringstream in(stderr_);
    std::string line, out;
    while (std::getline(in, line))
      if (line.rfind("room ", 0) == 0) out += line.substr(5) + "\n";
    return out;
  }
  // A click on menu button n (0 quick mission .. 6 quit) at a frame.
  static std::string ClickButton(int frame, int n) {
    frame += kIntroWaitFrames;
    const std::string y = std::to_string(78 + 44 * n + 20);
    return std::to_string(frame) + " mouse move 75 " + y + "\n" + std::to_string(frame + 2) + " mouse down left\n" +
           std::to_string(frame + 4) + " mouse up left\n";
  }
  // Preferences 49-54 (shell width, height, windowed; flight width, height, windowed) of the
  // installed preference file; Store writes them back.
  std::string PrefBytes() const {
    std::ifstream in(dir_ / "game" / "data" / "voprefs.dat", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  std::vector<int32_t> DisplayPrefs() const {
    const std::string b = PrefBytes();
    std::vector<int32_t> out;
    for (int i = 49; i <= 54 && b.size() == 240; ++i)
      out.push_back(static_cast<int32_t>(uint8_t(b[4 * i]) | uint8_t(b[4 * i + 1]) << 8 | uint8_t(b[4 * i + 2]) << 16 |
                                         uint32_t(uint8_t(b[4 * i + 3])) << 24));
    return out;
  }
  void StoreDisplayPrefs(const std::vector<int32_t>& values) {
    std::string b = PrefBytes();
    ASSERT_EQ(b.size(), 240u);
    for (int i = 0; i < 6; ++i)
      for (int k = 0; k < 4; ++k) b[4 * (49 + i) + k] = static_cast<char>(uint32_t(values[i]) >> (8 * k));
    std::ofstream(dir_ / "game" / "data" / "voprefs.dat", std::ios::binary) << b;
  }
  static std::string Escape(int frame) {
    frame += kIntroWaitFrames;
    return std::to_string(frame) + " key down 27\n" + std::to_string(frame + 1) + " key up 27\n";
  }
};

TEST_F(MainMenuRun, EachButtonReachesItsRoomEscapeComesBackAndNoAssetIsMissing) {
  std::string script;
  for (int n = 0; n < 6; ++n) script += ClickButton(20 + 40 * n, n) + Escape(40 + 40 * n);
  script += ClickButton(20 + 40 * 6, 6);
  ASSERT_EQ(Run("VOREL_FRAMES=" + AfterIntro(400) + " VOREL_TRACE=rooms,files VOREL_INPUT=" + Script(script), "WINDOW"), 0) << stderr_;
  EXPECT_EQ(Rooms(),
            "0 -> 51\n51 -> 0\n0 -> 4\n"
            "4 -> 15\n15 -> 4\n4 -> 6\n6 -> 4\n4 -> 7\n7 -> 4\n4 -> 8\n8 -> 4\n4 -> 49\n49 -> 4\n4 -> 10\n10 -> 4\n"
            "4 -> 1\n")
      << stderr_;
  // Every room entered found each file it asked for.
  EXPECT_EQ(stderr_.find("not found"), std::string::npos) << stderr_;
  for (const char* name : {"rmMain.bmp", "rmMain.pba", "rmmain.pal", "rmmain.pft", "rmmain.dat", "rmMain.flc"})
    EXPECT_NE(stderr_.find("\"" + std::string(name) + "\" found"), std::string::npos) << name;
}

// A right button whose release never comes (held, let go outside the window, or the focus went
// elsewhere) must not make the menu dead to the left button.
TEST_F(MainMenuRun, ALostRightReleaseDoesNotDeadenTheMenu) {
  const std::string quitY = std::to_string(78 + 44 * 6 + 20);
  const auto at = [](int frame) { return std::to_string(frame + kIntroWaitFrames); };
  struct Case {
    const char* name;
    std::string lost;  // what happens to the right button before the left click on Quit
  } cases[] = {
      {"still held, on another button", at(10) + " mouse down right 75 98\n"},
      {"on Quit, then the focus went", at(10) + " mouse down right 75 " + quitY + "\n" + at(12) + " capture\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Run("VOREL_FRAMES=" + AfterIntro(200) + " VOREL_TRACE=rooms VOREL_INPUT=" + Script(c.lost + ClickButton(30, 6)),
                  "WINDOW"),
              0)
        << stderr_;
    EXPECT_EQ(Rooms(), "0 -> 51\n51 -> 0\n0 -> 4\n4 -> 1\n") << stderr_;
  }
}

TEST_F(MainMenuRun, APressOfAMenuButtonPlaysTheShellClick) {
  const std::string frames = "VOREL_FRAMES=" + AfterIntro(60) + " VOREL_TRACE=sound,rooms";
  // Without a press the menu makes no click.
  ASSERT_EQ(Run(frames, "WINDOW"), 0) << stderr_;
  EXPECT_EQ(stderr_.find("click.wav"), std::string::npos) << stderr_;
  // A press on the preferences button clicks once, before the room changes.
  ASSERT_EQ(Run(frames + " VOREL_INPUT=" + Script(ClickButton(20, 5)), "WINDOW"), 0) << stderr_;
  const std::string start = "sound start click.wav\n";
  const size_t click = stderr_.find(start);
  ASSERT_NE(click, std::string::npos) << stderr_;
  EXPECT_EQ(stderr_.find(start, click + 1), std::string::npos) << stderr_;
  EXPECT_LT(click, stderr_.find("room 4 -> 10")) << stderr_;
}

TEST_F(MainMenuRun, DemoStartsAQuickMissionAfterFiveSecondsAndOnlyQuitIsLive) {
  // Clicks on the six greyed buttons come to nothing; the wait is not restarted by them.
  std::string script;
  for (int n = 0; n < 6; ++n) script += ClickButton(20 + 20 * n, n);
  // Headless time moves 20 ms a tick: the main menu is entered on the third tick after the
  // intro's wait, so 5,000 ms later is 253 ticks after it. 250 ticks have not got there yet.
  ASSERT_EQ(Run("VOREL_FRAMES=" + AfterIntro(250) + " VOREL_TRACE=rooms VOREL_INPUT=" + Script(script), "DEMO WINDOW"), 0) << stderr_;
  EXPECT_EQ(Rooms(), "0 -> 51\n51 -> 0\n0 -> 4\n") << stderr_;
  ASSERT_EQ(Run("VOREL_FRAMES=" + AfterIntro(270) + " VOREL_TRACE=rooms VOREL_INPUT=" + Script(script), "DEMO WINDOW"), 0) << stderr_;
  EXPECT_EQ(Rooms(), "0 -> 51\n51 -> 0\n0 -> 4\n4 -> 15\n") << stderr_;
  // Quit stays live.
  ASSERT_EQ(Run("VOREL_FRAMES=" + AfterIntro(100) + " VOREL_TRACE=rooms VOREL_INPUT=" + Script(ClickButton(20, 6)), "DEMO WINDOW"), 0);
  EXPECT_EQ(Rooms(), "0 -> 51\n51 -> 0\n0 -> 4\n4 -> 1\n") << stderr_;
  // Outside demo mode the menu waits.
  ASSERT_EQ(Run("VOREL_FRAMES=" + AfterIntro(300) + " VOREL_TRACE=rooms", "WINDOW"), 0);
  EXPECT_EQ(Rooms(), "0 -> 51\n51 -> 0\n0 -> 4\n") << stderr_;
}

TEST_F(MainMenuRun, QuitEndsTheRunThroughTheQuitRoomWithTheDisplayPreferencesSaved) {
  // A player's 800x600 windowed shell is kept for the next run, though the quit room leaves a
  // 640x480 window behind it.
  StoreDisplayPrefs({800, 600, 1, 640, 480, 1});
  // The frame limit would end a run whose Quit did nothing, without room 1.
  const std::string run = "VOREL_FRAMES=" + AfterIntro(400) + " VOREL_INPUT=" + Script(ClickButton(20, 6));
  ASSERT_EQ(Run(run + " VOREL_TRACE=rooms,display", ""), 0) << stderr_;
  EXPECT_EQ(Rooms(), "0 -> 51\n51 -> 0\n0 -> 4\n4 -> 1\n") << stderr_;
  EXPECT_NE(stderr_.find("display 800x600 window"), std::string::npos) << stderr_;
  EXPECT_EQ(stderr_.compare(stderr_.rfind("display "), 22, "display 640x480 window"), 0) << stderr_;
  EXPECT_EQ(DisplayPrefs(), (std::vector<int32_t>{800, 600, 1, 640, 480, 1}));
  // A 0 size is the 640x480 default; the quit room stores what was in force.
  StoreDisplayPrefs({0, 0, 1, 0, 0, 1});
  ASSERT_EQ(Run(run, ""), 0) << stderr_;
  EXPECT_EQ(DisplayPrefs(), (std::vector<int32_t>{640, 480, 1, 640, 480, 1}));
}

}  // namespace
