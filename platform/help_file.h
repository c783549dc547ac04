// Our help file: a text file of pages, one per topic.
//
//   VORELHELP 1
//   #topic 4 Main menu
//   lines of the page...
//   #topic 17 ...
//
// Lines end in "\n" (a "\r" before it is dropped); text is in the game's 8-bit character set.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace platform {

constexpr const char* kHelpFileMagic = "VORELHELP 1";
constexpr size_t kMaxHelpFileSize = 4u << 20;

struct HelpPage {
  std::string title;
  std::string text;
};

// False (and the map left empty) for a file that is not a help file: a wrong first line, a topic
// line without a number or with one outside int32, a topic given twice, a NUL byte, or a file
// over kMaxHelpFileSize.
bool ParseHelpFile(const uint8_t* data, size_t size, std::map<int32_t, HelpPage>* pages);

// The text of a help file holding the given pages.
std::string WriteHelpFile(const std::map<int32_t, HelpPage>& pages);

}  // namespace platform
