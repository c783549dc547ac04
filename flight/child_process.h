// The child process the in-flight preferences can start (the joystick control panel).
#pragma once

// True while it still runs.
bool IsChildProcessRunning();
// Ends it when it still runs.
void KillChildProcess();
