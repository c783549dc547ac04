// VOREL_RECORD: what the platform delivers, kept as an event script and written when the program
// ends (internal to platform/; the messages are taken as they are handed out).
#pragma once
#include <cstdint>

#include "platform/joystick.h"

namespace platform {

bool IsRecordingInput();
// A stick as the game just read it; caps and position null when it is not there.
void RecordStickSeen(uint32_t stick, const JoystickCaps* caps, const JoystickPosition* position);

}  // namespace platform
