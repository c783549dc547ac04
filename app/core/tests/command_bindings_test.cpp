/*
 * Checks the path from a window message through the input filter, queue and remap table to a bound
 * handler, and what happens while dispatch is disabled, after unbinding and when the queue is
 * full. The counting handler records calls in globals, which the fixture clears before each test
 * along with the binding state, since both outlive a single test.
 */
#include <gtest/gtest.h>

#include "app/core/command_bindings.h"
#include "app/core/input_devices.h"
#include "platform/message.h"

namespace {

int g_calls = 0;
uint32_t g_lastCode = 0;
int32_t Count(InputEvent* e) {
  ++g_calls;
  g_lastCode = e->code;
  // A result of 7 differs from the 1 of disabled dispatch and the 0 of a missing handler, so
  // InvokeCommand is shown to pass it on.
  return 7;
}

platform::Message Key(platform::MessageKind kind, uint32_t vk, bool alt) {
  const bool up = kind == platform::MessageKind::KeyUp || kind == platform::MessageKind::SysKeyUp;
  return {kind, vk, platform::MakeKeyBits(0x1c, false, alt, up, up), 0};
}

class CommandBindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCommandBindingsForTest();
    g_calls = 0;
    g_lastCode = 0;
  }
  void TearDown() override { ResetCommandBindingsForTest(); }
};

TEST_F(CommandBindingsTest, AltEnterReleasedReachesTheWindowedToggle) {
  InitInput();
  ASSERT_EQ(BindCommandHandler(kCommandToggleWindowed, Count, 1), 1);
  using K = platform::MessageKind;
  struct Case {
    const char* what;
    platform::Message message;
    int32_t consumed;
    int calls;
  } cases[] = {
      {"Alt+Enter down", Key(K::SysKeyDown, 0x0D, true), 1, 0},
      {"Alt+Enter up", Key(K::SysKeyUp, 0x0D, true), 1, 1},
      {"Enter up without Alt", Key(K::KeyUp, 0x0D, false), 1, 0},
      {"Alt+Space up", Key(K::SysKeyUp, 0x20, true), 1, 0},
      {"Alt+F4 goes on to the window", Key(K::SysKeyDown, 0x73, true), 0, 0},
      {"a mouse move is not a key", {K::MouseMove, 0, 0, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case so that calls counts only its own message; g_lastCode is kept for the
    // check after the loop.
    g_calls = 0;
    EXPECT_EQ(FilterInputMessage(c.message), c.consumed);
    DispatchInputEvents();
    EXPECT_EQ(g_calls, c.calls);
  }
  EXPECT_EQ(g_lastCode, kCommandToggleWindowed);
}

TEST_F(CommandBindingsTest, NothingIsDispatchedUntilEnabledAndUnboundCommandsAreDropped) {
  ASSERT_EQ(BindCommandHandler(kCommandToggleWindowed, Count, 1), 1);
  InputEvent e;
  e.code = kEventKeyUp;
  // Built by hand to equal the Alt+Enter remap exactly, so no window message is needed.
  e.flags = kEventWentUp | kEventAlt;
  e.key = 0x0D;
  PushInputEventCopy(e);
  DispatchInputEvents();
  EXPECT_EQ(g_calls, 0);
  EXPECT_EQ(InvokeCommand(kCommandToggleWindowed), 1);  // disabled: nothing called
  EXPECT_EQ(g_calls, 0);
  EnableCommandDispatch();
  DispatchInputEvents();  // the event queued while disabled is still there
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(InvokeCommand(kCommandToggleWindowed), 7);
  EXPECT_EQ(g_calls, 2);
  EXPECT_EQ(UnbindCommandHandler(kCommandToggleWindowed), 1);
  EXPECT_EQ(UnbindCommandHandler(kCommandToggleWindowed), 0);
  EXPECT_EQ(InvokeCommand(kCommandToggleWindowed), 0);
  // The event still translates, but with the binding gone it is taken from the queue without a
  // call.
  PushInputEventCopy(e);
  DispatchInputEvents();
  EXPECT_EQ(g_calls, 2);
  // The queue holds 50 events; more are dropped.
  BindCommandHandler(kCommandToggleWindowed, Count, 1);
  // The reset also drops the binding and disables dispatch, so both are set up again.
  ResetCommandBindingsForTest();
  EnableCommandDispatch();
  BindCommandHandler(kCommandToggleWindowed, Count, 1);
  for (int i = 0; i < 60; ++i) PushInputEventCopy(e);
  DispatchInputEvents();
  // g_calls was 2 before, and 50 of the 60 events fit in the queue: 2 + 50 = 52.
  EXPECT_EQ(g_calls, 52);
}

}  // namespace
