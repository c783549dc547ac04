/*
 * Plays scripts of key, mouse and joystick input through the input code and compares the queued
 * event records with the expected ones. Each script line begins with the frame it happens in;
 * Start takes the script, RunFrames plays it and Taken hands over the records. The joystick
 * settings file has to be written before Start, which reads it. Tests that play several scripts
 * clear the collected events, and where device or key state could leak they also shut the platform
 * down and reset the input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "services/ini_file.h"
#include "services/tests/scripted_input.h"

namespace {

// The fields compared for each record. The pointer position is not among them; the mouse tests
// check it themselves.
struct Expected {
  uint32_t code;
  uint32_t flags;
  float value;
  int32_t key;
  uint32_t character;
};

void ExpectEvents(const std::vector<InputEvent>& got, const std::vector<Expected>& want) {
  // Keeps the indexing below within got. A failed assertion leaves this helper only, and the
  // calling test goes on.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    EXPECT_EQ(got[i].code, want[i].code);
    EXPECT_EQ(got[i].flags, want[i].flags);
    EXPECT_FLOAT_EQ(got[i].value, want[i].value);
    EXPECT_EQ(got[i].key, want[i].key);
    EXPECT_EQ(got[i].character, want[i].character);
  }
}

using InputDevicesTest = ScriptedInput;

TEST_F(InputDevicesTest, KeysBecomeRecordsWithTheirFlagsAndCharacters) {
  // Flags add up from 0x40 for a first press, 0x80 for a release, 0x10 for Shift, 0x04 for Ctrl
  // and 0x01 for Alt. Releasing A with Ctrl and Shift down is therefore 0x94, and its character is
  // the control code 1. A modifier's own release no longer counts that modifier.
  struct Case {
    const char* what;
    const char* script;
    std::vector<Expected> records;
  } cases[] = {
      {"holding a key: only the first press carries 0x40",
       "1 key down 65\n2 key down 65\n3 key down 65\n4 key up 65\n",
       {{0x1005000, 0x40, 1, 65, 'a'}, {0x1005000, 0, 1, 65, 'a'}, {0x1005000, 0, 1, 65, 'a'}, {0x1006000, 0x80, 0, 65, 'a'}}},
      {"Shift alone: down has 0x10, up has not",
       "1 key down 16\n2 key up 16\n",
       {{0x1005000, 0x50, 1, 16, 0}, {0x1006000, 0x80, 0, 16, 0}}},
      {"Shift+A",
       "1 key down 16\n2 key down 65\n3 key up 65\n4 key up 16\n",
       {{0x1005000, 0x50, 1, 16, 0}, {0x1005000, 0x50, 1, 65, 'A'}, {0x1006000, 0x90, 0, 65, 'A'}, {0x1006000, 0x80, 0, 16, 0}}},
      {"Ctrl+Shift+A released",
       "1 key down 17\n1 key down 16\n2 key up 65\n",
       {{0x1005000, 0x44, 1, 17, 0}, {0x1005000, 0x54, 1, 16, 0}, {0x1006000, 0x94, 0, 65, 1}}},
      {"Alt comes from the key bits; Ctrl alone on its release has no 0x04",
       "1 syskey down 13\n2 syskey up 13\n3 key down 17\n4 key up 17\n",
       {{0x1005000, 0x41, 1, 13, 13}, {0x1006000, 0x81, 0, 13, 13}, {0x1005000, 0x44, 1, 17, 0}, {0x1006000, 0x80, 0, 17, 0}}},
      {"characters are left to the window", "1 char a\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    events.clear();
    Start(c.script);
    RunFrames(5);
    ExpectEvents(Taken(), c.records);
    // Some scripts end with keys still down, so the next case needs fresh key state for its flags
    // to come out right.
    platform::Shutdown(nullptr);
    ResetInputForTest();
  }
}

TEST_F(InputDevicesTest, AltF4IsQueuedAndStillGoesToTheWindow) {
  Start("1 syskey down 115\n");
  RunFrames(2);
  // Zero means the filter did not swallow the message, so the window handles it too.
  EXPECT_EQ(lastConsumed, 0);
  ExpectEvents(Taken(), {{0x1005000, 0x41, 1, 115, 0}});
}

TEST_F(InputDevicesTest, TheKeyOfACharacterFollowsTheLayout) {
  // German keys: Z and Y change places, and the u-umlaut sits right of P.
  platform::SetKeyboardLayout(platform::KeyboardLayout::German);
  EXPECT_EQ(platform::KeyScan('+'), 0xBB);
  EXPECT_EQ(platform::KeyScan(0xFC), 0xBA);
  // The low byte is the virtual key and 0x100 says Shift is needed: '*' sits on the '+' key, 0xBB,
  // giving 0x1BB.
  EXPECT_EQ(platform::KeyScan('*'), 0x1BB);
  EXPECT_EQ(platform::VirtualKeyAtPosition(28), uint32_t{'Z'});  // the US Y position
  EXPECT_EQ(platform::KeyCharacter(0xBA, true, false), 0xDC);
  EXPECT_EQ(platform::KeyCharacter(0xDD, false, false), 0);  // a dead accent types nothing yet
  platform::SetKeyboardLayout(platform::KeyboardLayout::French);
  EXPECT_EQ(platform::VirtualKeyAtPosition(20), uint32_t{'A'});  // the US Q position
  EXPECT_EQ(platform::KeyScan('!'), 0xDF);
  EXPECT_EQ(platform::KeyCharacter('2', false, false), 0xE9);
  EXPECT_EQ(platform::KeyCharacter('2', true, false), '2');
  platform::SetKeyboardLayout(platform::KeyboardLayout::US);
  // The US layout has no key for this character, which is reported as -1.
  EXPECT_EQ(platform::KeyScan(0xFC), -1);
  EXPECT_EQ(platform::KeyScan(']'), 0xDD);
}

TEST_F(InputDevicesTest, KeysByPositionBecomeTheLayoutsVirtualKeys) {
  using platform::KeyboardLayout;
  // A usage names a place on the keyboard, so one usage gives different keys: 4 is A on US and Q
  // on French. Num Lock matters on the keypad, where 93 is 0x65 with it and 0x0C without. A usage
  // with no virtual key, such as 227, gives 0.
  struct Case {
    KeyboardLayout layout;
    uint32_t usage;  // the key's USB usage, which SDL's scancodes are
    bool numLock;
    uint32_t vk;
  } cases[] = {
      {KeyboardLayout::US, 4, false, 'A'},        {KeyboardLayout::French, 4, false, 'Q'},
      {KeyboardLayout::German, 29, false, 'Y'},   {KeyboardLayout::French, 51, false, 'M'},
      {KeyboardLayout::US, 47, false, 0xDB},      {KeyboardLayout::German, 47, false, 0xBA},
      {KeyboardLayout::French, 48, false, 0xBA},  {KeyboardLayout::German, 100, false, 0xE2},
      {KeyboardLayout::US, 39, false, '0'},       {KeyboardLayout::US, 58, false, 0x70},
      {KeyboardLayout::US, 67, false, 0x79},      {KeyboardLayout::US, 93, true, 0x65},
      {KeyboardLayout::US, 93, false, 0x0C},      {KeyboardLayout::US, 95, false, 0x24},
      {KeyboardLayout::US, 98, true, 0x60},       {KeyboardLayout::US, 99, false, 0x2E},
      {KeyboardLayout::US, 86, false, 0x6D},      {KeyboardLayout::US, 72, false, 0x13},
      {KeyboardLayout::US, 229, false, 0x10},     {KeyboardLayout::US, 230, false, 0x12},
      {KeyboardLayout::US, 82, false, 0x26},      {KeyboardLayout::US, 227, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.usage);
    platform::SetKeyboardLayout(c.layout);
    EXPECT_EQ(platform::VirtualKeyOfUsage(c.usage, c.numLock), c.vk);
  }
}

TEST_F(InputDevicesTest, MouseRecordsCarryFractionsOfThePicture) {
  Start("1 mouse move 320 120\n2 mouse down left\n3 mouse up left\n4 mouse dblclick right\n5 mouse down middle\n");
  RunFrames(6);
  std::vector<InputEvent> got;
  for (const InputEvent& e : Taken())
    if ((e.code & 0xFFFFF000u) != kEventMouseHeld) got.push_back(e);  // left held while down
  // Two for the movement and one each for the press, the release and the double click; the middle
  // button queues nothing.
  ASSERT_EQ(got.size(), 5u);
  // Movement queues y before x.
  EXPECT_EQ(got[0].code, 0x2004001u);
  EXPECT_FLOAT_EQ(got[0].value, 0.25f);
  EXPECT_EQ(got[1].code, 0x2004000u);
  EXPECT_FLOAT_EQ(got[1].value, 0.5f);
  for (const InputEvent& e : got) {
    EXPECT_FLOAT_EQ(e.PointerX(), 0.5f);
    EXPECT_FLOAT_EQ(e.PointerY(), 0.25f);
  }
  EXPECT_EQ(got[2].code, 0x2001000u);
  // 0x40 marks the press, with 0x100 for the left button or 0x200 for the right. The release below
  // carries 0x80 without the button's bit, as the button is no longer down.
  EXPECT_EQ(got[2].flags, 0x140u);
  EXPECT_EQ(got[3].code, 0x2002000u);
  EXPECT_EQ(got[3].flags, 0x80u);
  EXPECT_FLOAT_EQ(got[3].value, 0.0f);
  EXPECT_EQ(got[4].code, 0x2003001u);
  EXPECT_EQ(got[4].flags, 0x240u);
}

// The right button's press ends when its release is lost: a left press meanwhile, or the focus
// going elsewhere, releases it first, and it is no longer reported held.
TEST_F(InputDevicesTest, ALostRightReleaseIsMadeUpBeforeTheNextPressAndOnFocusLoss) {
  struct Case {
    const char* what;
    const char* script;
    std::vector<uint32_t> codes;  // the button records in order, holds of one kind counted once
  } cases[] = {
      {"a left click while the right is held",
       "1 mouse move 320 120\n2 mouse down right\n4 mouse down left\n5 mouse up left\n",
       {0x2001001, 0x2007001, 0x2002001, 0x2001000, 0x2007000, 0x2002000}},
      {"the focus goes while the right is held",
       "1 mouse move 320 120\n2 mouse down right\n4 capture\n",
       {0x2001001, 0x2007001, 0x2002001}},
      {"the left is not made to click when the focus goes",
       "1 mouse move 320 120\n2 mouse down left\n4 capture\n",
       {0x2001000, 0x2007000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.script);
    events.clear();
    RunFrames(8);
    std::vector<uint32_t> codes;
    for (const InputEvent& e : Taken()) {
      // Keeps the mouse records other than movement.
      if ((e.code & 0xFFFF0000u) != 0x2000000u || (e.code & 0xFFFFF000u) == 0x2004000u) continue;
      // A held button is reported on each poll, so a run of equal holds is reduced to one to
      // compare the order alone.
      if (!codes.empty() && codes.back() == e.code && (e.code & 0xFFFFF000u) == kEventMouseHeld) continue;
      codes.push_back(e.code);
      if (e.code == 0x2002001u) {
        // The made-up release must look like a real one: marked as gone up, the right button no
        // longer set, and placed where the pointer last was.
        EXPECT_EQ(e.flags & (kEventRightButton | kEventWentUp), kEventWentUp);
        EXPECT_FLOAT_EQ(e.PointerX(), 0.5f);
        EXPECT_FLOAT_EQ(e.PointerY(), 0.25f);
      }
    }
    EXPECT_EQ(codes, c.codes);
  }
}

TEST_F(InputDevicesTest, HeldButtonsQueueOneRecordPerPoll) {
  // The picture sits at 160, 120 in a larger window.
  SetMouseSurfaceProbe([](MouseSurface* out) {
    *out = MouseSurface{320, 240, 160, 120};
    return true;
  });
  // The window position is first made relative to the picture and then divided by its size: (320 -
  // 160) / 320 and (240 - 120) / 240 are both 0.5.
  Start("1 mouse move 320 240\n2 mouse down left\n5 mouse down right\n");
  events.clear();
  RunFrames(7);
  std::vector<uint32_t> held;
  for (const InputEvent& e : Taken())
    if ((e.code & 0xFFFFF000u) == 0x2007000u) {
      held.push_back(e.code);
      EXPECT_FLOAT_EQ(e.PointerX(), 0.5f);
      EXPECT_FLOAT_EQ(e.PointerY(), 0.5f);
    }
  // Left held from frame 2 (polled after frames 3 and 4 ran... until the right press); both: right only.
  ASSERT_GE(held.size(), 4u);
  EXPECT_EQ(held.front(), 0x2007000u);
  EXPECT_EQ(held.back(), 0x2007001u);
  // One for each poll left after the right press. While both buttons are down the left one's hold
  // is not reported.
  EXPECT_EQ(std::count(held.begin(), held.end(), 0x2007001u), 3);
  // Without a back surface the mouse takes nothing.
  SetMouseSurfaceProbe([](MouseSurface*) { return false; });
  // Both buttons are still down here, so the empty result shows that even holds are withheld.
  events.clear();
  RunFrames(2);
  EXPECT_TRUE(Taken().empty());
}

TEST_F(InputDevicesTest, AFullPoolDropsWhatComesNext) {
  Start("");
  InputEvent e;
  e.code = 0x1005000;
  // One more than the pool holds. The loop number goes into key, so the records that survive can
  // be told apart.
  for (int i = 0; i < kInputEventPoolSize + 1; ++i) {
    e.key = i;
    PushInputEventCopy(e);
  }
  EXPECT_EQ(FreeInputEventCount(), 0);
  // Peeking leaves the record in the queue, so asking twice gives the same one.
  EXPECT_EQ(PeekInputEvent(), PeekInputEvent());
  EXPECT_EQ(PeekInputEvent()->key, 0);
  std::vector<int32_t> keys;
  while (InputEvent* p = PopInputEvent()) {
    keys.push_back(p->key);
    // A popped record belongs to the caller until it is released; without this the pool would stay
    // empty and the refill below would fail.
    ReleaseInputEvent(p);
  }
  ASSERT_EQ(keys.size(), 50u);
  EXPECT_EQ(keys.back(), 49);  // the 51st was dropped, the order kept
  // With one record left a movement queues only its x record.
  for (int i = 0; i < kInputEventPoolSize - 1; ++i) PushInputEventCopy(e);
  EXPECT_EQ(FilterInputMessage({platform::MessageKind::MouseMove, 0, platform::MakePointBits(64, 48), 0}), 1);
  EXPECT_EQ(FreeInputEventCount(), 0);
  // Flushing gives the queued records back to the pool as well as emptying the queue.
  FlushInputEvents();
  EXPECT_EQ(FreeInputEventCount(), kInputEventPoolSize);
}

// --- joystick ---

struct JoyCase {
  const char* what;
  const char* script;
  bool rudderIsThirdAxis;
  std::vector<Expected> axes;  // the records of the last poll
};

TEST_F(InputDevicesTest, JoystickAxesAreReportedOnEveryPoll) {
  // Positions run from 0 to 65535 and are reported as 0 to 1, an axis left alone resting at 32767
  // / 65535. The low digit of the code is the axis. With the rudder as third axis, z is reported
  // as axis 3 and comes before axis 2.
  const JoyCase cases[] = {
      {"a four-axis stick", "0 joy attach 0\n1 joy axis 0 x 0\n1 joy axis 0 z 65535\n", false,
       {{0x3004000, 0, 0, 0, 0}, {0x3004001, 0, 32767.f / 65535, 0, 0}, {0x3004002, 0, 1, 0, 0}, {0x3004003, 0, 32767.f / 65535, 0, 0}}},
      {"the rudder is the third axis", "0 joy attach 0\n1 joy axis 0 z 65535\n", true,
       {{0x3004000, 0, 32767.f / 65535, 0, 0}, {0x3004001, 0, 32767.f / 65535, 0, 0}, {0x3004003, 0, 1, 0, 0}, {0x3004002, 0, 32767.f / 65535, 0, 0}}},
      {"a two-axis stick alone", "0 joy attach 0 2\n1 joy axis 0 y 65535\n", false,
       {{0x3004000, 0, 32767.f / 65535, 0, 0}, {0x3004001, 0, 1, 0, 0}}},
      {"a second stick gives the two missing axes: its y the third, its x the rudder",
       "0 joy attach 0 2\n0 joy attach 1 2\n1 joy axis 1 y 0\n1 joy axis 1 x 65535\n", false,
       {{0x3004000, 0, 32767.f / 65535, 0, 0}, {0x3004001, 0, 32767.f / 65535, 0, 0}, {0x3004002, 0, 0, 0, 0}, {0x3004003, 0, 1, 0, 0}}},
  };
  for (const JoyCase& c : cases) {
    SCOPED_TRACE(c.what);
    IniFile settings;
    settings.Set("Controls", "RudderIsThirdAxis", c.rudderIsThirdAxis ? "1" : "0");
    // Written before Start, and closed at the end of the statement, so that the stick is set up
    // with this case's setting.
    std::ofstream(kJoystickSettingsFile) << settings.Format();
    events.clear();
    Start(c.script);
    RunFrames(3);
    std::vector<InputEvent> all = Taken(true);
    // Guards the subtraction from all.end() below against running past the beginning.
    ASSERT_GE(all.size(), c.axes.size());
    // Since each poll reports all the axes, the last few records are exactly one poll.
    ExpectEvents(std::vector<InputEvent>(all.end() - static_cast<long>(c.axes.size()), all.end()), c.axes);
    platform::Shutdown(nullptr);
    ResetInputForTest();
  }
}

TEST_F(InputDevicesTest, ButtonsArePressedHeldAndReleasedAndTheSecondStickFollowsTheFirst) {
  // Input scripted for frame 2 is recorded in frame 3, and so on. The second stick's buttons are
  // numbered after the four of the first, so its button 0 becomes 4.
  Start("0 joy attach 0 2 4\n0 joy attach 1 2 4\n"
        "2 joy button 0 1 down\n4 joy button 0 1 up\n"
        "5 joy button 1 0 down\n6 joy hat 1 9000\n7 joy hat 1 centre\n8 joy button 1 0 up\n");
  RunFrames(9);
  // Moves the press and release flags into the unused top bits of the code: 0x40 with code
  // 0x03001001 becomes 0x43001001. The second stick's hat would show up here if it queued a
  // record, but it does not.
  std::vector<std::pair<uint32_t, uint32_t>> got;
  for (const QueuedEvent& q : events)
    if ((q.event.code & 0xFFFFF000u) != kEventJoyAxis) got.push_back({q.frame, q.event.code | ((q.event.flags >> 4) << 28)});
  // Frame and code, with the flags in the top bits: 4 = 0x40 first press, 8 = 0x80 released.
  const std::vector<std::pair<uint32_t, uint32_t>> want = {
      {3, 0x43001001}, {4, 0x03001001}, {5, 0x83002001},  // stick 0, button 1
      // Stick 1's button 0 is button 4; while its hat is off centre its buttons are not read.
      {6, 0x43001004}, {7, 0x83002004}, {8, 0x43001004}, {9, 0x83002004},
  };
  EXPECT_EQ(got, want);
}

TEST_F(InputDevicesTest, TheHatTurnsIntoItsDirectionCodes) {
  // The value is an angle in hundredths of a degree, clockwise from up. The key is the keypad
  // digit lying in that direction: up is 104, keypad 8, and right is 102, keypad 6.
  struct HatCase {
    const char* value;
    uint32_t code;
    int32_t key;
  } cases[] = {
      {"0", 0x13008003, 104},     {"4500", 0x13008006, 105},  {"9000", 0x13008002, 102},
      {"13500", 0x13008008, 99},  {"18000", 0x13008004, 98},  {"22500", 0x13008007, 97},
      {"27000", 0x13008001, 100}, {"31500", 0x13008005, 103}, {"centre", 0x13008009, 0},
      {"1000", 0, 0},  // an angle between the eight queues nothing
  };
  std::string script = "0 joy attach 0\n";
  // One position per frame, starting at frame 1, so the ten values are played by the end of frame
  // 10.
  for (size_t i = 0; i < std::size(cases); ++i)
    script += std::to_string(i + 1) + " joy hat 0 " + cases[i].value + "\n";
  // Ctrl goes down before the hat moves in the same frame, so the hat's record already sees it.
  script += "11 key down 17\n11 joy hat 0 0\n";
  Start(script);
  RunFrames(13);
  std::vector<InputEvent> hats;
  for (const InputEvent& e : Taken())
    if ((e.code & 0xFFFFF000u) == kEventHat) hats.push_back(e);
  // Nine of the values queue a record, the odd angle none, and the move with Ctrl makes the tenth.
  ASSERT_EQ(hats.size(), 10u);
  for (size_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(cases[i].value);
    EXPECT_EQ(hats[i].code, cases[i].code);
    EXPECT_EQ(hats[i].key, cases[i].key);
    EXPECT_EQ(hats[i].flags, 0x80u);
    EXPECT_FLOAT_EQ(hats[i].value, 1.0f);
  }
  // With Ctrl held the hat carries 0x04.
  EXPECT_EQ(hats[9].code, 0x13008003u);
  EXPECT_EQ(hats[9].flags, 0x84u);
}

TEST_F(InputDevicesTest, AStickUnpluggedStopsReportingAfterReleasingItsButtons) {
  Start("0 joy attach 0\n1 joy button 0 0 down\n1 joy hat 0 18000\n3 joy detach 0\n5 joy attach 0\n");
  RunFrames(7);
  std::vector<std::pair<uint32_t, uint32_t>> after;
  uint32_t axesAfterDetach = 0, axesBack = 0;
  for (const QueuedEvent& q : events) {
    const bool axis = (q.event.code & 0xFFFFF000u) == kEventJoyAxis;
    // Axis records are left out here and counted on their own, because they come with each poll
    // while the stick is attached.
    if (q.frame >= 4 && !axis) after.push_back({q.frame, q.event.code});
    if (axis && q.frame >= 4 && q.frame <= 5) ++axesAfterDetach;
    if (axis && q.frame >= 6) ++axesBack;
  }
  // The detach: button 0 released and the hat centred, then silence until it is plugged in again.
  const std::vector<std::pair<uint32_t, uint32_t>> want = {{4, 0x3002000}, {4, 0x13008009}};
  EXPECT_EQ(after, want);
  EXPECT_EQ(axesAfterDetach, 0u);
  // Four axes on each of three polls.
  EXPECT_EQ(axesBack, 12u);  // frames 6 to 8
}

TEST_F(InputDevicesTest, ABadSettingsLineIsIgnoredWithAWarning) {
  std::ofstream(kJoystickSettingsFile) << "[Controls\nRudderIsThirdAxis=1\n[Controls]\nnonsense\nRudderIsThirdAxis=yes\n";
  // Has to begin before Start, because the warnings are printed while the settings are read.
  testing::internal::CaptureStderr();
  Start("0 joy attach 0\n");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("vo2sim.ini:1:"), std::string::npos) << err;
  EXPECT_NE(err.find("vo2sim.ini:4:"), std::string::npos) << err;
  EXPECT_NE(err.find("is not a number"), std::string::npos) << err;
  ASSERT_NE(InputJoystick(), nullptr);
  EXPECT_EQ(InputJoystick()->rudderIsThirdAxis, 0);
}

}  // namespace
