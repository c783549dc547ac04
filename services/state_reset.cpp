/*
 * Collects reset functions and runs them on demand: the platform's own and the program variant
 * first, then the registered ones in the order they were added.
 */
#include "services/state_reset.h"

#include <vector>

#include "services/program_variant.h"
#include "platform/gpu_renderer.h"
#include "platform/haptics.h"
#include "platform/help.h"
#include "platform/message_box.h"
#include "platform/settings.h"

namespace {
std::vector<StateReset>& Resets() {
  static auto* resets = new std::vector<StateReset>;  // never destroyed: registered at static start-up
  return *resets;
}
}  // namespace

bool RegisterStateReset(StateReset reset) {
  Resets().push_back(reset);
  return true;
}

void ResetProgramStateForTest() {
  platform::ResetMessageBoxesForTest();
  platform::ResetHelpForTest();
  platform::ResetHapticsForTest();
  platform::ResetGpuRendererForTest();
  platform::Settings::ResetForTest();
  SetProgramVariant(nullptr);
  // A reset must not register another one here: growing the vector would break this loop's
  // iterators.
  for (StateReset reset : Resets()) reset();
}
