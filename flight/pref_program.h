// Which program's preference rules are in force, and the "WINDOW" start flag they consume.
#pragma once
#include <cstdint>

struct PrefProgramState {
  bool multiplayer = false;
  int32_t windowedStart = 0;
};

PrefProgramState& PrefProgram();
