/*
 * Takes the program from the single-instance check to its exit code. WinMain reads the command
 * line and enters a loop that handles one queued message per pass through MainWndProc or, when the
 * queue is empty, runs one FrameTick. The tick switches or ticks rooms, carries out a pending
 * display reset or help request, and holds the world paused while the player is away. Message
 * handlers and rooms mostly leave requests in shared state, such as a pending room switch or an
 * end request, which the tick or the loop then picks up.
 */
#include "frame/frame_loop.h"

#include <cctype>
#include <cstdio>

#include "services/assert_log.h"
#include "services/cursor.h"
#include "frame/display.h"
#include "services/help_system.h"
#include "services/input_devices.h"
#include "services/program_variant.h"
#include "services/resource_cache.h"
#include "services/room_table.h"
#include "services/shell_music.h"
#include "services/sound_manager.h"
#include "flight/child_process.h"
#include "flight/flight_menu_request.h"
#include "flight/low_memory_dialog.h"
#include "services/pref_text_table.h"
#include "platform/environment.h"
#include "services/command_bindings.h"
#include "platform/instance_lock.h"
#include "platform/platform.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/window.h"
#include "world/sim_world.h"

bool IsAlreadyRunning() {
  std::string error;
  switch (platform::AcquireInstanceLock(GetProgramVariant().InstanceLockName(), &error)) {
    case platform::InstanceLock::Acquired: return false;
    case platform::InstanceLock::HeldByOther: return true;
    case platform::InstanceLock::Failed: break;
  }
  // Without a lock we cannot tell; running is better than refusing to.
  std::fprintf(stderr, "vorel: no single-instance lock (%s)\n", error.c_str());
  return false;
}

void ParseCommandLine(std::string commandLine) {
  // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
  // char above 127 can be.
  for (char& c : commandLine) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A plain substring test, so "-windowed" sets it as well as "window"; both flags may be set
  // together.
  ProgramState::Get().WindowedStart = commandLine.find("WINDOW") != std::string::npos;
  ProgramState::Get().DemoMode = commandLine.find("DEMO") != std::string::npos;
}

void SetCurrentDirToProgram() {
  std::string folder = platform::ProgramFolder();
  if (!folder.empty()) platform::SetCurrentFolder(folder);
}

bool CheckMemory() {
  // Exactly the minimum passes without a dialog; below it the player's answer decides whether
  // start-up goes on.
  if (platform::AvailablePageFileBytes() >= kMinimumPageFileBytes) return true;
  return ShowLowMemoryDialog() == kDialogContinue;
}

bool InitApplication() {
  CreatePrefTextTable();
  // The text table exists before this check, and RunLoopAndShutDown destroys it even when start-up
  // is refused here.
  if (!CheckMemory()) return false;
  // Screens of 480 lines or fewer get a window without a caption that fills them.
  int screenWidth = 0, screenHeight = 0;
  platform::ScreenSize(&screenWidth, &screenHeight);
  std::string error;
  if (!platform::CreateMainWindow(640, 480, &error, "Vorel II")) {
    std::fprintf(stderr, "vorel: %s\n", error.c_str());
    return false;
  }
  platform::SetWindowCaption(screenHeight > 480);
  platform::FocusWindow();
  return true;
}

namespace {

int RunLoopAndShutDown() {
  int exitCode = 1;  // start-up failed before the loop ran
  if (InitApplication()) {
    InitInput();
    for (;;) {
      platform::Message m;
      // Messages go first: a frame is ticked only when the queue is empty.
      if (platform::PollMessage(&m)) {
        if (m.kind == platform::MessageKind::Quit) {
          exitCode = static_cast<int>(m.wparam);
          break;
        }
        MainWndProc(m);
      } else {
        // Devices are not polled while a child process runs, just as MainWndProc then skips the
        // input filter; frames still tick.
        if (!IsChildProcessRunning()) PollInputDevices();
        FrameTick();
      }
      // Tested after a message as well as after a tick, so a request made in either ends the loop
      // in the same pass.
      if (ProgramState::Get().endRequested) {
        exitCode = 0;
        break;
      }
    }
  }

  // A failed start-up comes through here too, without InitInput or a single tick having run, so a
  // step added here cannot rely on them.
  DestroyPrefTextTable();
  if (IsChildProcessRunning()) KillChildProcess();
  LeaveCurrentRoom();
  // The quit room's Leave has shut the subsystems down; the world goes now, not at static exit.
  SimWorld::Get().Shutdown();
  ShutdownInput();
  return exitCode;
}

}  // namespace

int WinMain(const std::string& commandLine) {
  // The lock is tried before anything else, so a second copy leaves before it changes folders or
  // opens a window.
  if (IsAlreadyRunning()) {
    std::fprintf(stderr, "vorel: already running; this copy ends\n");
    return 0;
  }
  // A headless run with no frame limit has no window to close: say once how it ends.
  if (platform::EndsOnlyWhenStopped())
    std::fprintf(stderr, "vorel: running headless without VOREL_FRAMES, until the program is stopped\n");
  ParseCommandLine(commandLine);
  SetCurrentDirToProgram();

  // Start-up, the loop and shutdown run inside the handler of the assertion exception.
  try {
    return RunLoopAndShutDown();
  } catch (const AssertException&) {
    // A plain 640x480 window again and the sound off; the rest of the shutdown is skipped.
    Display().shell = DisplayValues{640, 480, kDisplayWindowed};
    SetDisplayMode(0);
    ShutdownSound();
    ShutdownShellSound();
    return 1;
  }
}

