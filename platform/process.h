// The program's own folder.
#pragma once
#include <string>

namespace platform {

// The folder holding the running program; empty when it cannot be found.
std::string ProgramFolder();
// Makes folder the current one; false when it cannot.
bool SetCurrentFolder(const std::string& folder);

}  // namespace platform
