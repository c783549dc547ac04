#include "platform/message_box.h"

#include <SDL.h>

#include "platform/backend_choice.h"

namespace platform {
namespace {
BoxAnswer g_headlessAnswer = BoxAnswer::kCancel;
std::string g_lastCaption, g_lastText;
}  // namespace

BoxAnswer AskRetryCancel(const std::string& caption, const std::string& text) {
  g_lastCaption = caption;
  g_lastText = text;
  if (UsesHeadlessBackend()) return g_headlessAnswer;
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Retry"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "Cancel"},
  };
  const SDL_MessageBoxData data = {SDL_MESSAGEBOX_ERROR, nullptr, caption.c_str(), text.c_str(), 2, buttons, nullptr};
  int pressed = 2;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) return BoxAnswer::kCancel;
  return pressed == 1 ? BoxAnswer::kRetry : BoxAnswer::kCancel;
}

void SetHeadlessBoxAnswer(BoxAnswer answer) { g_headlessAnswer = answer; }
const std::string& LastBoxCaption() { return g_lastCaption; }
const std::string& LastBoxText() { return g_lastText; }

}  // namespace platform
