// The shell's part of the program's start and shutdown.
#pragma once

// Registers the shell: the quit room asks it for the current game's mode.
void RegisterShellSubsystem();
