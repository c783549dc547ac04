// What the two help back ends share (internal to platform/).
#pragma once
#include <cstdint>
#include <string>

#include "platform/help.h"

namespace platform {

struct HelpPageShown {
  bool found = false;  // the file was read and held the page
  std::string title, text;
};

// The page a request shows: the topic's, the contents for kFinder, or a page saying what is wrong.
HelpPageShown LoadHelpPage(const std::string& file, HelpCommand command, int32_t topic);
void SplitHelpTarget(const std::string& target, std::string* file, std::string* window);

int OpenHelpHeadless(const std::string& target, HelpCommand command, int32_t topic);
bool IsHeadlessHelpOpen();
void CloseViewer();

}  // namespace platform
