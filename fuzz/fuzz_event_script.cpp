// The VOREL_INPUT script reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/event_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<platform::ScriptEvent> events;
  std::string error;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (platform::ParseEventScript(text, "fuzz", &events, &error)) {
    for (size_t i = 1; i < events.size(); ++i)
      if (events[i].frame < events[i - 1].frame) __builtin_trap();
  } else if (error.rfind("fuzz:", 0) != 0) {
    __builtin_trap();  // every refusal names its line
  }
  return 0;
}
