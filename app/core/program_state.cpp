/*
 * Holds the single program-wide state and resets it to its defaults.
 */
#include "app/core/program_state.h"

namespace {
ProgramState g_state;
}

ProgramState& ProgramState::Get() { return g_state; }
void ProgramState::ResetForTest() { g_state = ProgramState{}; }
