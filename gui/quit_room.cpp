/*
 * Saves both display modes to the preferences, then ends the program and releases its subsystems.
 * Enter must run before Tick: Tick overwrites mode 0 with a 640x480 window, and a later save would
 * keep that size instead of the player's.
 */
#include "gui/quit_room.h"

#include "app/core/command_bindings.h"
#include "app/core/force_feedback.h"
#include "app/core/resource_cache.h"
#include "app/core/resource_locator.h"
#include "app/core/pref_table.h"
#include "app/core/shell_music.h"
#include "app/core/sound_manager.h"
#include "gfx/screen.h"
#include "platform/message.h"

void RMQuit::Enter() {
  RMMenuRoomBase::Enter();
  const DisplayValues shell = Screen().ModeValues(0), flight = Screen().ModeValues(1);
  SetPref(pref::kShellWidth, shell.width);
  SetPref(pref::kShellHeight, shell.height);
  SetPref(pref::kShellWindowed, shell.kind);
  SetPref(pref::kFlightWidth, flight.width);
  SetPref(pref::kFlightHeight, flight.height);
  SetPref(pref::kFlightWindowKind, flight.kind);
  SavePrefs();
}

void RMQuit::Tick() {
  RMMenuRoomBase::Tick();
  // Enter has already written the former mode 0 values, so this overwrite does not reach the saved
  // preferences.
  Screen().SetModeValues(0, DisplayValues{640, 480, kDisplayWindowed});
  Screen().SetMode(0);
  platform::PostQuit(0);
}

void RMQuit::Leave() {
  RMMenuRoomBase::Leave();
  ShutdownForceFeedback(true);
  FlushResourceCache();
  ShutdownSound();
  ShutdownShellSound();
  ReleaseCommandHandlers();
  Screen().Release();
  CloseAllVolumes();
}

namespace {
// A static object, so the room table can take its address before it is built.
RMQuit g_room;
}  // namespace

RMQuit& QuitRoom() { return g_room; }
