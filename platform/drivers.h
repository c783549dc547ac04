// The services of the platform layer, one driver each: an SDL (or POSIX) implementation and a
// headless one, chosen together once in Init (internal to platform/). Until Init chooses, the
// headless drivers serve, so single services can be used in tests without a window.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/client_canvas.h"
#include "platform/cursor.h"
#include "platform/gpu_renderer.h"
#include "platform/haptics.h"
#include "platform/help.h"
#include "platform/joystick.h"
#include "platform/message.h"
#include "platform/message_box.h"

namespace platform {

class VideoDriver;
class PictureTarget;

// The clock: the game's millisecond tick, the calendar and waiting between frames.
class ClockDriver {
 public:
  virtual ~ClockDriver() = default;
  virtual uint32_t TickCount() = 0;
  // Called when a frame tick is about to run.
  virtual void FrameTickGranted() = 0;
  virtual uint32_t Seconds() = 0;
  virtual void Wait(uint32_t ms) = 0;
};

// The main window and its messages.
class WindowDriver {
 public:
  virtual ~WindowDriver() = default;
  virtual bool Start(std::string* error) = 0;
  virtual void Stop() = 0;
  virtual bool CreateWindow(int width, int height, const std::string& title, std::string* error) = 0;
  virtual void DestroyWindow() = 0;
  virtual bool HasWindow() const = 0;
  // False when no player sees the window, so none can close it.
  virtual bool PlayerCanClose() const = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual std::string Title() const = 0;
  virtual void SetCaption(bool withCaption) = 0;
  virtual bool HasCaption() const = 0;
  virtual bool IsMinimized() const = 0;
  virtual bool IsMaximized() const = 0;
  virtual void Focus() = 0;
  virtual void ScreenSize(int* width, int* height) = 0;
  // Moves system events into the queue.
  virtual void Pump(std::deque<Message>* queue) = 0;
  // The default action of a system command (minimize, maximize, restore).
  virtual void SystemCommand(uint32_t command) = 0;
  // Full screen (the desktop) or a window of the given client size.
  virtual bool SetWindowMode(int width, int height, bool fullScreen, std::string* error) = 0;
  // Where the client area's top-left corner is on the desktop.
  virtual void WindowPosition(int* x, int* y) = 0;
  // The client area's size in pixels (the desktop's in full screen).
  virtual void ClientSize(int* width, int* height) = 0;
};

// Showing the picture in the window.
class VideoDriver {
 public:
  virtual ~VideoDriver() = default;
  // Makes what the picture of width x height needs; the window exists.
  virtual bool SetPictureSize(int width, int height, std::string* error) = 0;
  virtual void Release() = 0;
  // Shows the picture; only `changed` of it is new (null: all of it).
  virtual void Show(const ClientCanvas& picture, const ScreenRect* changed) = 0;
  // Where presented rows can be converted straight to (null: into the canvas, then Show).
  virtual PictureTarget* Target() { return nullptr; }
  // Puts the last picture back (the window was uncovered or resized).
  virtual void Refresh() = 0;
};

class HelpDriver {
 public:
  virtual ~HelpDriver() = default;
  virtual int Open(const std::string& target, HelpCommand command, int32_t topic) = 0;
  virtual bool IsOpen() = 0;
  virtual void Close() = 0;
};

class MessageBoxDriver {
 public:
  virtual ~MessageBoxDriver() = default;
  virtual BoxAnswer AskRetryCancel(const std::string& caption, const std::string& text) = 0;
  virtual void ShowError(const std::string& caption, const std::string& text) = 0;
};

// Mouse pointer images and which one is shown.
class CursorDriver {
 public:
  virtual ~CursorDriver() = default;
  virtual CursorId Create(const CursorImage& image) = 0;
  virtual void Destroy(CursorId cursor) = 0;
  virtual void Show(CursorId cursor) = 0;
  virtual CursorId Shown() = 0;
  virtual std::string ShownName() = 0;
  virtual const CursorImage* ShownImage() { return nullptr; }
  // Frees every cursor (before the back end stops).
  virtual void Release() = 0;
};

struct Drivers {
  const char* name = "headless";
  std::unique_ptr<ClockDriver> clock;
  std::unique_ptr<WindowDriver> window;
  std::unique_ptr<VideoDriver> video;
  std::unique_ptr<HelpDriver> help;
  std::unique_ptr<MessageBoxDriver> box;
  std::unique_ptr<CursorDriver> cursor;
  std::unique_ptr<JoystickDriver> joystick;
  std::unique_ptr<HapticsDriver> haptics;
  std::unique_ptr<AudioDriver> audio;
  std::unique_ptr<GpuRendererDriver> gpu;
};

// The drivers in force.
Drivers& ActiveDrivers();
// Makes the named set ("sdl" or "headless") the active one; false for an unknown name.
bool SelectDrivers(const std::string& name, std::string* error);

std::unique_ptr<ClockDriver> MakeWallClockDriver();
std::unique_ptr<ClockDriver> MakeSteppedClockDriver();
std::unique_ptr<WindowDriver> MakeSdlWindowDriver();
std::unique_ptr<WindowDriver> MakeHeadlessWindowDriver();
std::unique_ptr<VideoDriver> MakeSdlVideoDriver();
std::unique_ptr<VideoDriver> MakeHeadlessVideoDriver();
std::unique_ptr<HelpDriver> MakeViewerHelpDriver();
std::unique_ptr<HelpDriver> MakeHeadlessHelpDriver();
std::unique_ptr<MessageBoxDriver> MakeSdlMessageBoxDriver();
std::unique_ptr<MessageBoxDriver> MakeHeadlessMessageBoxDriver();
std::unique_ptr<CursorDriver> MakeSdlCursorDriver();
std::unique_ptr<CursorDriver> MakeHeadlessCursorDriver();

}  // namespace platform
