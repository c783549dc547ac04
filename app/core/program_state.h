// Program-wide values of the entry and the frame tick, read by the services below the frame.
#pragma once
#include <cstdint>

// Program-wide values of the entry and the frame tick.
struct ProgramState {
  int32_t WindowedStart = 0;  // "WINDOW" on the command line; consumed by the preference loader
  int32_t DemoMode = 0;       // "DEMO" on the command line
  int32_t frameTickPaused = 0;
  uint32_t savedPauseBit = 0;

  static ProgramState& Get();
  static void ResetForTest();
};
