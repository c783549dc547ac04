// The multiplayer program's differences from the single-player frame.
#pragma once
#include <cstdint>

#include "services/program_variant.h"

// The two flags that together end the multiplayer program from its frame tick.
struct MultiplayerQuitFlags {
  int32_t sessionEnded = 0;   // set by the window procedure and the connect room
  int32_t startRoomDone = 0;  // set by the start room
};
MultiplayerQuitFlags& GetMultiplayerQuitFlags();

// Closes the open modeless in-flight dialog; 0 when none was open.
int32_t CloseModelessDialog();
// Goes to the quit room when both quit flags are set, then ticks the current room.
void TickCurrentRoomNet();

class MultiplayerVariant : public ProgramVariant {
 public:
  const char* InstanceLockName() const override { return "VorelMPClass"; }
  const char* SettingsKey() const override;
  void BeforeSwitchRoom() override { CloseModelessDialog(); }
  void TickRoom() override { TickCurrentRoomNet(); }
  bool PausesWhileAway() const override { return false; }
  bool IsMultiplayer() const override { return true; }
};

MultiplayerVariant& MultiplayerProgram();
