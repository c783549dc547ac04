// The main menu as a player meets it, scripted over the installed sample game.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/frame/tests/installed_game.h"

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

}  // namespace
