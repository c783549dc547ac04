// The window messages of the main window, delivered one at a time by PollMessage.
#pragma once
#include <cstdint>

namespace platform {

enum class MessageKind : uint32_t {
  None,
  Quit,             // wparam: exit code
  Destroy,          // the window is gone
  SetFocus,         // the window got the keyboard focus
  Paint,            // part of the window must be redrawn
  ActivateApp,      // wparam: 1 activated, 0 deactivated
  DisplayChange,    // the desktop's display settings changed
  SystemCommand,    // wparam: a kCommand* value
  PaletteChanged,   // wparam: 1 when this window changed it
  QueryNewPalette,  // the window may realize its palette
  KeyDown,          // wparam: virtual-key number; lparam: key bits (see MakeKeyBits)
  KeyUp,
  SysKeyDown,       // a key pressed while Alt is held
  SysKeyUp,
  Char,             // wparam: character code
  MouseMove,        // wparam: kButton* mask; lparam: x | y << 16 in client pixels
  LeftDown,
  LeftUp,
  LeftDouble,
  RightDown,
  RightUp,
  RightDouble,
  MiddleDown,
  MiddleUp,
  CaptureChanged,   // the window lost the mouse (buttons held are no longer reported)
};

// System commands (their numbers are the ones the game's window procedure tests).
constexpr uint32_t kCommandMinimize = 0xF020;
constexpr uint32_t kCommandMaximize = 0xF030;
constexpr uint32_t kCommandMaximizeCaption = 0xF032;  // maximize by a double click on the caption
constexpr uint32_t kCommandClose = 0xF060;
constexpr uint32_t kCommandRestore = 0xF120;
constexpr uint32_t kCommandRestoreCaption = 0xF122;
constexpr uint32_t kCommandScreenSave = 0xF140;

// Mouse button state bits of wparam.
constexpr uint32_t kButtonLeft = 0x01, kButtonRight = 0x02, kButtonShift = 0x04, kButtonControl = 0x08,
                   kButtonMiddle = 0x10;

struct Message {
  MessageKind kind = MessageKind::None;
  uint32_t wparam = 0;
  int32_t lparam = 0;
  uint32_t time = 0;  // TickCount() when the message was queued
  // Key messages: the character the key types (Latin-1, 0 for none), as the layout and the
  // modifiers held make it.
  uint32_t character = 0;
};

// A key message's character to be filled in from the layout and the keys held when the message
// is taken (scripted keys carry it).
constexpr uint32_t kCharacterFromLayout = 0xFFFFFFFFu;

// Key bits: repeat count, scan code in bits 16-23, extended key bit 24, Alt held bit 29,
// previously down bit 30, released bit 31.
int32_t MakeKeyBits(uint32_t scanCode, bool extended, bool altHeld, bool wasDown, bool released);
inline int32_t MakePointBits(int x, int y) {
  return static_cast<int32_t>((static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xffffu));
}

// Takes the next message without waiting. False when none is queued: the caller then runs one
// frame tick (the headless clock steps here, and VOREL_FRAMES counts these passes).
bool PollMessage(Message* out);
// Queues a Quit message, returned once every other queued message has been taken.
void PostQuit(int32_t exitCode);
// True when a quit waits for the caller: posted, or the frame limit reached.
bool IsQuitPending();
// Queues a message as if the system had sent it (tests and the event script use this).
void PostMessage(const Message& message);
// Takes the system's pending events into the queue, then removes every queued message the
// predicate accepts; returns how many went.
int DiscardQueuedMessages(bool (*discard)(const Message&));
// What the system does with a message the game leaves alone (minimize, maximize, restore).
int32_t DefaultHandling(const Message& message);
// The time of the last message PollMessage handed out.
uint32_t LastMessageTime();
// Frame ticks granted so far by PollMessage.
uint32_t FramesRun();

}  // namespace platform
