// Message boxes: SDL's system message box, or the answer a test chose when headless.
#include <SDL.h>

#include "platform/drivers.h"
#include "platform/message_box.h"

namespace platform {
namespace {
// Read when a box is asked, so one set answer serves all later headless boxes until it is set
// again or reset.
BoxAnswer g_headlessAnswer = BoxAnswer::kCancel;
std::string* g_lastCaption = new std::string;  // never destroyed: asked during exit too
std::string* g_lastText = new std::string;

class SdlMessageBoxDriver : public MessageBoxDriver {
 public:
  BoxAnswer AskRetryCancel(const std::string& caption, const std::string& text) override {
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Retry"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "Cancel"},
    };
    const SDL_MessageBoxData data = {SDL_MESSAGEBOX_ERROR, nullptr, caption.c_str(), text.c_str(), 2, buttons, nullptr};
    // Starts as Cancel's id. Any value but Retry's 1 counts as Cancel below, and so does a box SDL
    // fails to show, so a retry needs a real press.
    int pressed = 2;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) return BoxAnswer::kCancel;
    return pressed == 1 ? BoxAnswer::kRetry : BoxAnswer::kCancel;
  }
  void ShowError(const std::string& caption, const std::string& text) override {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr);
  }
};

class HeadlessMessageBoxDriver : public MessageBoxDriver {
 public:
  BoxAnswer AskRetryCancel(const std::string&, const std::string&) override { return g_headlessAnswer; }
  void ShowError(const std::string&, const std::string&) override {}
};
}  // namespace

// The strings are stored before the driver runs, so they are kept with either back end and the
// headless driver can ignore its arguments.
BoxAnswer AskRetryCancel(const std::string& caption, const std::string& text) {
  *g_lastCaption = caption;
  *g_lastText = text;
  return ActiveDrivers().box->AskRetryCancel(caption, text);
}

void ShowErrorBox(const std::string& caption, const std::string& text) {
  *g_lastCaption = caption;
  *g_lastText = text;
  ActiveDrivers().box->ShowError(caption, text);
}

void SetHeadlessBoxAnswer(BoxAnswer answer) { g_headlessAnswer = answer; }
// This and LastBoxText return references to the shared strings: the next box or a reset changes
// what the caller sees, so copy the text to keep it.
const std::string& LastBoxCaption() { return *g_lastCaption; }
const std::string& LastBoxText() { return *g_lastText; }
// Touches the answer and the stored strings but not the choice of driver.
void ResetMessageBoxesForTest() {
  g_headlessAnswer = BoxAnswer::kCancel;
  g_lastCaption->clear();
  g_lastText->clear();
}

std::unique_ptr<MessageBoxDriver> MakeSdlMessageBoxDriver() { return std::make_unique<SdlMessageBoxDriver>(); }
std::unique_ptr<MessageBoxDriver> MakeHeadlessMessageBoxDriver() { return std::make_unique<HeadlessMessageBoxDriver>(); }

}  // namespace platform
