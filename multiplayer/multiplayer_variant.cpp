/*
 * Owns the multiplayer program's variant object and quit flags, and puts a quit check before the
 * room tick.
 */
#include "multiplayer/multiplayer_variant.h"

#include "services/room_table.h"
#include "platform/settings.h"

namespace {
MultiplayerQuitFlags g_flags;
MultiplayerVariant g_program;
}  // namespace

MultiplayerQuitFlags& GetMultiplayerQuitFlags() { return g_flags; }

// No in-flight dialogs exist yet, so none is ever open.
int32_t CloseModelessDialog() { return 0; }

void TickCurrentRoomNet() {
  // One flag alone changes nothing; with both set, the room change is requested before the tick.
  if (g_flags.sessionEnded && g_flags.startRoomDone) GoToRoom(kRoomQuit);
  TickCurrentRoom();
}

const char* MultiplayerVariant::SettingsKey() const { return platform::Settings::kMultiplayerKey; }

MultiplayerVariant& MultiplayerProgram() { return g_program; }
