#include "frame/intro_room.h"

#include "services/pref_table.h"
#include "services/resource_locator.h"
#include "services/room_table.h"
#include "frame/display.h"
#include "frame/frame_loop.h"
#include "services/command_bindings.h"
#include "services/help_system.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "platform/termination.h"
#include "platform/video.h"
#include "platform/video_player.h"
#include "platform/window.h"

namespace {

// A static object, so the room table can take its address before it is built.
RMIntro g_room;

int32_t RequestHelpCommand(InputEvent*) {
  RequestHelp();
  return 1;
}
int32_t ToggleWindowedCommand(InputEvent*) {
  ToggleWindowed();
  return 1;
}

void DispatchDuringVideo(const platform::Message& m) { MainWndProc(m); }

// The first of the work and CD folders that has a playable copy of the video.
void PlayFirstFound(const char* name, int32_t flags) {
  for (const std::string* dir : {&GetWorkDir(), &GetCdDir()}) {
    const std::string path = *dir + name;
    if (CanPlayAviFile(path)) {
      PlayAviFile(MainWindowHandle(), path, flags);
      return;
    }
  }
}

}  // namespace

RMIntro& IntroRoom() { return g_room; }

int32_t GetAviVideoHandler(const std::string& path) {
  // -1 (kVideoReaderMissing) when the file is there but FFmpeg's readers cannot be loaded: the
  // play is tried and says why it fails.
  return static_cast<int32_t>(platform::GetVideoHandler(path));
}

bool IsVideoCodecInstalled(uint32_t handler) { return platform::IsVideoDecoderInstalled(handler); }

bool CanPlayAviFile(const std::string& path) {
  const int32_t handler = GetAviVideoHandler(path);
  if (handler == -1) return true;
  return handler != 0 && IsVideoCodecInstalled(static_cast<uint32_t>(handler));
}

bool PlayAviFile(void*, const std::string& path, int32_t flags) {
  return platform::PlayVideo(path, flags, DispatchDuringVideo);
}

void RMIntro::Enter() {
  LoadPrefs();
  countdown = kIntroWaitTicks;
  enteredAt = platform::TickCount();
  // Help and the display toggle work from the first room on: the shell's key list and its two
  // global commands, until the start room builds its own.
  SetDefaultRemaps();
  ActivateRemapList(kIntroRemapList);
  BindCommandHandler(kCommandHelp, RequestHelpCommand, 1);
  BindCommandHandler(kCommandToggleWindowed, ToggleWindowedCommand, 1);
}

void RMIntro::Leave() {
  UnbindCommandHandler(kCommandHelp);
  UnbindCommandHandler(kCommandToggleWindowed);
  // The start room builds the lists again from nothing.
  ReleaseRemapLists();
}

void RMIntro::Tick() {
  if (countdown > 0) --countdown;
  if (platform::TickCount() - enteredAt < kIntroWaitTicks * kIntroTickMs) return;
  if (GetPref(pref::kIntroShown) == 0) {
    // A bare window, restored and then maximized, for the videos; afterwards the player gets
    // the window back as it was, frame and size.
    const bool caption = platform::WindowHasCaption();
    platform::SetWindowCaption(false);
    platform::RestoreWindow();
    platform::DefaultHandling({platform::MessageKind::SystemCommand, platform::kCommandMaximize, 0, 0});
    // A quit (or a termination signal) during a video ends the intro with the picture as it was;
    // the quit, or the close command the signal makes, stays queued.
    bool quitting = false;
    for (auto [name, flags] : {std::pair{"Data\\Video\\ostrel.avi", platform::kVideoNaturalSize},
                               std::pair{"Data\\Video\\intro.avi", platform::kVideoDoubleSize}}) {
      if (quitting) break;
      PlayFirstFound(name, flags);
      quitting = platform::IsQuitPending() || platform::IsTerminationRequested();
      if (!quitting) platform::ClearPicture();
    }
    // The start room places the window for the game's own display.
    platform::RestoreWindow();
    platform::SetWindowCaption(caption);
    SetPref(pref::kIntroShown, 100);
  }
  // Ended by a termination signal: straight to the quit room (its close command then finds the
  // program on its way there), never through the start room first.
  GoToRoom(platform::IsTerminationRequested() ? kRoomQuit : kRoomStart);
}
