// No sound output is opened yet, so there is nothing to close.
#include "app/sound_manager.h"

void ShutdownSound() {}
