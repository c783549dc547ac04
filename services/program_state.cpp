/*
 * Holds the single ProgramState and registers its reset, which assigns in place, so references
 * from Get stay valid.
 */
#include "services/program_state.h"

#include "services/state_reset.h"

namespace {
ProgramState g_state;
}

ProgramState& ProgramState::Get() { return g_state; }
void ProgramState::ResetForTest() { g_state = ProgramState{}; }

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&ProgramState::ResetForTest);
}  // namespace
