#include <gtest/gtest.h>

#include "platform/event_script.h"

using platform::MessageKind;

TEST(EventScript, EveryEventKindBecomesItsMessage) {
  const char* text =
      "# a comment line\n"
      "\n"
      "0 activate 1\n"
      "2 minimize   # trailing comment\n"
      "2 restore\n"
      "3 maximize\n"
      "4 key down 112 59\n"
      "4 key up 112\n"
      "5 char a\n"
      "5 char 13\n"
      "6 mouse move 100 200\n"
      "6 mouse down right\n"
      "7 mouse up right\n"
      "8 paint\n"
      "9 close";  // no newline at the end
  std::vector<platform::ScriptEvent> ev;
  std::string error;
  ASSERT_TRUE(platform::ParseEventScript(text, "t", &ev, &error)) << error;
  struct Want {
    uint32_t frame;
    MessageKind kind;
    uint32_t wparam;
    int32_t lparam;
  };
  const Want want[] = {
      {0, MessageKind::ActivateApp, 1, 0},
      {2, MessageKind::SystemCommand, platform::kCommandMinimize, 0},
      {2, MessageKind::SystemCommand, platform::kCommandRestore, 0},
      {3, MessageKind::SystemCommand, platform::kCommandMaximize, 0},
      {4, MessageKind::KeyDown, 112, static_cast<int32_t>(0x003b0001u)},
      {4, MessageKind::KeyUp, 112, static_cast<int32_t>(0xc0000001u)},
      {5, MessageKind::Char, 'a', 1},
      {5, MessageKind::Char, 13, 1},
      {6, MessageKind::MouseMove, 0, 100 | (200 << 16)},
      {6, MessageKind::RightDown, platform::kButtonRight, 100 | (200 << 16)},
      {7, MessageKind::RightUp, 0, 100 | (200 << 16)},
      {8, MessageKind::Paint, 0, 0},
      {9, MessageKind::SystemCommand, platform::kCommandClose, 0},
  };
  ASSERT_EQ(ev.size(), std::size(want));
  for (size_t i = 0; i < ev.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ev[i].frame, want[i].frame);
    EXPECT_EQ(ev[i].message.kind, want[i].kind);
    EXPECT_EQ(ev[i].message.wparam, want[i].wparam);
    EXPECT_EQ(ev[i].message.lparam, want[i].lparam);
  }
}

TEST(EventScript, ABadLineIsRefusedWithItsNumber) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"1 close\nx close\n", "s:2: a line starts with its frame number"},
      {"5 close\n4 close\n", "s:2: frame 4 comes after frame 5"},
      {"1\n", "s:1: event missing"},
      {"1 jump\n", "s:1: unknown event \"jump\""},
      {"1 close now\n", "s:1: unknown event"},
      {"1 activate 2\n", "s:1: unknown event"},
      {"# c\n1 key down 300\n", "s:2: virtual-key code 0-255"},
      {"1 key down 65 999\n", "s:1: scan code"},
      {"1 char ab\n", "s:1: one character"},
      {"1 mouse move 10\n", "s:1: unknown event"},
      {"1 mouse move -1 5\n", "s:1: mouse move wants"},
      {"1 mouse down thumb\n", "s:1: mouse button"},
      {"-1 close\n", "s:1: a line starts"},
      {"99999999999 close\n", "s:1: a line starts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<platform::ScriptEvent> ev;
    std::string error;
    EXPECT_FALSE(platform::ParseEventScript(c.text, "s", &ev, &error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}
