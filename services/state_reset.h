// The one place that puts program-wide state back to its start for tests. Every singleton of
// the program registers its reset here, whatever its layer; the platform's own come first.
#pragma once

using StateReset = void (*)();

// Returns true, so a registration can initialise a static in the singleton's own file.
bool RegisterStateReset(StateReset reset);

// Runs every registered reset: rooms, program state, preferences, help, the world, the display,
// message boxes, help requests and settings.
void ResetProgramStateForTest();
