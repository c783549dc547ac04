// One running copy per user: a lock file under $XDG_RUNTIME_DIR, else in a folder vorel-UID of the
// temporary folder ($TMPDIR or /tmp) that must be the player's own (owner and mode 0700).
#pragma once
#include <string>

namespace platform {

enum class InstanceLock { Acquired, HeldByOther, Failed };

// Takes the lock NAME for the life of the process (or until ReleaseInstanceLock).
InstanceLock AcquireInstanceLock(const std::string& name, std::string* error = nullptr);
void ReleaseInstanceLock();

}  // namespace platform
