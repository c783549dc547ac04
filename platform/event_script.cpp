#include "platform/event_script.h"

#include <charconv>
#include <sstream>

namespace platform {
namespace {

bool ToNumber(const std::string& word, uint32_t* out, uint32_t max) {
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v, 10);
  if (ec != std::errc() || end != word.data() + word.size() || v > max) return false;
  *out = v;
  return true;
}

}  // namespace

bool ParseEventScript(std::string_view text, const std::string& name, std::vector<ScriptEvent>* out,
                      std::string* error) {
  out->clear();
  uint32_t lastFrame = 0;
  int mouseX = 0, mouseY = 0;
  uint32_t buttons = 0;
  bool keyHeld[256] = {};  // a press of a key held is an auto-repeat, as the system reports it
  size_t lineNo = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string line(text.substr(pos, eol - pos));
    pos = eol + 1;
    ++lineNo;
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
    if (ev.frame < lastFrame) return fail("frame " + w[0] + " comes after frame " + std::to_string(lastFrame));
    lastFrame = ev.frame;
    if (w.size() < 2) return fail("event missing after the frame number");
    const std::string& e = w[1];
    Message& m = ev.message;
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
    } else if ((e == "key" || e == "syskey") && (args == 2 || args == 3) && (w[2] == "down" || w[2] == "up")) {
      // syskey: the key with Alt held, as the system reports it.
      uint32_t vk = 0, scan = 0;
      if (!ToNumber(w[3], &vk, 255)) return fail("virtual-key code 0-255 expected, not \"" + w[3] + "\"");
      if (args == 3 && !ToNumber(w[4], &scan, 255)) return fail("scan code 0-255 expected, not \"" + w[4] + "\"");
      bool up = w[2] == "up", alt = e == "syskey";
      MessageKind kind = alt ? (up ? MessageKind::SysKeyUp : MessageKind::SysKeyDown)
                             : (up ? MessageKind::KeyUp : MessageKind::KeyDown);
      const bool wasDown = up || keyHeld[vk];
      keyHeld[vk] = !up;
      m = {kind, vk, MakeKeyBits(scan, false, alt, wasDown, up), 0};
    } else if (e == "char" && want(1)) {
      uint32_t c = 0;
      if (w[2].size() == 1) c = static_cast<unsigned char>(w[2][0]);
      else if (!ToNumber(w[2], &c, 255)) return fail("one character or a code 0-255 expected, not \"" + w[2] + "\"");
      m = {MessageKind::Char, c, 1, 0};
    } else if (e == "mouse" && args == 3 && w[2] == "move") {
      uint32_t x = 0, y = 0;
      if (!ToNumber(w[3], &x, 32767) || !ToNumber(w[4], &y, 32767)) return fail("mouse move wants x and y from 0 to 32767");
      mouseX = static_cast<int>(x);
      mouseY = static_cast<int>(y);
      m = {MessageKind::MouseMove, buttons, MakePointBits(mouseX, mouseY), 0};
    } else if (e == "mouse" && args == 2 && w[2] == "dblclick") {
      MessageKind kind;
      uint32_t bit;
      if (w[3] == "left") kind = MessageKind::LeftDouble, bit = kButtonLeft;
      else if (w[3] == "right") kind = MessageKind::RightDouble, bit = kButtonRight;
      else return fail("mouse dblclick is left or right, not \"" + w[3] + "\"");
      buttons |= bit;
      m = {kind, buttons, MakePointBits(mouseX, mouseY), 0};
    } else if (e == "joy" && args >= 2) {
      JoystickAction& a = ev.joystick;
      ev.isJoystick = true;
      const std::string& what = w[2];
      if (!ToNumber(w[3], &a.stick, kJoystickSticks - 1)) return fail("joystick 0 or 1 expected, not \"" + w[3] + "\"");
      using K = JoystickAction::Kind;
      if (what == "attach" && args <= 4) {
        a.kind = K::Attach;
        if (args >= 3 && (!ToNumber(w[4], &a.axes, 4) || a.axes < 2)) return fail("a stick has 2 to 4 axes, not \"" + w[4] + "\"");
        if (args == 4 && !ToNumber(w[5], &a.buttons, 32)) return fail("a stick has 0 to 32 buttons, not \"" + w[5] + "\"");
      } else if (what == "detach" && args == 2) {
        a.kind = K::Detach;
      } else if (what == "axis" && args == 4) {
        static const char* kAxes[] = {"x", "y", "z", "r"};
        a.kind = K::Axis;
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
        if (w[4] != "centre" && (!ToNumber(w[4], &v, 35999)))
          return fail("hat in hundredths of a degree 0-35999 or \"centre\" expected, not \"" + w[4] + "\"");
        a.value = static_cast<int32_t>(v);
      } else {
        return fail("unknown joystick event \"" + line.substr(line.find(e)) + "\"");
      }
    } else if (e == "mouse" && args == 2 && (w[2] == "down" || w[2] == "up")) {
      bool down = w[2] == "down";
      const std::string& b = w[3];
      MessageKind kind;
      uint32_t bit;
      if (b == "left") kind = down ? MessageKind::LeftDown : MessageKind::LeftUp, bit = kButtonLeft;
      else if (b == "right") kind = down ? MessageKind::RightDown : MessageKind::RightUp, bit = kButtonRight;
      else if (b == "middle") kind = down ? MessageKind::MiddleDown : MessageKind::MiddleUp, bit = kButtonMiddle;
      else return fail("mouse button is left, right or middle, not \"" + b + "\"");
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
