/*
 * Converts in both directions between the text of an event script and the messages and joystick
 * actions it stands for. The parser works line by line and carries the last frame, the pointer,
 * the held buttons and the held keys along, so what a line means depends on the lines before it.
 * The writer appends lines and remembers the pointer and each stick's last state, which lets it
 * leave out what the parser will already know. Both sides start with the pointer at 0,0, so
 * messages must be added in the order they were delivered, with frames that never go back.
 */
#include "platform/event_script.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>

namespace platform {
namespace {

// The whole word must be decimal digits: from_chars takes no sign or leading space for an unsigned
// value, and the end check turns down "12x" and "0x10". *out is written only on success, so a
// default set by the caller survives a failure.
bool ToNumber(const std::string& word, uint32_t* out, uint32_t max) {
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v, 10);
  if (ec != std::errc() || end != word.data() + word.size() || v > max) return false;
  *out = v;
  return true;
}

// Both words are checked before either coordinate is stored, so a bad y does not leave the pointer
// half moved. The limit of 32767 lets each coordinate fit one 16-bit half of the packed point.
bool ReadPoint(const std::string& xWord, const std::string& yWord, int* x, int* y) {
  uint32_t px = 0, py = 0;
  if (!ToNumber(xWord, &px, 32767) || !ToNumber(yWord, &py, 32767)) return false;
  *x = static_cast<int>(px);
  *y = static_cast<int>(py);
  return true;
}

}  // namespace

