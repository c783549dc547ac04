// The settings file reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::Settings settings;
  std::string error;
  if (settings.Parse(std::string_view(reinterpret_cast<const char*>(data), size), &error)) {
    // What was read writes back and reads the same.
    platform::Settings again;
    if (!again.Parse(settings.Format(), &error)) __builtin_trap();
    if (again.Format() != settings.Format()) __builtin_trap();
  }
  return 0;
}
