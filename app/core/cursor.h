// The mouse cursor shapes.
#pragma once
#include <cstdint>

constexpr int32_t kCursorNormal = 6;
constexpr int32_t kCursorActive = 7;
constexpr int32_t kCursorBusy = 8;

void SetCursorShape(int32_t shape);
int32_t GetCursorShape();
// Whether a cursor is shown at all (none until the cursors are loaded).
bool GetCursor();
