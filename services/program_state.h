// Program-wide values of the entry and the frame tick, read by the services below the frame.
#pragma once
#include <cstdint>

// Program-wide values of the entry and the frame tick.
struct ProgramState {
  int32_t WindowedStart = 0;  // "WINDOW" on the command line; consumed by the preference loader
  int32_t DemoMode = 0;       // "DEMO" on the command line
  int32_t frameTickPaused = 0;
  uint32_t savedPauseBit = 0;
  // A service asked for the run to end (the player cancelled a missing CD); the frame loop ends
  // the run with exit code 0 after the current step, shutting down as usual.
  int32_t endRequested = 0;

  static ProgramState& Get();
  static void ResetForTest();
};
