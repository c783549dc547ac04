// Termination signals (SIGTERM, SIGINT, SIGHUP) end the program as the window's close button does:
// the next message polled is the close command, so the quit room saves and ends the run. A run
// that has not ended a few seconds later (a loop that polls no messages), or a second signal,
// ends the process at once.
#pragma once

namespace platform {

// Installed by platform::Init, removed (the previous handlers back) by platform::Shutdown.
void InstallTerminationHandlers();
void RemoveTerminationHandlers();
// True from the first termination signal on.
bool IsTerminationRequested();
// True once for each request: the caller hands out the close command.
bool TakeTerminationRequest();

// Seconds a requested end may take before the process is ended without it.
constexpr unsigned kTerminationGraceSeconds = 3;

}  // namespace platform
