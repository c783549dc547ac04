/*
 * Holds the screen and scale in force; g_screen starts at g_none, so Screen() has an object before
 * any is set.
 */
#include "gfx/screen.h"

namespace {
ScreenServices g_none;
ScreenServices* g_screen = &g_none;
ScreenScale g_scale;
}  // namespace

ScreenServices& Screen() { return *g_screen; }
void SetScreenServices(ScreenServices* screen) { g_screen = screen != nullptr ? screen : &g_none; }

const ScreenScale& GetScreenScale() { return g_scale; }
void SetScreenScale(const ScreenScale& scale) { g_scale = scale; }
