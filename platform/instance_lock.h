// One running copy per user: a lock file under $XDG_RUNTIME_DIR (else /tmp/vorel-UID).
#pragma once
#include <string>

namespace platform {

enum class InstanceLock { Acquired, HeldByOther, Failed };

// Takes the lock NAME for the life of the process (or until ReleaseInstanceLock).
InstanceLock AcquireInstanceLock(const std::string& name, std::string* error = nullptr);
void ReleaseInstanceLock();

}  // namespace platform
