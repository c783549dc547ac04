// Scripted window messages (VOREL_INPUT): one event a line, "<frame> <event> [args]".
//   close | minimize | restore | maximize | paint | activate 0|1 | focus | display | capture
//   key down|up <virtual-key> [scan [char]] | syskey down|up <virtual-key> [scan [char]] (the key
//   with Alt held; char is the code the key types, else the layout's)
//   char <c> | mouse move <x> <y> | mouse down|up left|right|middle [<x> <y>]
//   mouse dblclick left|right [<x> <y>] (a button's own position moves the pointer there first)
//   joy attach <stick> [<axes 2-4> [<buttons 0-32>]] | joy detach <stick>
//   joy axis <stick> x|y|z|r <0-65535> | joy button <stick> <0-31> down|up
//   joy hat <stick> <centidegrees 0-35999>|centre
// "#" starts a comment; blank lines are skipped. Frames never go backwards. An event for frame F
// is delivered after F frame ticks have run.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/joystick.h"
#include "platform/message.h"

namespace platform {

struct ScriptEvent {
  uint32_t frame = 0;
  Message message;
  // Joystick lines change the scripted sticks instead of queueing a message.
  bool isJoystick = false;
  JoystickAction joystick;
};

// False with "NAME:LINE: problem" in *error.
bool ParseEventScript(std::string_view text, const std::string& name, std::vector<ScriptEvent>* out,
                      std::string* error);

// Writes events as script lines that parse back into the same messages and stick states
// (VOREL_RECORD). It follows the pointer and the buttons as the parser does, and each stick as
// the game last saw it, so only what changed is written.
class ScriptWriter {
 public:
  // A message as delivered; one no driver delivers (a posted one, Destroy, a palette message) is
  // left out.
  void AddMessage(uint32_t frame, const Message& m);
  // A stick as the game saw it: caps and position null when it is not there.
  void AddStick(uint32_t frame, uint32_t stick, const JoystickCaps* caps, const JoystickPosition* position);
  void AddComment(const std::string& text);
  const std::string& Text() const { return text_; }

 private:
  struct Seen {
    bool attached = false;
    uint32_t axes = 0, buttons = 0;
    JoystickPosition position;
  };
  void Line(uint32_t frame, const std::string& event);
  std::string text_;
  int mouseX_ = 0, mouseY_ = 0;
  Seen sticks_[kJoystickSticks];
};
}  // namespace platform
