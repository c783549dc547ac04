// What a back end provides to the platform layer (internal to platform/).
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/client_canvas.h"
#include "platform/message.h"

namespace platform {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  virtual bool Start(std::string* error) = 0;
  virtual void Stop() = 0;
  virtual bool CreateWindow(int width, int height, std::string* error) = 0;
  virtual void DestroyWindow() = 0;
  virtual bool HasWindow() const = 0;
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
  // Called when a frame tick is about to run.
  virtual void FrameTickGranted() = 0;
  virtual uint32_t TickCount() = 0;
  // The default action of a system command (minimize, maximize, restore).
  virtual void SystemCommand(uint32_t command) = 0;
  virtual bool SetVideoMode(int width, int height, bool fullScreen, std::string* error) = 0;
  // Shows the picture; only `changed` of it is new (null: all of it).
  virtual void Show(const ClientCanvas& picture, const ScreenRect* changed) = 0;
  // Where the client area's top-left corner is on the desktop.
  virtual void WindowPosition(int* x, int* y) = 0;
};

std::unique_ptr<Backend> MakeHeadlessBackend();
std::unique_ptr<Backend> MakeSdlBackend();

}  // namespace platform
