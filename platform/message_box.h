// A message box with Retry and Cancel, shown without an owner window.
#pragma once
#include <string>

namespace platform {

enum class BoxAnswer { kRetry, kCancel };

// SDL: a system message box with the error icon. Headless: answered by SetHeadlessBoxAnswer
// (Cancel unless set), and the last caption and text are kept for tests.
BoxAnswer AskRetryCancel(const std::string& caption, const std::string& text);

// An error the player can only acknowledge (OK); headless, only kept like the others.
void ShowErrorBox(const std::string& caption, const std::string& text);

void SetHeadlessBoxAnswer(BoxAnswer answer);
const std::string& LastBoxCaption();
const std::string& LastBoxText();
// Back to no box asked and Cancel as the headless answer.
void ResetMessageBoxesForTest();

}  // namespace platform
