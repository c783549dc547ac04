/*
 * Diverts keyboard events while a typing flag is set, and registers that flag for state reset.
 */
#include "multiplayer/chat_input.h"

#include "services/command_bindings.h"
#include "services/state_reset.h"

namespace {
bool g_typing = false;
void ResetChatInput() { g_typing = false; }
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&ResetChatInput);
}  // namespace

void SetChatLineTyping(bool typing) { g_typing = typing; }
bool IsChatLineTyping() { return g_typing; }

int32_t TranslateInputEventNet(InputEvent* event) {
  if (g_typing && (event->code >> 24) == 0x01) {
    // For 0x01005041 the mask leaves 0x5000, a key press; other keyboard events are rewritten too,
    // but return 0.
    const bool keyDown = (event->code & 0xfff000) == 0x5000;
    event->code = kCommandBase | 0x300;
    return keyDown ? 1 : 0;
  }
  return TranslateInputEvent(event);
}
