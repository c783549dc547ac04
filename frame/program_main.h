// What the programs' main functions run: the platform layer around WinMain.
#pragma once

// Starts the platform layer (one line on stderr and exit code 2 when the environment asks for
// something it cannot do), runs WinMain with the arguments and shuts the layer down.
int RunProgram(int argc, char** argv);
