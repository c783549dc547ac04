// Until the display surfaces exist: the mode and maximized state are stored, nothing is drawn.
#include "app/display_seam.h"

void SetDisplayMode(int32_t mode) { Display().mode = mode; }
void SetAppActive(int32_t active) { Display().inactive = active ? 0 : 1; }
void ApplyWindowStyle() {}
void SetWindowMaximized(int32_t flag) {
  Display().maximized = flag;
  ApplyWindowStyle();
}
void RefreshScreen() {}
