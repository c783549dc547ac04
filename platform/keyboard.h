// The keyboard as the game sees it: Windows virtual-key numbers, the character a key types in
// the current layout, and which keys are held. Shared by both back ends.
#pragma once
#include <cstdint>

namespace platform {

enum class KeyboardLayout { US, German, French };

// The layout keys are read in. The SDL back end sets it from the desktop's key map at start;
// headless runs use US unless a test chooses another.
KeyboardLayout CurrentKeyboardLayout();
void SetKeyboardLayout(KeyboardLayout layout);

// Virtual-key numbers the platform uses by name.
constexpr uint32_t kVkShift = 0x10;
constexpr uint32_t kVkControl = 0x11;
constexpr uint32_t kVkMenu = 0x12;  // Alt

// The virtual key of a typewriter key by its position (USB HID usage, which SDL's scancodes
// are); 0 for usages that are not letters, digits or punctuation.
uint32_t VirtualKeyAtPosition(uint32_t usage);
// The virtual key of any key by its position (USB HID usage): the typewriter keys by the layout,
// the others as Windows numbers them; the keypad gives its cursor keys while Num Lock is off.
// 0 for keys the game has no number for.
uint32_t VirtualKeyOfUsage(uint32_t usage, bool numLock);
// The key that types c in the current layout, with 0x100 added when Shift is needed; -1 when no
// key types it.
int32_t KeyScan(uint8_t c);
// The one character the key types with the given modifiers (Latin-1), 0 for none: keys without
// a character, dead keys, and Ctrl with anything but a letter, Space, Enter or Backspace.
uint8_t KeyCharacter(uint32_t vk, bool shift, bool ctrl);

// Keys held as of the last key message taken from the queue.
bool IsKeyHeld(uint32_t vk);
// The queue records key messages as it hands them out (and forgets all on a fresh start).
void NoteKeyMessage(uint32_t vk, bool down);
void ForgetHeldKeys();

}  // namespace platform
