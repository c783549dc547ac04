/*
 * Tests the event script in both directions. The parser tests turn hand-written lines into
 * messages and joystick actions, or into an error that names the line. The writer tests go round:
 * messages or stick states are given to a ScriptWriter, its text is parsed again, and the result
 * is compared with what went in. Stick states are compared through a headless joystick driver,
 * since the parser gives single actions while the table holds whole states.
 */
#include <gtest/gtest.h>

#include "platform/event_script.h"

using platform::MessageKind;

// Fifteen lines give thirteen events, as the comment and the blank line give none. The button
// lines here name no position and take that of the last mouse move.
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
  // Key bits hold a repeat count of 1 in the low word and the scan code from bit 16: 59 is 0x3b,
  // giving 0x003b0001. A release sets bits 30 and 31, giving 0xc0000001 where no scan code was
  // written. Mouse points pack y above x, and the button state in wparam is the one after the
  // event, so RightUp carries 0.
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

// Each text holds one bad line, which makes the whole parse return false. Several cases sit just
// past a limit, such as axis position 65536, button 32 or hat 36000, so moving a limit in the
// parser means changing its case here.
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
      {"1 mouse dblclick middle\n", "s:1: mouse dblclick is left or right"},
      {"1 joy attach 2\n", "s:1: joystick 0 or 1"},
      {"1 joy attach 0 5\n", "s:1: a stick has 2 to 4 axes"},
      {"1 joy attach 0 4 33\n", "s:1: a stick has 0 to 32 buttons"},
      {"1 joy axis 0 w 5\n", "s:1: joystick axis is x, y, z or r"},
      {"1 joy axis 0 x 65536\n", "s:1: axis position 0-65535"},
      {"1 joy button 0 32 down\n", "s:1: joystick button 0-31"},
      {"1 joy button 0 1 pressed\n", "s:1: unknown joystick event"},
      {"1 joy hat 0 36000\n", "s:1: hat in hundredths"},
      {"1 joy wiggle 0\n", "s:1: unknown joystick event"},
      {"1 joy\n", "s:1: unknown event"},
      {"1 key down 65 30 256\n", "s:1: character code 0-255"},
      {"1 mouse down left 5\n", "s:1: unknown event"},
      {"1 mouse up left 5 40000\n", "s:1: a button's position"},
      {"1 focus 1\n", "s:1: unknown event"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<platform::ScriptEvent> ev;
    std::string error;
    EXPECT_FALSE(platform::ParseEventScript(c.text, "s", &ev, &error));
    // rfind from position 0 matches only at the start, so the table may give just the beginning of
    // a message.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(EventScript, JoystickLinesDriveTheScriptedSticksAndHeldKeysRepeat) {
  const char* text =
      "0 joy attach 1 2 6\n"
      "1 joy axis 1 r 65535\n"
      "1 joy button 1 31 down\n"
      "2 joy hat 0 31500\n"
      "2 joy hat 0 centre\n"
      "3 joy detach 1\n"
      "4 mouse dblclick left\n"
      "5 key down 65\n"
      "5 key down 65\n"
      "6 key up 65\n"
      "6 key down 65\n";
  std::vector<platform::ScriptEvent> ev;
  std::string error;
  ASSERT_TRUE(platform::ParseEventScript(text, "t", &ev, &error)) << error;
  ASSERT_EQ(ev.size(), 11u);
  using K = platform::JoystickAction::Kind;
  // Axis r has index 3, a button press has value 1 and a centred hat reads 0xFFFF. An attach
  // leaves index and value at 0 and carries its axis and button counts in fields of its own,
  // checked after the loop.
  struct Want {
    K kind;
    uint32_t stick, index;
    int32_t value;
  } want[] = {{K::Attach, 1, 0, 0}, {K::Axis, 1, 3, 65535}, {K::Button, 1, 31, 1},
              {K::Hat, 0, 0, 31500}, {K::Hat, 0, 0, 0xFFFF}, {K::Detach, 1, 0, 0}};
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(ev[i].isJoystick);
    EXPECT_EQ(ev[i].joystick.kind, want[i].kind);
    EXPECT_EQ(ev[i].joystick.stick, want[i].stick);
    EXPECT_EQ(ev[i].joystick.index, want[i].index);
    EXPECT_EQ(ev[i].joystick.value, want[i].value);
  }
  EXPECT_EQ(ev[0].joystick.axes, 2u);
  EXPECT_EQ(ev[0].joystick.buttons, 6u);
  EXPECT_FALSE(ev[6].isJoystick);
  EXPECT_EQ(ev[6].message.kind, MessageKind::LeftDouble);
  EXPECT_EQ(ev[6].message.wparam, platform::kButtonLeft);
  // The second press of a key held is an auto-repeat (bit 30: it was down before).
  const uint32_t wasDown = 1u << 30;
  EXPECT_EQ(static_cast<uint32_t>(ev[7].message.lparam) & wasDown, 0u);
  EXPECT_EQ(static_cast<uint32_t>(ev[8].message.lparam) & wasDown, wasDown);
  // Event 9 released the key, so this press counts as a first one again.
  EXPECT_EQ(static_cast<uint32_t>(ev[10].message.lparam) & wasDown, 0u);
}

