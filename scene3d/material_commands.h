// The material commands of scene3d.
#pragma once
#include <string>
#include <vector>

namespace scene3d {

// "dump FILE.dml": the list's dump text on stdout; 2 with one line on stderr for a file that
// cannot be read or is not a whole material list.
int DumpCommand(const std::vector<std::string>& args);

}  // namespace scene3d
