// Display calls of the window procedure and the frame tick not yet built by the display code.
#pragma once
#include <cstdint>

#include "app/display.h"

void SetDisplayMode(int32_t mode);
void SetAppActive(int32_t active);
void ApplyWindowStyle();
void SetWindowMaximized(int32_t flag);
void RefreshScreen();
