// The multiplayer program's variant as the services see it: the multiplayer library lives above
// them, so its tests check that the real variant gives these same answers.
#pragma once
#include "services/program_variant.h"
#include "platform/settings.h"

class TestMultiplayerVariant : public ProgramVariant {
 public:
  const char* InstanceLockName() const override { return "VorelMPClass"; }
  const char* SettingsKey() const override { return platform::Settings::kMultiplayerKey; }
  bool IsMultiplayer() const override { return true; }
  bool PausesWhileAway() const override { return false; }
};

// One for the whole test program, so a variant left chosen never dangles.
inline TestMultiplayerVariant& TestMultiplayerProgram() {
  static TestMultiplayerVariant variant;
  return variant;
}
