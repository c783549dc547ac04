// fmlab's commands on the aerodynamic tables: table (a file's contents or why it is refused)
// and aero (coefficients, drag, force elements and Mach corrections through one table).
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace fmlab {

int TableCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out);
int AeroCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out);

}  // namespace fmlab
