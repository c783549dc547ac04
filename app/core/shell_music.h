// The shell's music: per-frame fades and the theme of each room.
#pragma once
#include <cstdint>

void ShellMusicTick();
void SetMusicThemeForRoom(int32_t room);
// Stops the shell sounds and music.
void ShutdownShellSound();