// What the recorder writes reads back as the messages and stick states it was given.
TEST(ScriptWriter, MessagesReadBackAsTheyWereDelivered) {
  using platform::Message;
  const auto point = [](int x, int y) { return platform::MakePointBits(x, y); };
  const uint32_t left = platform::kButtonLeft, right = platform::kButtonRight;
  struct Delivered {
    uint32_t frame;
    Message message;
  };
  // Button state is part of the check: RightDown comes while left is held and so has both bits,
  // LeftUp leaves right, RightUp leaves 0. In the key rows the fourth MakeKeyBits flag is true for
  // the repeat and the releases, the fifth for the releases alone; key 13 is released with no
  // press before it and must still come back with both.
  const Delivered delivered[] = {
      {0, {MessageKind::ActivateApp, 1, 0, 0}},
      {0, {MessageKind::SetFocus, 0, 0, 0}},
      {1, {MessageKind::DisplayChange, 0, 0, 0}},
      {1, {MessageKind::Paint, 0, 0, 0}},
      {2, {MessageKind::KeyDown, 16, platform::MakeKeyBits(42, false, false, false, false), 0, 0}},
      // German layout: the key the US layout calls Y types "z"; the recording keeps what it typed.
      {2, {MessageKind::KeyDown, 89, platform::MakeKeyBits(21, false, false, false, false), 0, 'Z'}},
      {2, {MessageKind::KeyDown, 89, platform::MakeKeyBits(21, false, false, true, false), 0, 'Z'}},
      {3, {MessageKind::KeyUp, 89, platform::MakeKeyBits(21, false, false, true, true), 0, 'Z'}},
      {3, {MessageKind::SysKeyUp, 13, platform::MakeKeyBits(28, false, true, true, true), 0, 13}},
      {4, {MessageKind::Char, 5, 1, 0}},
      {4, {MessageKind::Char, '#', 1, 0}},
      {4, {MessageKind::Char, '7', 1, 0}},
      {5, {MessageKind::MouseMove, 0, point(10, 20), 0}},
      {5, {MessageKind::LeftDown, left, point(10, 20), 0}},
      // A button away from the last move carries its own position.
      {6, {MessageKind::RightDown, left | right, point(30, 40), 0}},
      {6, {MessageKind::LeftUp, right, point(30, 40), 0}},
      {7, {MessageKind::RightUp, 0, point(31, 41), 0}},
      {7, {MessageKind::LeftDouble, left, point(31, 41), 0}},
      {8, {MessageKind::CaptureChanged, 0, 0, 0}},
      {8, {MessageKind::SystemCommand, platform::kCommandMinimize, 0, 0}},
      {9, {MessageKind::SystemCommand, platform::kCommandClose, 0, 0}},
  };
  platform::ScriptWriter writer;
  // Added in frame order, because the parser refuses a frame lower than the one before it.
  for (const Delivered& d : delivered) writer.AddMessage(d.frame, d.message);
  // Messages only the game itself makes are not the platform's to record.
  writer.AddMessage(9, {MessageKind::Quit, 0, 0, 0});
  // Had either call added an event, the count compared below would be off.
  writer.AddMessage(9, {MessageKind::Destroy, 0, 0, 0});
  std::vector<platform::ScriptEvent> ev;
  std::string error;
  ASSERT_TRUE(platform::ParseEventScript(writer.Text(), "rec", &ev, &error)) << error << "\n" << writer.Text();
  ASSERT_EQ(ev.size(), std::size(delivered)) << writer.Text();
  for (size_t i = 0; i < ev.size(); ++i) {
    SCOPED_TRACE(i);
    const Message& want = delivered[i].message;
    EXPECT_EQ(ev[i].frame, delivered[i].frame);
    EXPECT_EQ(ev[i].message.kind, want.kind);
    EXPECT_EQ(ev[i].message.wparam, want.wparam);
    EXPECT_EQ(ev[i].message.lparam, want.lparam);
    const bool key = want.kind == MessageKind::KeyDown || want.kind == MessageKind::KeyUp ||
                     want.kind == MessageKind::SysKeyUp;
    // The typed character is compared for these kinds only; a SysKeyDown row added to the table
    // would need its kind listed above.
    if (key) {
      EXPECT_EQ(ev[i].message.character, want.character);
    }
  }
}

