// Which back end the services outside the window use (help viewer, message boxes).
#pragma once

namespace platform {
// True when the program runs headless.
bool UsesHeadlessBackend();
}  // namespace platform
