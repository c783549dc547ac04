// The camera commands of scene3d: project, sphere and clip. Each reads its cases from `in` and
// writes one answer a line to `out`; errors go to stderr and give exit code 2.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace scene3d {

int ProjectCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out);
int SphereCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out);
int ClipCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out);

}  // namespace scene3d
