// Dialogs cannot be drawn yet: the warning goes to stderr and the default button (Continue) answers.
#include "flight/low_memory_dialog.h"

#include <cstdio>

int32_t ShowLowMemoryDialog() {
  std::fprintf(stderr, "vorel: little memory is available; the game may run slowly\n");
  return kDialogContinue;
}
