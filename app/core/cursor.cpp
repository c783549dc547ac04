// Until the cursor images exist no cursor is shown; the shape is remembered for later.
#include "app/core/cursor.h"

namespace {
int32_t g_shape = kCursorNormal;
}

void SetCursorShape(int32_t shape) { g_shape = shape; }
int32_t GetCursorShape() { return g_shape; }
bool GetCursor() { return false; }
