// The profile (ini) reader on arbitrary bytes: what it keeps writes back and reads the same; the
// simulation's tuning read from it (as both of its files) gives finite values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/ini_file.h"
#include "world/sim_tuning.h"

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
  SimTuning::LoadFrom(ini, ini);
  const SimTuning& t = SimTuning::Get();
  for (const SimTuning::Key& k : SimTuning::kReadOrder)
    if (!std::isfinite(t.*k.field)) __builtin_trap();
  if (!std::isfinite(SimTuning::AiGFactor()) || !std::isfinite(SimTuning::AiExperience())) __builtin_trap();
  return 0;
}
