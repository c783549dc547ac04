// The sound output of the game.
#pragma once

// Stops every voice and closes the sound output.
void ShutdownSound();
