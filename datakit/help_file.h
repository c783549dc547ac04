// Writer of our sample help file.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>

#include "platform/help_file.h"

namespace datakit {

// The sample pages, by topic.
std::map<int32_t, platform::HelpPage> SampleHelpPages();
// Writes a help file of the sample pages; false after one error line.
bool WriteHelpFile(const std::filesystem::path& file);

}  // namespace datakit
