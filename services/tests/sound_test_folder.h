// The sound tests run on the headless platform in a folder of their own, where the locator finds
// the wave files they write (the extra search folder is that folder).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "services/resource_locator.h"
#include "services/state_reset.h"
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
