// Typing into the multiplayer chat line: while it takes typing, every key becomes a typing
// command instead of going through the key maps.
#pragma once
#include <cstdint>

struct InputEvent;

// Set while the chat line exists and has the keyboard.
void SetChatLineTyping(bool typing);
bool IsChatLineTyping();

// The multiplayer program's translation: a keyboard event while the chat line takes typing
// becomes 0xff100300 (counted as translated only for a key press); anything else translates
// through the active remap lists.
int32_t TranslateInputEventNet(InputEvent* event);
