// The twenty aerodynamic tables of the sample data, written from the sources in datakit/aero/
// ("h h0 ... h6", "lift x y" and "moment x y" lines; '#' starts a comment): five full-model and
// five simple-model wings, five control surfaces and five fuselage shapes.
#pragma once
#include <string>

#include "aircraft/aero_table.h"

namespace datakit {

// The table of a source text, slopes computed from the points; false with a message naming the
// line when a line cannot be read or the table would be refused by the game.
bool ParseAeroSource(const std::string& text, AeroTable& table, std::string* error);
// The sample table of a number (0-19), from its source file.
bool SampleAeroTable(int32_t number, AeroTable& table, std::string* error);

}  // namespace datakit
