// Start and end of the platform layer; the back end is chosen here.
#pragma once
#include <string>

namespace platform {

// Reads VOREL_PLATFORM (sdl|headless; default sdl when a display exists, else headless),
// VOREL_INPUT, VOREL_FRAMES, VOREL_SNAPSHOT, VOREL_RECORD and VOREL_TRACE, and starts the back
// end. False with one line in *error when any of them is unusable.
bool Init(std::string* error);
// Writes the VOREL_SNAPSHOT picture and the VOREL_RECORD script when asked for, closes the
// window and stops the back end. False with *error when either could not be written.
bool Shutdown(std::string* error);
// "sdl" or "headless"; empty before Init.
const char* BackendName();
// True when nothing but the program itself or a signal can end the run: the window offers the
// player no close and no frame limit was set.
bool EndsOnlyWhenStopped();

}  // namespace platform
