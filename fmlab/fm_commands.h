// fmlab's flight-model commands: trim (a Newton trim of a type's record) and sanity (the band
// table of the physical-sanity harness for one type or all).
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace fmlab {

int TrimCommand(const std::vector<std::string>& args, std::ostream& out);
int SanityCommand(const std::vector<std::string>& args, std::ostream& out);

}  // namespace fmlab