TEST(ScriptWriter, SticksReplayToWhatTheGameRead) {
  using platform::JoystickCaps;
  using platform::JoystickPosition;
  struct Seen {
    uint32_t frame;
    uint32_t stick;
    bool there;
    uint32_t axes, buttons;
    JoystickPosition position;
  };
  const uint32_t centred = platform::kHatCentred;
  // Stick 0 changes in some fields while others must hold: at frame 2 the buttons go from 0x5 to
  // 0x4, so button 0 is released while button 2 stays down, and the hat turns to 27000 with the
  // axes kept. At frame 4 only the hat goes back. Stick 1 tries the ends: axis values 0 and 65535
  // and button 31.
  const Seen seen[] = {
      {0, 0, true, 3, 6, {32767, 32767, 32767, 32767, 0, centred}},
      {0, 1, true, 2, 32, {0, 65535, 32767, 32767, 1u << 31, 4500}},
      {1, 0, true, 3, 6, {100, 32767, 9, 32767, 0x5, centred}},
      {2, 0, true, 3, 6, {100, 32767, 9, 32767, 0x4, 27000}},
      {2, 1, false, 0, 0, {}},
      // Plugged in again with other caps: a new stick, from the centre.
      {3, 1, true, 4, 2, {32767, 32767, 32767, 1, 0, centred}},
      {4, 0, true, 3, 6, {100, 32767, 9, 32767, 0x4, centred}},
  };
  platform::ScriptWriter writer;
  for (const Seen& s : seen) {
    JoystickCaps caps;
    caps.axes = s.axes;
    caps.buttons = s.buttons;
    // Null caps and position tell the writer that the stick is not there.
    writer.AddStick(s.frame, s.stick, s.there ? &caps : nullptr, s.there ? &s.position : nullptr);
  }
  std::vector<platform::ScriptEvent> ev;
  std::string error;
  ASSERT_TRUE(platform::ParseEventScript(writer.Text(), "rec", &ev, &error)) << error << "\n" << writer.Text();
  auto sticks = platform::MakeHeadlessJoystickDriver();
  size_t next = 0;
  for (const Seen& s : seen) {
    SCOPED_TRACE(std::to_string(s.frame) + " stick " + std::to_string(s.stick));
    // Applies the events up to and including this row's frame before comparing. Events of one
    // frame go in together, for both sticks, so the table can hold at most one row per stick and
    // frame, and its frames must not go down.
    for (; next < ev.size() && ev[next].frame <= s.frame; ++next) {
      ASSERT_TRUE(ev[next].isJoystick);
      sticks->Apply(ev[next].joystick);
    }
    JoystickCaps caps;
    JoystickPosition p;
    ASSERT_EQ(sticks->Caps(s.stick, &caps), s.there);
    ASSERT_EQ(sticks->Read(s.stick, &p), s.there);
    if (!s.there) continue;
    EXPECT_EQ(caps.axes, s.axes);
    EXPECT_EQ(caps.buttons, s.buttons);
    EXPECT_EQ(p.x, s.position.x);
    EXPECT_EQ(p.y, s.position.y);
    EXPECT_EQ(p.z, s.position.z);
    EXPECT_EQ(p.r, s.position.r);
    EXPECT_EQ(p.buttons, s.position.buttons);
    EXPECT_EQ(p.hat, s.position.hat);
  }
  // Fails if the script holds events later than the last row's frame.
  EXPECT_EQ(next, ev.size());
}
