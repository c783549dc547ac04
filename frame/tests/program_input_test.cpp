// Input as a tester sees it: the installed programs, headless, scripted, with VOREL_TRACE=input.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "frame/tests/installed_game.h"
#include "datakit/joystick_settings.h"

namespace {

class ProgramInput : public InstalledGame {
 protected:
  void SetUp() override {
    Install("vorel_input", {"vorel", "vorelmp"});
    MarkIntroShown();
    MarkIntroShown("data/multi/mpprefs.dat");
  }
  int Run(const std::string& program, const std::string& script) {
    return RunProgram(program,
                      "VOREL_PLATFORM=headless VOREL_FRAMES=" + AfterIntro(30) + " VOREL_TRACE=input VOREL_INPUT=" +
                          Script(script),
                      "WINDOW");
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  bool Has(const std::string& text) const { return stderr_.find(text) != std::string::npos; }
  // The line of a queued event, and later the command it became (other events may come between).
  bool Became(const std::string& input, const std::string& command) const {
    const size_t at = stderr_.find(input + "\n");
    return at != std::string::npos && stderr_.find(command + "\n", at) != std::string::npos;
  }
};

TEST_F(ProgramInput, KeysMouseAndSticksBecomeCommandsInTheMainMenu) {
  ASSERT_EQ(Run("vorel", "0 joy attach 0 4 4\n" + AfterIntro(10) + " key down 112\n" + AfterIntro(11) +
                             " key up 112\n" + AfterIntro(12) + " mouse move 320 240\n" + AfterIntro(13) +
                             " joy button 0 2 down\n" + AfterIntro(14) + " syskey up 77\n"),
            0)
      << stderr_;
  // F1 asks for help through the shell's key map; the pointer reaches the widgets' list.
  EXPECT_TRUE(Became("input 1006000 flags 80 value 0 key 112 char 0", "command ff10002d list 8")) << stderr_;
  EXPECT_TRUE(Became("input 2004001 flags 0 value 0.5 key 0.5 char 0.5", "command ff100001 list 1")) << stderr_;
  // The stick is read every frame, but no key map of the menu takes its axes or buttons.
  EXPECT_TRUE(Has("input 3004000 flags 0 value ")) << stderr_;
  EXPECT_TRUE(Has("input 3001002 flags 40 value 1 key 0 char 0\n")) << stderr_;
  // So the commands are F1's two (any key, help) and the pointer's two, nothing of the stick's.
  size_t commands = 0;
  for (size_t at = stderr_.find("command "); at != std::string::npos; at = stderr_.find("command ", at + 1)) ++commands;
  EXPECT_EQ(commands, 4u) << stderr_;
  // Alt+M is the multiplayer program's key only.
  EXPECT_FALSE(Has("command ff1005b3")) << stderr_;
  ASSERT_EQ(Run("vorelmp", AfterIntro(10) + " syskey up 77\n"), 0) << stderr_;
  EXPECT_TRUE(Became("input 1006000 flags 81 value 0 key 77 char 109", "command ff1005b3 list 8")) << stderr_;
}

TEST_F(ProgramInput, TheSettingsFileSwapsTheThirdAxisAndTheRudder) {
  const std::string script = "0 joy attach 0\n0 joy axis 0 z 0\n0 joy axis 0 r 65535\n";
  ASSERT_EQ(Run("vorel", script), 0) << stderr_;
  EXPECT_TRUE(Has("input 3004002 flags 0 value 0 key 0 char 0\ninput 3004003 flags 0 value 1 key 0 char 0\n")) << stderr_;
  // The data tool keeps a player's file; the player sets the swap in it.
  std::ofstream(dir_ / "game" / "vo2sim.ini", std::ios::trunc) << datakit::JoystickSettingsText(true);
  ASSERT_EQ(Run("vorel", script), 0) << stderr_;
  EXPECT_TRUE(Has("input 3004003 flags 0 value 0 key 0 char 0\ninput 3004002 flags 0 value 1 key 0 char 0\n")) << stderr_;
}

// The intro room takes the global commands too: the frame dispatches for every room.
TEST_F(ProgramInput, AltEnterAndF1WorkDuringTheIntro) {
  const std::string script = "10 syskey up 13\n20 key down 112\n21 key up 112\n";
  ASSERT_EQ(RunProgram("vorel", "VOREL_PLATFORM=headless VOREL_FRAMES=40 VOREL_TRACE=rooms,input,display,help VOREL_INPUT=" +
                                    Script(script),
                       "WINDOW"),
            0)
      << stderr_;
  // The run never leaves the intro: its wait is longer than the run.
  EXPECT_TRUE(Has("room 0 -> 51\n")) << stderr_;
  EXPECT_FALSE(Has("room 51 ->")) << stderr_;
  // Alt+Enter becomes the toggle, and the next frame switches the windowed start to full screen.
  EXPECT_TRUE(Became("input 1006000 flags 81 value 0 key 13 char 13", "command ff100102 list 8")) << stderr_;
  EXPECT_TRUE(Became("command ff100102 list 8", "display 640x480 full screen")) << stderr_;
  // F1 asks for help, and the frame opens it.
  EXPECT_TRUE(Became("command ff10002d list 8", "help .\\data\\vo2.hlp topic 0")) << stderr_;
}

// A recorded session replays to the same rooms, trace and picture.
TEST_F(ProgramInput, ARecordedSessionReplaysTheSame) {
  // Keys, the pointer, a click on the main menu, a stick moved and pressed; then the window closes.
  const std::string script = "0 joy attach 0 3 6\n5 activate 1\n" + AfterIntro(10) + " key down 16\n" +
                             AfterIntro(11) + " key down 65\n" + AfterIntro(11) + " char A\n" + AfterIntro(12) +
                             " key up 65\n" + AfterIntro(12) + " key up 16\n" + AfterIntro(13) +
                             " mouse move 300 200\n" + AfterIntro(14) + " mouse down left\n" + AfterIntro(15) +
                             " mouse up left\n" + AfterIntro(16) + " joy axis 0 x 0\n" + AfterIntro(16) +
                             " joy button 0 3 down\n" + AfterIntro(18) + " joy button 0 3 up\n" + AfterIntro(20) +
                             " mouse move 500 400\n" + AfterIntro(30) + " close\n";
  const std::string env = "VOREL_PLATFORM=headless VOREL_FRAMES=" + AfterIntro(60) + " VOREL_TRACE=rooms,input ";
  const std::string recorded = (dir_ / "recorded.txt").string(), first = (dir_ / "first.png").string(),
                    second = (dir_ / "second.png").string();
  ASSERT_EQ(RunProgram("vorel", env + "VOREL_INPUT=" + Script(script) + " VOREL_RECORD=" + recorded +
                                    " VOREL_SNAPSHOT=" + first, "WINDOW"), 0) << stderr_;
  const std::string original = stderr_;
  ASSERT_EQ(RunProgram("vorel", env + "VOREL_INPUT=" + recorded + " VOREL_SNAPSHOT=" + second, "WINDOW"), 0) << stderr_;
  EXPECT_EQ(stderr_, original);
  // The session went through the rooms to the quit room, with the stick's events among the input.
  EXPECT_NE(original.find("room 4 -> 1\n"), std::string::npos) << original;
  EXPECT_NE(original.find("input 3001003 flags 40 value 1"), std::string::npos) << original;
  const std::string a = ReadAll(first), b = ReadAll(second);
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
}

}  // namespace
