// The one main window of the program.
#pragma once
#include <string>

namespace platform {

// Creates the window with a client area of width x height pixels, centred, with its title from
// the first moment it is seen. False with one line in *error when no window can be opened.
bool CreateMainWindow(int clientWidth, int clientHeight, std::string* error, const std::string& title = {});
void DestroyMainWindow();
bool MainWindowExists();
void SetWindowTitle(const std::string& title);
// A window with a caption and frame, or a bare one.
void SetWindowCaption(bool withCaption);
bool WindowHasCaption();
std::string WindowTitle();
bool IsWindowMinimized();
bool IsWindowMaximized();
void FocusWindow();
// Brings a minimized or maximized window back to its normal size.
void RestoreWindow();
// The desktop's size in pixels.
void ScreenSize(int* width, int* height);
// Where the client area's top-left corner is on the desktop (0, 0 in full screen).
void WindowPosition(int* x, int* y);
// The client area's size on the desktop (maximized: what the window system gave it).
void WindowClientSize(int* width, int* height);

}  // namespace platform