bool ParseEventScript(std::string_view text, const std::string& name, std::vector<ScriptEvent>* out,
                      std::string* error) {
  // After a failure *out still holds the events from the lines before the bad one, so only the
  // return value tells whether the script was read whole.
  out->clear();
  uint32_t lastFrame = 0;
  int mouseX = 0, mouseY = 0;
  uint32_t buttons = 0;
  bool keyHeld[256] = {};  // a press of a key held is an auto-repeat, as the system reports it
  size_t lineNo = 0;
  size_t pos = 0;
  // The last line needs no newline: eol then becomes the text's size, and the loop breaks once
  // that line is handled. An empty text makes one pass over an empty line and succeeds with no
  // events.
  while (pos <= text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string line(text.substr(pos, eol - pos));
    pos = eol + 1;
    ++lineNo;
    // The cut comes before the split into words, so "char #" loses its argument; that character
    // has to be given by its code, "char 35".
    if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.empty()) {
      if (eol == text.size()) break;
      continue;
    }
    auto fail = [&](const std::string& why) {
      *error = name + ":" + std::to_string(lineNo) + ": " + why;
      return false;
    };
    ScriptEvent ev;
    if (!ToNumber(w[0], &ev.frame, 0xffffffffu)) return fail("a line starts with its frame number, not \"" + w[0] + "\"");
    // Equal frames are accepted, and events of one frame keep the order of their lines.
    if (ev.frame < lastFrame) return fail("frame " + w[0] + " comes after frame " + std::to_string(lastFrame));
    lastFrame = ev.frame;
    if (w.size() < 2) return fail("event missing after the frame number");
    const std::string& e = w[1];
    Message& m = ev.message;
    // Counts the words from w[2] on. Each branch below tests this count before it looks at w[2] or
    // later words, which may not exist.
    size_t args = w.size() - 2;
    auto want = [&](size_t n) { return args == n; };
    if (e == "close" && want(0)) {
      m = {MessageKind::SystemCommand, kCommandClose, 0, 0};
    } else if (e == "minimize" && want(0)) {
      m = {MessageKind::SystemCommand, kCommandMinimize, 0, 0};
    } else if (e == "restore" && want(0)) {
      m = {MessageKind::SystemCommand, kCommandRestore, 0, 0};
    } else if (e == "maximize" && want(0)) {
      m = {MessageKind::SystemCommand, kCommandMaximize, 0, 0};
    } else if (e == "paint" && want(0)) {
      m = {MessageKind::Paint, 0, 0, 0};
    } else if (e == "activate" && want(1) && (w[2] == "0" || w[2] == "1")) {
      m = {MessageKind::ActivateApp, w[2] == "1" ? 1u : 0u, 0, 0};
    } else if (e == "focus" && want(0)) {
      m = {MessageKind::SetFocus, 0, 0, 0};
    } else if (e == "display" && want(0)) {
      m = {MessageKind::DisplayChange, 0, 0, 0};
    } else if (e == "capture" && want(0)) {
      m = {MessageKind::CaptureChanged, 0, 0, 0};
    } else if ((e == "key" || e == "syskey") && args >= 2 && args <= 4 && (w[2] == "down" || w[2] == "up")) {
      // syskey: the key with Alt held, as the system reports it.
      uint32_t vk = 0, scan = 0, typed = kCharacterFromLayout;
      // The action word counts as an argument: "key down 65 30 97" has four, giving vk 65, scan 30
      // and typed 97. With fewer, scan stays 0 and typed stays kCharacterFromLayout. The limit of
      // 255 also keeps vk inside keyHeld.
      if (!ToNumber(w[3], &vk, 255)) return fail("virtual-key code 0-255 expected, not \"" + w[3] + "\"");
      if (args >= 3 && !ToNumber(w[4], &scan, 255)) return fail("scan code 0-255 expected, not \"" + w[4] + "\"");
      if (args == 4 && !ToNumber(w[5], &typed, 255)) return fail("character code 0-255 expected, not \"" + w[5] + "\"");
      bool up = w[2] == "up", alt = e == "syskey";
      MessageKind kind = alt ? (up ? MessageKind::SysKeyUp : MessageKind::SysKeyDown)
                             : (up ? MessageKind::KeyUp : MessageKind::KeyDown);
      // A release always reports the key as down before it. For presses, "key down 65" twice gives
      // false and then true, and a "key up 65" makes the next press a first one again. The key and
      // syskey forms share keyHeld.
      const bool wasDown = up || keyHeld[vk];
      keyHeld[vk] = !up;
      m = {kind, vk, MakeKeyBits(scan, false, alt, wasDown, up), 0, typed};
    } else if (e == "char" && want(1)) {
      uint32_t c = 0;
      // A word of one character stands for itself, digits included: "char 7" types the digit, code
      // 55, while "char 07" gives code 7.
      if (w[2].size() == 1) c = static_cast<unsigned char>(w[2][0]);
      else if (!ToNumber(w[2], &c, 255)) return fail("one character or a code 0-255 expected, not \"" + w[2] + "\"");
      m = {MessageKind::Char, c, 1, 0};
    } else if (e == "mouse" && args == 3 && w[2] == "move") {
      if (!ReadPoint(w[3], w[4], &mouseX, &mouseY)) return fail("mouse move wants x and y from 0 to 32767");
      m = {MessageKind::MouseMove, buttons, MakePointBits(mouseX, mouseY), 0};
    } else if (e == "mouse" && (args == 2 || args == 4) && w[2] == "dblclick") {
      // Two arguments are the action and the button; four add x and y. A position given here
      // becomes the pointer for later lines as well.
      if (args == 4 && !ReadPoint(w[4], w[5], &mouseX, &mouseY)) return fail("a button's position is x and y from 0 to 32767");
      MessageKind kind;
      uint32_t bit;
      if (w[3] == "left") kind = MessageKind::LeftDouble, bit = kButtonLeft;
      else if (w[3] == "right") kind = MessageKind::RightDouble, bit = kButtonRight;
      else return fail("mouse dblclick is left or right, not \"" + w[3] + "\"");
      // A double click leaves its button held, as a press does, so later mouse messages carry the
      // bit until an "up" line clears it.
      buttons |= bit;
      m = {kind, buttons, MakePointBits(mouseX, mouseY), 0};
    } else if (e == "joy" && args >= 2) {
      JoystickAction& a = ev.joystick;
      ev.isJoystick = true;
      const std::string& what = w[2];
      // Checked before the kind of action, since each joystick line has its stick number in the
      // same place.
      if (!ToNumber(w[3], &a.stick, kJoystickSticks - 1)) return fail("joystick 0 or 1 expected, not \"" + w[3] + "\"");
      using K = JoystickAction::Kind;
      if (what == "attach" && args <= 4) {
        a.kind = K::Attach;
        // ToNumber checks only the upper limit, so the minimum of 2 needs its own test. In "joy
        // attach 0 3 8" args is 4, with 3 axes in w[4] and 8 buttons in w[5]; counts left out keep
        // the defaults of JoystickAction.
        if (args >= 3 && (!ToNumber(w[4], &a.axes, 4) || a.axes < 2)) return fail("a stick has 2 to 4 axes, not \"" + w[4] + "\"");
        if (args == 4 && !ToNumber(w[5], &a.buttons, 32)) return fail("a stick has 0 to 32 buttons, not \"" + w[5] + "\"");
      } else if (what == "detach" && args == 2) {
        a.kind = K::Detach;
      } else if (what == "axis" && args == 4) {
        static const char* kAxes[] = {"x", "y", "z", "r"};
        a.kind = K::Axis;
        // 4 is one past the last axis and marks a name that was not found; "z" would set 2.
        a.index = 4;
        for (uint32_t i = 0; i < 4; ++i)
          if (w[4] == kAxes[i]) a.index = i;
        if (a.index == 4) return fail("joystick axis is x, y, z or r, not \"" + w[4] + "\"");
        uint32_t v = 0;
        if (!ToNumber(w[5], &v, kJoystickAxisMax)) return fail("axis position 0-65535 expected, not \"" + w[5] + "\"");
        a.value = static_cast<int32_t>(v);
      } else if (what == "button" && args == 4 && (w[5] == "down" || w[5] == "up")) {
        a.kind = K::Button;
        if (!ToNumber(w[4], &a.index, 31)) return fail("joystick button 0-31 expected, not \"" + w[4] + "\"");
        a.value = w[5] == "down" ? 1 : 0;
      } else if (what == "hat" && args == 3) {
        a.kind = K::Hat;
        uint32_t v = kHatCentred;
        // "centre" skips the number check and leaves v at kHatCentred.
        if (w[4] != "centre" && (!ToNumber(w[4], &v, 35999)))
          return fail("hat in hundredths of a degree 0-35999 or \"centre\" expected, not \"" + w[4] + "\"");
        a.value = static_cast<int32_t>(v);
      } else {
        // A frame number is digits only, so the first "joy" in the line is the event word and the
        // quoted text starts there.
        return fail("unknown joystick event \"" + line.substr(line.find(e)) + "\"");
      }
    } else if (e == "mouse" && (args == 2 || args == 4) && (w[2] == "down" || w[2] == "up")) {
      if (args == 4 && !ReadPoint(w[4], w[5], &mouseX, &mouseY)) return fail("a button's position is x and y from 0 to 32767");
      bool down = w[2] == "down";
      const std::string& b = w[3];
      MessageKind kind;
      uint32_t bit;
      if (b == "left") kind = down ? MessageKind::LeftDown : MessageKind::LeftUp, bit = kButtonLeft;
      else if (b == "right") kind = down ? MessageKind::RightDown : MessageKind::RightUp, bit = kButtonRight;
      else if (b == "middle") kind = down ? MessageKind::MiddleDown : MessageKind::MiddleUp, bit = kButtonMiddle;
      else return fail("mouse button is left, right or middle, not \"" + b + "\"");
      // Updated before the message is built, so a press includes its own button and a release does
      // not. With left held, pressing right sends both bits; releasing left then sends right
      // alone.
      buttons = down ? (buttons | bit) : (buttons & ~bit);
      m = {kind, buttons, MakePointBits(mouseX, mouseY), 0};
    } else {
      return fail("unknown event \"" + line.substr(line.find(e)) + "\"");
    }
    out->push_back(ev);
    if (eol == text.size()) break;
  }
  return true;
}

}  // namespace platform

