// No sound output is opened yet, so there is nothing to close.
#include "app/core/sound_manager.h"

void ShutdownSound() {}
