// No music plays yet; the theme is only remembered.
#include "app/core/shell_music.h"

namespace {
int32_t g_themeRoom = -1;
}

void ShellMusicTick() {}
void SetMusicThemeForRoom(int32_t room) { g_themeRoom = room; }
void ShutdownShellSound() {}
