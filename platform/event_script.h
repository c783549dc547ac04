// Scripted window messages (VOREL_INPUT): one event a line, "<frame> <event> [args]".
//   close | minimize | restore | maximize | paint | activate 0|1
//   key down|up <virtual-key> [scan] | syskey down|up <virtual-key> [scan] (the key with Alt held)
//   char <c> | mouse move <x> <y> | mouse down|up left|right|middle | mouse dblclick left|right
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

}  // namespace platform
