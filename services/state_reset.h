// The one place that puts program-wide state back to its start for tests. Every singleton of
// the program registers its reset here, whatever its layer; the platform's own come first.
#pragma once

using StateReset = void (*)();

// Returns true, so a registration can initialise a static in the singleton's own file.
bool RegisterStateReset(StateReset reset);

// Runs every registered reset: rooms, program state, preferences, help, the world, the display,
// the resource locator and its volumes, the sound driver, the assertion log, the cycle counters,
// the screen buffer and the window palette, message boxes, help requests and settings, and the
// reset of every subsystem registered with RegisterSubsystem.
void ResetProgramStateForTest();
