#include <gtest/gtest.h>

#include <string>

#include "services/program_variant.h"
#include "services/resource_locator.h"
#include "multiplayer/multiplayer_variant.h"
#include "platform/settings.h"

namespace {

// The services' tests stand in for this variant with one of their own that gives these answers;
// here the real one must give the same.
TEST(MultiplayerVariant, GivesTheAnswersTheServicesTestsStandInFor) {
  const MultiplayerVariant& v = MultiplayerProgram();
  EXPECT_TRUE(v.IsMultiplayer());
  EXPECT_STREQ(v.SettingsKey(), platform::Settings::kMultiplayerKey);
  EXPECT_STREQ(v.InstanceLockName(), "VorelMPClass");
  EXPECT_FALSE(v.PausesWhileAway());
  ResetResourceLocatorForTest();
  SetProgramVariant(&MultiplayerProgram());
  EXPECT_EQ(std::string(GetRegistryKeyPath()), "Software\\Ostrel\\Vorel II Multiplayer");
  SetProgramVariant(nullptr);
  ResetResourceLocatorForTest();
  EXPECT_EQ(std::string(GetRegistryKeyPath()), "Software\\Ostrel\\Vorel II");
}

}  // namespace
