// Game commands: input events translated through the remap bindings and handed to the handler
// bound to the command. Only the bindings the game uses so far exist.
#pragma once
#include <cstdint>

struct InputEvent {
  uint32_t code = 0;  // device event code; after translation the command
  uint32_t time = 0;
  uint32_t flags = 0;
  float value = 0.0f;
  int32_t key = 0;
  uint32_t character = 0;
};

// Device event codes and flags of keyboard events.
constexpr uint32_t kEventKeyDown = 0x1005000;
constexpr uint32_t kEventKeyUp = 0x1006000;
constexpr uint32_t kEventAlt = 0x01;
constexpr uint32_t kEventCtrl = 0x04;
constexpr uint32_t kEventShift = 0x10;
constexpr uint32_t kEventWentDown = 0x40;
constexpr uint32_t kEventWentUp = 0x80;

constexpr uint32_t kCommandHelp = 0xff10002d;
constexpr uint32_t kCommandToggleWindowed = 0xff100102;

using CommandHandler = int32_t (*)(InputEvent* event);

// Binds (or rebinds) a plain function to a command; 1 on success.
int32_t BindCommandHandler(uint32_t command, CommandHandler handler, int32_t flag);
// 1 when a binding of the command was removed.
int32_t UnbindCommandHandler(uint32_t command);
// Calls the command's handler as if its event had come; 0 when none is bound.
int32_t InvokeCommand(uint32_t command);
void EnableCommandDispatch();
// Queues a copy of a device event; dropped when the queue is full.
void PushInputEventCopy(const InputEvent& event);
// Translates and hands every queued event to its command's handler.
void DispatchInputEvents();
// 1 when the event matched a remap binding; its code is then the command.
int32_t TranslateInputEvent(InputEvent* event);
void ResetCommandBindingsForTest();
