// Game paths from arbitrary bytes: the contained-name check and the case-insensitive walk.
#include <cstdint>
#include <string>

#include "platform/path_resolver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 512) return 0;
  std::string name(reinterpret_cast<const char*>(data), size);
  bool contained = platform::IsContainedName(name);
  if (contained && (name.empty() || name[0] == '\\' || name[0] == '/')) __builtin_trap();
  if (contained && name.find("..") != std::string::npos) {
    // Only ".." as a whole component is refused; "a..b" is an ordinary name.
    for (size_t i = name.find(".."); i != std::string::npos; i = name.find("..", i + 1)) {
      bool start = i == 0 || name[i - 1] == '\\' || name[i - 1] == '/';
      bool end = i + 2 == name.size() || name[i + 2] == '\\' || name[i + 2] == '/';
      if (start && end) __builtin_trap();
    }
  }
  std::string host;
  platform::ResolvePath(name, &host);
  platform::ResolvePathForCreate(name, &host);
  return 0;
}
