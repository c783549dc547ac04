/*
 * Checks what the typing flag changes in the code and result TranslateInputEventNet gives, by
 * direct calls and then through the queue to a bound handler. The fixture resets program state
 * around each test.
 */
#include <gtest/gtest.h>

#include "services/command_bindings.h"
#include "services/state_reset.h"
#include "multiplayer/chat_input.h"

namespace {

class ChatInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    BuildDefaultRemaps(RemapLanguage::Other, true);
    ActivateRemapList(8);
  }
  void TearDown() override { ResetProgramStateForTest(); }
};

TEST_F(ChatInputTest, TypingTakesEveryKeyAndOnlyPressesCount) {
  struct Case {
    bool typing;
    uint32_t code, flags;
    int32_t key;
    int32_t translated;
    uint32_t command;
  } cases[] = {
      {true, 0x1005000, 0x40, 'M', 1, 0xff100300},
      {true, 0x1006000, 0x81, 'M', 0, 0xff100300},  // Alt+M released: typed, not the shell's command
      {true, 0x2001000, 0x140, 0, 0, 0x2001000},     // the mouse goes through the key maps
      {false, 0x1006000, 0x81, 'M', 1, 0xff1005b3},
      {false, 0x1006000, 0x80, 'M', 0, 0x1006000},
  };
  // The second and fourth rows send the same event, 0x1006000 with flags 0x81; typing alone
  // decides between 0xff100300 and 0xff1005b3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    SetChatLineTyping(c.typing);
    InputEvent e;
    e.code = c.code;
    e.flags = c.flags;
    e.key = c.key;
    EXPECT_EQ(TranslateInputEventNet(&e), c.translated);
    EXPECT_EQ(e.code, c.command);
  }
}

TEST_F(ChatInputTest, DispatchUsesTheTranslatorPutIn) {
  // Static, so the handler's lambda needs no capture; zeroed because it outlives a repeated run.
  static int presses = 0;
  presses = 0;
  EnableCommandDispatch();
  SetInputTranslator(TranslateInputEventNet);
  BindCommandHandler(0xff100300, [](InputEvent*) { return int32_t(++presses); }, 0);
  SetChatLineTyping(true);
  InputEvent e;
  e.code = 0x1005000;
  PushInputEventCopy(e);
  e.code = 0x1006000;
  PushInputEventCopy(e);
  DispatchInputEvents();
  // One, as the table above gives 1 for 0x1005000 and 0 for 0x1006000 while typing.
  EXPECT_EQ(presses, 1);
}

}  // namespace