// Returns 1 when the input filter took the message, 0 when it is dealt with here, and otherwise
// the result of the default handling. The right button in the flight room is caught ahead of the
// filter, so the filter never sees it.
int32_t MainWndProc(const platform::Message& message) {
  using platform::MessageKind;
  if (message.kind == MessageKind::RightDown && CurrentRoomIndex() == kRoomFlight) {
    RequestFlightMenu(1);
    return 0;
  }
  if (!IsChildProcessRunning() && FilterInputMessage(message)) return 1;

  // A copy, because a restore command may be rewritten below before the default handling gets it.
  platform::Message m = message;
  switch (m.kind) {
    case MessageKind::Destroy:
      platform::PostQuit(0);
      return 0;
    case MessageKind::SetFocus:
      if (GetCursor()) SetCursorShape(GetCursorShape());
      platform::FocusWindow();
      return 0;
    case MessageKind::Paint:
    case MessageKind::Quit:
      return 0;
    case MessageKind::ActivateApp:
      if (Display().kind == kDisplayFullScreen) {
        if (m.wparam) {
          SetAppActive(1);
          platform::RestoreWindow();
        } else {
          SetAppActive(0);
        }
      }
      return 0;
    case MessageKind::DisplayChange:
      ApplyWindowStyle();
      return 0;
    case MessageKind::SystemCommand:
      switch (m.wparam) {
        case platform::kCommandMaximize:
        case platform::kCommandMaximizeCaption:
          if (Display().backSurface) {
            // During a display switch the maximized state is left as it is, but the screen is
            // still refreshed.
            if (!IsDisplaySwitching()) SetWindowMaximized(1);
            RefreshScreen();
          }
          return platform::DefaultHandling(m);
        case platform::kCommandClose:
          // Closing leads through the quit room instead of straight to the window's end; a further
          // close while in that room does nothing.
          if (CurrentRoomIndex() != kRoomQuit) GoToRoom(kRoomQuit);
          return 0;
        case platform::kCommandRestore:
        case platform::kCommandRestoreCaption:
          if (Display().backSurface) {
            bool fullScreen = Display().kind == kDisplayFullScreen;
            if (!IsDisplaySwitching()) SetWindowMaximized(fullScreen ? 1 : 0);
            // A full-screen window must come back filling the screen, so the restore is passed on
            // as a maximize.
            if (fullScreen) m.wparam = platform::kCommandMaximize;
            RefreshScreen();
          }
          return platform::DefaultHandling(m);
        case platform::kCommandScreenSave:
          // Answered without the default handling, so the screen saver request goes no further.
          return 0;
        default:
          return platform::DefaultHandling(m);
      }
    case MessageKind::PaletteChanged:
      if (m.wparam) return 0;
      [[fallthrough]];
    case MessageKind::QueryNewPalette:
      // The picture carries its own palette: there is no system palette to realize.
      return 0;
    default:
      return platform::DefaultHandling(m);
  }
}

void FrameTick() {
  RoomTable& table = RoomTable::Get();
  // Entering a room may ask for yet another one, so switches run until none is pending. A tick
  // that switched does not tick the new room; that starts with the next frame.
  if (table.switchPending) {
    while (table.switchPending) SwitchRoom();
  } else {
    // Every room's commands, the intro's and the flight's too, go through the active remap lists.
    DispatchInputEvents();
    GetProgramVariant().TickRoom();
  }
  PurgeResourceCache();
  ShellMusicTick();

  HelpSystem& help = HelpSystem::Get();
  bool outsideFlight = CurrentRoomIndex() != kRoomFlight;
  // A help request drops a pending reset before it is applied. In the flight room neither is acted
  // on here, and a pending reset waits until the flight is left.
  if (help.requested && outsideFlight) SetDisplayResetPending(0);
  if (IsDisplayResetPending() && outsideFlight) {
    // Cleared before the mode is set, so a reset asked for during that call survives to the next
    // tick.
    SetDisplayResetPending(0);
    SetDisplayMode(0);
  }
  if (help.requested && outsideFlight) help.Show(-1, "");

  // Variants that do not pause leave here, so work meant for each tick belongs above this line.
  if (!GetProgramVariant().PausesWhileAway()) return;
  uint32_t& flags = SimWorld::Get().flags;
  if (platform::IsWindowMinimized() || help.IsShown()) {
    if (!ProgramState::Get().frameTickPaused) {
      // Saved only on the first tick away. Without the guard the second tick would save the bit
      // set below, and a running world would stay paused on return.
      ProgramState::Get().savedPauseBit = flags & kWorldPaused;
      ProgramState::Get().frameTickPaused = 1;
      flags |= kWorldPaused;
    }
  } else if (ProgramState::Get().frameTickPaused) {
    // Only the pause bit is put back: a world that was already paused stays paused, and other
    // flags changed meanwhile are kept.
    flags = (flags & ~kWorldPaused) | ProgramState::Get().savedPauseBit;
    ProgramState::Get().frameTickPaused = 0;
  }
}
