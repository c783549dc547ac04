// The sound tests run on the headless platform in a folder of their own, where the locator finds
// the wave files they write (the extra search folder is that folder).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "services/resource_locator.h"
#include "services/state_reset.h"
#include "services/wave_file.h"
#include "platform/path_resolver.h"
#include "platform/platform.h"

inline void EnterSoundFolder(const std::filesystem::path& root, std::filesystem::path* old) {
  ASSERT_FALSE(root.empty());
  *old = std::filesystem::current_path();
  std::filesystem::current_path(root);
  setenv("VOREL_PLATFORM", "headless", 1);
  ResetProgramStateForTest();
  std::string error;
  ASSERT_TRUE(platform::Init(&error)) << error;
  ResetResourceLocatorForTest();
  platform::FlushPathCache();
  SetExtraSearchDir(".\\");
}

inline void LeaveSoundFolder(const std::filesystem::path& old) {
  platform::Shutdown(nullptr);
  ResetResourceLocatorForTest();
  std::filesystem::current_path(old);
}

// A wave file of the samples; a refusal fails the test with its reason.
inline std::vector<uint8_t> MakeWave(const WaveSpec& spec, const std::vector<float>& samples) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(EncodeWave(spec, samples, &out, &error)) << error;
  return out;
}

inline bool WriteWave(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}
