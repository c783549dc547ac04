// A mission event log ("Debrief.Dat") made from a text of events, for testing the debriefing
// without a flight: one event a line, its twelve fields in record order
// (kind code x y z id class type side otherid state value); "#" starts a comment line.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace datakit {

// The file's bytes, written by the game's own record writer; false with "LINE: problem" in *error.
bool BuildDebriefFile(std::string_view source, std::vector<uint8_t>* bytes, std::string* error);

}  // namespace datakit
