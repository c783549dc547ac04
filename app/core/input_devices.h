// The joystick, mouse and keyboard devices and their event queue.
#pragma once
#include <cstdint>

#include "platform/message.h"

void InitInput();
void ShutdownInput();
void PollInputDevices();
// Offers a window message to the joystick, mouse and keyboard, in that order; non-zero when
// one of them consumed it.
int32_t FilterInputMessage(const platform::Message& message);
// Messages offered so far (the window procedure's routing is checked against it).
int32_t InputMessagesOffered();
