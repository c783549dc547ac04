// The back-end-independent half of the layer: start-up from the environment, the message
// queue with its scripted events and frame limit, the shown picture and the snapshot.
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/audio.h"
#include "platform/drivers.h"
#include "platform/environment.h"
#include "platform/clock.h"
#include "platform/event_script.h"
#include "platform/file.h"
#include "platform/input_record.h"
#include "platform/joystick.h"
#include "platform/keyboard.h"
#include "platform/message.h"
#include "platform/replace_file.h"
#include "platform/termination.h"
#include "platform/trace.h"
#include "platform/video.h"
#include "platform/window.h"

namespace platform {
namespace {

// A queued message, and whether it came from outside the program (the system or the script):
// only those are recorded.
struct Queued {
  Message message;
  bool fromOutside = false;
};

// All that the layer remembers between calls. It is one struct so that Init and Shutdown can reset
// everything by assigning a fresh State; a new field needs a default that suits a stopped layer.
struct State {
  bool started = false;
  std::deque<Queued> queue;
  std::vector<ScriptEvent> script;
  size_t nextScript = 0;
  bool quitPosted = false;
  int32_t quitCode = 0;
  // Counts the PollMessage calls that returned false, as each of those grants the game one frame.
  uint32_t framesRun = 0;
  uint32_t lastMessageTime = 0;
  uint32_t frameLimit = 0;  // 0: none
  uint32_t inputFrame = 0;  // framesRun when PollMessage last began: the frame the script's events came in
  std::string snapshotPath;
  // A run cut by its frame limit keeps the picture its last frame showed: what the rooms'
  // teardown presents after it (a flight's leave clears the screen) is no frame of the run.
  bool snapshotTaken = false;
  // Kept apart from snapshotTaken so that a failed write at the frame limit is not tried again,
  // yet is still reported by Shutdown from snapshotError.
  bool snapshotWritten = false;
  std::string snapshotError;
  std::string recordPath;
  std::unique_ptr<ScriptWriter> record;
  bool fullScreen = false;
  ClientCanvas canvas;
};

State& S() {
  static State state;
  return state;
}

// The driver is looked up on each call, so nothing keeps a reference to a back end that
// SelectDrivers has since replaced.
WindowDriver& Window() { return *ActiveDrivers().window; }
VideoDriver& Video() { return *ActiveDrivers().video; }

// Moves the system's pending events into the queue.
void Pump(State& s) {
  std::deque<Message> fresh;
  Window().Pump(&fresh);
  for (const Message& m : fresh) s.queue.push_back({m, true});
}

bool IsKeyMessage(MessageKind k) {
  return k == MessageKind::KeyDown || k == MessageKind::KeyUp || k == MessageKind::SysKeyDown ||
         k == MessageKind::SysKeyUp;
}

// Event scripts are small text files; anything else (a folder, a device, a pipe that never ends)
// is refused before it is read.
constexpr std::uintmax_t kMaxScriptBytes = 16u << 20;

bool ReadFile(const std::string& path, std::string* text, std::string* error) {
  std::string why;
  switch (ReadRegularFile(path, kMaxScriptBytes, text, &why)) {
    case ReadResult::Read: return true;
    case ReadResult::Missing: *error = "VOREL_INPUT: cannot read \"" + path + "\": " + std::strerror(ENOENT); break;
    case ReadResult::Refused: *error = "VOREL_INPUT: " + why; break;
  }
  return false;
}

}  // namespace

// Settings are read and checked before any driver starts, so a bad one returns false with started
// still false. From there on, a failing step undoes the earlier ones: a failed Start goes back to
// the headless drivers by hand, a failed InitAudio goes through Shutdown.
bool Init(std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  State& s = S();
  if (s.started) Shutdown(nullptr);
  s = State{};

  const Environment env = ReadEnvironment();
  if (!env.frames.empty()) {
    const char* frames = env.frames.c_str();
    char* end = nullptr;
    errno = 0;
    unsigned long n = std::strtoul(frames, &end, 10);
    // *end catches trailing text such as "10x", and errno a number too large for unsigned long.
    // The minus sign needs its own test because strtoul accepts "-1" and wraps it to a huge value.
    if (*end || errno || n == 0 || n > 0xffffffffu || frames[0] == '-') {
      *error = std::string("VOREL_FRAMES must be a frame count from 1 up, not \"") + frames + "\"";
      return false;
    }
    s.frameLimit = static_cast<uint32_t>(n);
  }
  if (!env.input.empty()) {
    std::string text;
    if (!ReadFile(env.input, &text, error)) return false;
    if (!ParseEventScript(text, env.input, &s.script, error)) {
      *error = "VOREL_INPUT " + *error;
      return false;
    }
  }
  s.snapshotPath = env.snapshot;
  if (!env.record.empty()) {
    s.recordPath = env.record;
    s.record = std::make_unique<ScriptWriter>();
  }
  if (!SelectDrivers(env.platform, error)) return false;
  SetTraceTopics(env.trace);
  InstallTerminationHandlers();

  if (!Window().Start(error)) {
    RemoveTerminationHandlers();
    // The error goes to ignored so that the message from Start survives.
    SelectDrivers("headless", &ignored);
    return false;
  }
  s.started = true;
  ForgetHeldKeys();
  // Sticks the script plugs in at frame 0 are there from the start, before the game counts them.
  std::erase_if(s.script, [](const ScriptEvent& ev) {
    if (ev.frame != 0 || !ev.isJoystick) return false;
    ApplyJoystickAction(ev.joystick);
    // Removing the event keeps PollMessage from applying it a second time. nextScript is still 0,
    // so the removal shifts no position already reached.
    return true;
  });
  if (!InitAudio(env.audio, error)) {
    Shutdown(nullptr);
    return false;
  }
  return true;
}

// Picture and recording are written first, while the window, the canvas and the recorded text
// still exist; the reset to State{} near the end drops the last two. Every step runs even after a
// failure, and *error keeps the first one, in the order snapshot, recording, audio. Without a
// started layer the window steps are skipped and the reset still happens.
bool Shutdown(std::string* error) {
  State& s = S();
  bool ok = true;
  // Only a program that opened its window has a picture to write.
  if (s.started && Window().HasWindow() && !s.snapshotPath.empty() && !s.snapshotTaken) {
    s.snapshotTaken = true;
    s.snapshotWritten = WriteSnapshot(s.snapshotPath, &s.snapshotError);
  }
  if (s.snapshotTaken && !s.snapshotWritten) {
    if (error) *error = "VOREL_SNAPSHOT: " + s.snapshotError;
    ok = false;
  }
  // Only a program that ran has a recording.
  if (s.started && s.record) {
    s.record->AddComment("the run ended after " + std::to_string(s.framesRun) + " frame ticks");
    const std::string& text = s.record->Text();
    std::string why;
    if (!ReplaceFile(s.recordPath, text.data(), text.size(), &why)) {
      if (error && ok) *error = "VOREL_RECORD: " + why;
      ok = false;
    }
  }
  if (std::string why; !ShutdownAudio(&why)) {
    if (error && ok) *error = why;
    ok = false;
  }
  if (s.started) {
    ActiveDrivers().help->Close();
    ActiveDrivers().gpu->Close();  // its textures may live on the video driver's renderer
    ActiveDrivers().video->Release();
    ActiveDrivers().cursor->Release();
    Window().DestroyWindow();
    Window().Stop();
  }
  ForgetHeldKeys();
  RemoveTerminationHandlers();
  s = State{};
  SetTraceTopics("");
  std::string ignored;
  SelectDrivers("headless", &ignored);
  return ok;
}

const char* BackendName() { return S().started ? ActiveDrivers().name : ""; }
bool EndsOnlyWhenStopped() { return S().started && !Window().PlayerCanClose() && S().frameLimit == 0; }

// Messages.

int32_t MakeKeyBits(uint32_t scanCode, bool extended, bool altHeld, bool wasDown, bool released) {
  uint32_t bits = 1u | ((scanCode & 0xffu) << 16) | (extended ? 1u << 24 : 0) | (altHeld ? 1u << 29 : 0) |
                  (wasDown ? 1u << 30 : 0) | (released ? 1u << 31 : 0);
  return static_cast<int32_t>(bits);
}

// Delivers at most one message per call, in a fixed order: a termination request, the queue, a
// posted quit, the quit of the frame limit. Only when none of them is left does it count a frame,
// advance clock and audio, and return false. The game is thus expected to call it until it returns
// false and then run one frame.
bool PollMessage(Message* out) {
  State& s = S();
  if (!s.started) return false;
  s.inputFrame = s.framesRun;
  // A termination signal closes the window, as its close button does.
  if (TakeTerminationRequest()) {
    *out = Message{MessageKind::SystemCommand, kCommandClose, 0, TickCount()};
    return true;
  }
  // The system is asked only once the queue has run dry, so messages already waiting keep their
  // place ahead of newer ones.
  if (s.queue.empty()) Pump(s);
  // The loop stops at the first event of a later frame, so the script has to be in frame order. An
  // event for frame 3 comes due after three calls have returned false.
  while (s.nextScript < s.script.size() && s.script[s.nextScript].frame <= s.framesRun) {
    const ScriptEvent& ev = s.script[s.nextScript++];
    if (ev.isJoystick) {
      // Stick changes take effect at once and never enter the queue, so they overtake messages
      // still waiting there.
      ApplyJoystickAction(ev.joystick);
      continue;
    }
    Message m = ev.message;
    // Stamped when the event comes due, since the script counts in frames and not in clock time.
    m.time = TickCount();
    s.queue.push_back({m, true});
  }
  if (!s.queue.empty()) {
    const bool fromOutside = s.queue.front().fromOutside;
    *out = s.queue.front().message;
    s.queue.pop_front();
    if (IsKeyMessage(out->kind)) {
      const bool down = out->kind == MessageKind::KeyDown || out->kind == MessageKind::SysKeyDown;
      // Held keys are updated on delivery, not on arrival, so they match what the game has seen so
      // far. This must come before KeyCharacter, which depends on Shift and Control being current.
      NoteKeyMessage(out->wparam, down);
      if (out->character == kCharacterFromLayout)
        out->character = KeyCharacter(out->wparam, IsKeyHeld(kVkShift), IsKeyHeld(kVkControl));
    }
    // Recorded after the character has been filled in, and under the count of frames granted so
    // far, the same count script events are compared with.
    if (fromOutside && s.record) s.record->AddMessage(s.framesRun, *out);
    s.lastMessageTime = out->time;
    return true;
  }
  if (s.quitPosted) {
    // A posted quit is delivered once. The frame limit's quit below comes back on each call that
    // gets that far, because framesRun no longer grows.
    s.quitPosted = false;
    *out = Message{MessageKind::Quit, static_cast<uint32_t>(s.quitCode), 0, TickCount()};
    return true;
  }
  // With a limit of 2, two calls return false and bring framesRun to 2; the next call with nothing
  // queued gets here and quits.
  if (s.frameLimit && s.framesRun >= s.frameLimit) {
    if (!s.snapshotTaken && Window().HasWindow() && !s.snapshotPath.empty()) {
      s.snapshotTaken = true;
      s.snapshotWritten = WriteSnapshot(s.snapshotPath, &s.snapshotError);
    }
    *out = Message{MessageKind::Quit, 0, 0, TickCount()};
    return true;
  }
  ++s.framesRun;
  ActiveDrivers().clock->FrameTickGranted();
  Audio().FrameTick(kHeadlessStepMs);
  return false;
}

// Sets a flag instead of queueing a message, so messages already queued are still delivered before
// the quit. A second call before delivery replaces the exit code.
void PostQuit(int32_t exitCode) {
  S().quitPosted = true;
  S().quitCode = exitCode;
}

void PostMessage(const Message& message) { S().queue.push_back({message, false}); }

// Looks without consuming: quitPosted stays set for PollMessage to deliver.
bool IsQuitPending() {
  const State& s = S();
  return s.quitPosted || (s.frameLimit != 0 && s.framesRun >= s.frameLimit);
}

// Pumps first so that events the system still holds are judged too. Script events not yet due are
// untouched, and discarded key messages never reach the held-key state or the recording.
int DiscardQueuedMessages(bool (*discard)(const Message&)) {
  State& s = S();
  if (!s.started) return 0;
  Pump(s);
  const size_t before = s.queue.size();
  std::erase_if(s.queue, [&](const Queued& q) { return discard(q.message); });
  return static_cast<int>(before - s.queue.size());
}

int32_t DefaultHandling(const Message& message) {
  State& s = S();
  if (s.started && message.kind == MessageKind::SystemCommand) Window().SystemCommand(message.wparam);
  return 0;
}

uint32_t FramesRun() { return S().framesRun; }

bool IsRecordingInput() { return S().record != nullptr; }
void RecordStickSeen(uint32_t stick, const JoystickCaps* caps, const JoystickPosition* position) {
  // Uses inputFrame, not framesRun: once PollMessage has granted a frame, framesRun is already one
  // higher than the frame the script's events came in on.
  if (State& s = S(); s.record) s.record->AddStick(s.inputFrame, stick, caps, position);
}
uint32_t LastMessageTime() { return S().lastMessageTime; }

uint32_t TickCount() { return S().started ? ActiveDrivers().clock->TickCount() : 0; }
// Unlike TickCount, this and WaitMs do not check for a started layer; Shutdown leaves the headless
// drivers selected, so there is still a clock to ask afterwards.
uint32_t ClockSeconds() { return ActiveDrivers().clock->Seconds(); }
void WaitMs(uint32_t ms) { ActiveDrivers().clock->Wait(ms); }

// Window.

bool CreateMainWindow(int clientWidth, int clientHeight, std::string* error, const std::string& title) {
  std::string ignored;
  State& s = S();
  if (!s.started) {
    if (error) *error = "the platform layer has not been started";
    return false;
  }
  if (!Window().CreateWindow(clientWidth, clientHeight, title, error ? error : &ignored)) return false;
  if (!Video().SetPictureSize(clientWidth, clientHeight, error ? error : &ignored)) {
    Window().DestroyWindow();
    return false;
  }
  s.canvas.Resize(clientWidth, clientHeight);
  Video().Show(s.canvas, nullptr);
  return true;
}

void DestroyMainWindow() {
  if (!S().started) return;
  Video().Release();
  Window().DestroyWindow();
}
bool MainWindowExists() { return S().started && Window().HasWindow(); }
void SetWindowTitle(const std::string& title) {
  if (S().started) Window().SetTitle(title);
}
void SetWindowCaption(bool withCaption) {
  if (S().started) Window().SetCaption(withCaption);
}
bool WindowHasCaption() { return S().started && Window().HasCaption(); }
std::string WindowTitle() { return S().started ? Window().Title() : std::string(); }
bool IsWindowMinimized() { return S().started && Window().IsMinimized(); }
bool IsWindowMaximized() { return S().started && Window().IsMaximized(); }
void FocusWindow() {
  if (S().started) Window().Focus();
}
void RestoreWindow() {
  if (S().started) Window().SystemCommand(kCommandRestore);
}
void WindowPosition(int* x, int* y) {
  *x = *y = 0;
  if (S().started) Window().WindowPosition(x, y);
}

void WindowClientSize(int* width, int* height) {
  *width = *height = 0;
  if (S().started && Window().HasWindow()) Window().ClientSize(width, height);
}

void ScreenSize(int* width, int* height) {
  *width = 640;
  *height = 480;
  if (S().started) Window().ScreenSize(width, height);
}

// Video.

std::vector<DisplayMode> ListDisplayModes() {
  static const DisplayMode kModes[] = {{320, 200, 8}, {320, 240, 8}, {400, 300, 8}, {512, 384, 8},
                                       {640, 400, 8}, {640, 480, 8}, {800, 600, 8}, {1024, 768, 8}};
  // Stays 0x0 before the start, which leaves just the modes up to 640x480. A 1024x600 desktop adds
  // 800x600 but not 1024x768, as both sides must fit.
  int dw = 0, dh = 0;
  if (S().started) Window().ScreenSize(&dw, &dh);
  std::vector<DisplayMode> modes;
  for (const DisplayMode& m : kModes) {
    // Modes up to 640x480 always work: a smaller desktop shows them scaled down.
    if ((m.width <= 640 && m.height <= 480) || (m.width <= dw && m.height <= dh)) modes.push_back(m);
  }
  return modes;
}

bool SetVideoMode(int32_t width, int32_t height, bool fullScreen, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  State& s = S();
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
    *error = "bad video mode " + std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  if (!s.started) {
    *error = "the platform layer has not been started";
    return false;
  }
  if (!Window().SetWindowMode(width, height, fullScreen, error)) return false;
  // Without a window the mode is still accepted and the canvas sized; CreateMainWindow later sets
  // the picture size from its own arguments.
  if (Window().HasWindow() && !Video().SetPictureSize(width, height, error)) return false;
  // Changed only after both drivers agreed, so a refused mode leaves the canvas and IsFullScreen
  // as they were.
  s.fullScreen = fullScreen;
  s.canvas.Resize(width, height);
  Video().Show(s.canvas, nullptr);
  return true;
}

int32_t VideoWidth() { return S().canvas.width(); }
int32_t VideoHeight() { return S().canvas.height(); }
bool IsFullScreen() { return S().fullScreen; }

void Present(const IndexedFrame& frame, int32_t originX, int32_t originY, const ScreenRect* rect) {
  State& s = S();
  // The canvas is drawn even when the layer is not started; only the showing needs a driver. Draw
  // returns the area that changed, which decides between a refresh and an upload.
  const ScreenRect changed = s.canvas.Draw(frame, originX, originY, rect, s.started ? Video().Target() : nullptr);
  if (!s.started) return;
  // An unchanged frame is not converted or uploaded again, but still shown: the window keeps its pace.
  if (changed.Empty()) {
    Video().Refresh();
  } else {
    Video().Show(s.canvas, &changed);
  }
}

void PresentRgb(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t x, int32_t y) {
  State& s = S();
  const ScreenRect changed = s.canvas.DrawRgb(pixels, width, height, stride, x, y);
  if (s.started && !changed.Empty()) Video().Show(s.canvas, &changed);
}

uint32_t* RgbArea(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* stride) {
  return S().canvas.RgbArea(x, y, width, height, stride);
}

// Takes no pixels: it shows the canvas as it stands, after the caller has filled the area through
// RgbArea.
void ShowRgbArea(int32_t x, int32_t y, int32_t width, int32_t height) {
  State& s = S();
  // ScreenRect includes its right and bottom edges, hence the minus one: x 10 with width 5 covers
  // 10 to 14. A width or height of 0 gives an empty rectangle, and nothing is shown.
  const ScreenRect changed{x, y, x + width - 1, y + height - 1};
  if (s.started && !changed.Empty()) Video().Show(s.canvas, &changed);
}

void ClearPicture() {
  State& s = S();
  s.canvas.Clear();
  if (s.started) Video().Show(s.canvas, nullptr);
}

const ClientCanvas& ShownPicture() { return S().canvas; }

bool WriteSnapshot(const std::string& path, std::string* error) { return S().canvas.WritePng(path.c_str(), error); }

}  // namespace platform
