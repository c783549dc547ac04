// The profile (ini) reader on arbitrary bytes: what it keeps writes back and reads the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IniFile ini;
  std::vector<std::string> warnings;
  ini.Parse(std::string_view(reinterpret_cast<const char*>(data), size), &warnings);
  const std::string text = ini.Format();
  IniFile again;
  std::vector<std::string> none;
  again.Parse(text, &none);
  if (!none.empty() || again.Format() != text) __builtin_trap();
  (void)ini.GetInt("Controls", "RudderIsThirdAxis", 0, &warnings);
  return 0;
}
