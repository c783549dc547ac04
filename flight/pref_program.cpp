/*
 * Holds the one preference state, built on first call and shared by reference.
 */
#include "flight/pref_program.h"

PrefProgramState& PrefProgram() {
  static PrefProgramState state;
  return state;
}
