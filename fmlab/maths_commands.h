// fmlab's commands on the flight maths: atmos, substeps and maths.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace fmlab {

int AtmosCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out);
int SubstepsCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out);
int MathsCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out);

}  // namespace fmlab