namespace platform {
namespace {

// Called only for the button messages that AddMessage handles, so what reaches the default is a
// middle press or release.
const char* ButtonName(MessageKind k) {
  switch (k) {
    case MessageKind::LeftDown: case MessageKind::LeftUp: case MessageKind::LeftDouble: return "left";
    case MessageKind::RightDown: case MessageKind::RightUp: case MessageKind::RightDouble: return "right";
    default: return "middle";
  }
}

}  // namespace

void ScriptWriter::Line(uint32_t frame, const std::string& event) {
  text_ += std::to_string(frame);
  text_ += ' ';
  text_ += event;
  text_ += '\n';
}

// The text has to be a single line: anything after a newline in it would be parsed as an event.
void ScriptWriter::AddComment(const std::string& text) { text_ += "# " + text + "\n"; }

void ScriptWriter::AddMessage(uint32_t frame, const platform::Message& m) {
  // For mouse messages x is the low half and y the high half: 0x00140010 is x 16, y 20. Going
  // through an unsigned value keeps the shift from spreading a sign bit. The key branch reads its
  // scan code from the same bits.
  const uint32_t bits = static_cast<uint32_t>(m.lparam);
  const int x = static_cast<int>(bits & 0xffffu), y = static_cast<int>(bits >> 16);
  // A first press at 0,0 writes "mouse down left"; one at 5,7 writes "mouse down left 5 7", and
  // the release there drops the numbers again.
  auto button = [&](const char* action) {
    std::string line = std::string("mouse ") + action + " " + ButtonName(m.kind);
    // The pointer is where the button was used; a position that differs goes with the button.
    if (x != mouseX_ || y != mouseY_) line += " " + std::to_string(x) + " " + std::to_string(y);
    mouseX_ = x;
    mouseY_ = y;
    Line(frame, line);
  };
  switch (m.kind) {
    case MessageKind::SystemCommand:
      switch (m.wparam) {
        case kCommandClose: Line(frame, "close"); break;
        case kCommandMinimize: Line(frame, "minimize"); break;
        case kCommandRestore: Line(frame, "restore"); break;
        case kCommandMaximize: Line(frame, "maximize"); break;
        default: break;  // no driver delivers the others
      }
      break;
    case MessageKind::Paint: Line(frame, "paint"); break;
    case MessageKind::ActivateApp: Line(frame, m.wparam ? "activate 1" : "activate 0"); break;
    case MessageKind::SetFocus: Line(frame, "focus"); break;
    case MessageKind::DisplayChange: Line(frame, "display"); break;
    case MessageKind::CaptureChanged: Line(frame, "capture"); break;
    case MessageKind::KeyDown:
    case MessageKind::KeyUp:
    case MessageKind::SysKeyDown:
    case MessageKind::SysKeyUp: {
      // Alt and the direction come from the message kind. Whether the key was already down is not
      // written, because the parser works that out from the earlier key lines.
      const bool alt = m.kind == MessageKind::SysKeyDown || m.kind == MessageKind::SysKeyUp;
      const bool up = m.kind == MessageKind::KeyUp || m.kind == MessageKind::SysKeyUp;
      // The character as typed, so a replay types it whatever the layout.
      Line(frame, std::string(alt ? "syskey " : "key ") + (up ? "up " : "down ") + std::to_string(m.wparam & 0xffu) +
                      " " + std::to_string((bits >> 16) & 0xffu) + " " + std::to_string(m.character & 0xffu));
      break;
    }
    case MessageKind::Char: {
      // Two digits at least: a single digit would read as that character.
      char code[8];
      std::snprintf(code, sizeof code, "%02u", m.wparam & 0xffu);
      Line(frame, std::string("char ") + code);
      break;
    }
    case MessageKind::MouseMove:
      // Moves are written even when the position is unchanged, so each one replays as a message.
      // The held buttons are left out, as the parser adds its own.
      mouseX_ = x;
      mouseY_ = y;
      Line(frame, "mouse move " + std::to_string(x) + " " + std::to_string(y));
      break;
    case MessageKind::LeftDown:
    case MessageKind::RightDown:
    case MessageKind::MiddleDown: button("down"); break;
    case MessageKind::LeftUp:
    case MessageKind::RightUp:
    case MessageKind::MiddleUp: button("up"); break;
    case MessageKind::LeftDouble:
    case MessageKind::RightDouble: button("dblclick"); break;
    default: break;  // the game's own messages, never from a driver
  }
}

// Compares the stick with the state last written for it and adds a line for each difference:
// attach first, then axes, buttons and hat. A call that finds nothing changed adds nothing.
void ScriptWriter::AddStick(uint32_t frame, uint32_t stick, const JoystickCaps* caps, const JoystickPosition* position) {
  if (stick >= kJoystickSticks) return;
  Seen& s = sticks_[stick];
  const std::string name = std::to_string(stick);
  if (caps == nullptr || position == nullptr) {
    // Only the first call without the stick writes a detach; a stick that was never there writes
    // nothing.
    if (s.attached) Line(frame, "joy detach " + name);
    s.attached = false;
    return;
  }
  // A script stick has 2 to 4 axes; the game reads no more than 4.
  const uint32_t axes = std::clamp(caps->axes, 2u, 4u), buttons = std::min(caps->buttons, 32u);
  // The limited counts are compared, so a change from 6 axes to 5 is no change: both are 4. A real
  // change on an attached stick is written as another attach, with no detach before it.
  if (!s.attached || s.axes != axes || s.buttons != buttons) {
    Line(frame, "joy attach " + name + " " + std::to_string(axes) + " " + std::to_string(buttons));
    // Starts the comparison afresh from centred axes, no buttons and a centred hat. If only x is
    // off centre, at 40000, the attach is followed by the single line for x.
    s = Seen{true, axes, buttons, JoystickPosition{32767, 32767, 32767, 32767, 0, kHatCentred}};
  }
  int32_t JoystickPosition::*const axis[] = {&JoystickPosition::x, &JoystickPosition::y, &JoystickPosition::z,
                                             &JoystickPosition::r};
  static const char* const kAxes[] = {"x", "y", "z", "r"};
  for (int i = 0; i < 4; ++i) {
    // The limited value is both compared and stored, so readings of -5 and then 0 count as the
    // same and write one line at most.
    const int32_t v = std::clamp(position->*axis[i], int32_t{0}, kJoystickAxisMax);
    if (v == s.position.*axis[i]) continue;
    s.position.*axis[i] = v;
    Line(frame, "joy axis " + name + " " + kAxes[i] + " " + std::to_string(v));
  }
  for (uint32_t b = 0; b < 32; ++b) {
    const uint32_t bit = 1u << b;
    // Only a bit that differs gets past this test, so the XOR below brings the stored state level
    // with the new one.
    if ((position->buttons & bit) == (s.position.buttons & bit)) continue;
    s.position.buttons ^= bit;
    Line(frame, "joy button " + name + " " + std::to_string(b) + ((position->buttons & bit) ? " down" : " up"));
  }
  // A hat value of 36000 or more that is not kHatCentred is passed over, because the parser would
  // refuse it; the last written direction stays in force.
  if (position->hat != s.position.hat && (position->hat == kHatCentred || position->hat < 36000)) {
    s.position.hat = position->hat;
    Line(frame, "joy hat " + name + " " + (position->hat == kHatCentred ? std::string("centre") : std::to_string(position->hat)));
  }
}

}  // namespace platform
