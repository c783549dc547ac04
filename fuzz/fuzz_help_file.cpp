// The help file reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <map>

#include "platform/help_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::map<int32_t, platform::HelpPage> pages;
  if (platform::ParseHelpFile(data, size, &pages)) {
    // What was read writes back and reads the same.
    const std::string again = platform::WriteHelpFile(pages);
    std::map<int32_t, platform::HelpPage> second;
    if (!platform::ParseHelpFile(reinterpret_cast<const uint8_t*>(again.data()), again.size(), &second)) __builtin_trap();
    if (second.size() != pages.size()) __builtin_trap();
  }
  return 0;
}
