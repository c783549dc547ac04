// Nothing starts the control panel yet, so no child process ever runs.
#include "flight/child_process.h"

bool IsChildProcessRunning() { return false; }
void KillChildProcess() {}
