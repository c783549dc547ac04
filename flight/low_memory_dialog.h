// The warning shown when the machine has too little memory to run the game well.
#pragma once
#include <cstdint>

constexpr int32_t kDialogContinue = 1;
constexpr int32_t kDialogQuit = 2;

// kDialogContinue or kDialogQuit.
int32_t ShowLowMemoryDialog();
