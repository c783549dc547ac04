// The terrain commands of scene3d: terrain, ground and los. Each reads its cases from `in` and
// writes one answer a line to `out`; errors go to stderr and give exit code 2.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace scene3d {

int TerrainCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out);
int GroundCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out);
int LosCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out);

}  // namespace scene3d
