// The headless window driver: no screen, the window's state kept in memory.
#include "platform/drivers.h"

namespace platform {
namespace {

class HeadlessWindowDriver : public WindowDriver {
 public:
  bool Start(std::string*) override { return true; }
  void Stop() override {}
  bool CreateWindow(int width, int height, const std::string& title, std::string* error) override {
    window_ = true;
    title_ = title;
    return SetWindowMode(width, height, false, error);
  }
  void DestroyWindow() override { window_ = minimized_ = maximized_ = false; }
  bool HasWindow() const override { return window_; }
  bool PlayerCanClose() const override { return false; }
  void SetTitle(const std::string& title) override { title_ = title; }
  std::string Title() const override { return title_; }
  void SetCaption(bool withCaption) override { caption_ = withCaption; }
  bool HasCaption() const override { return caption_; }
  bool IsMinimized() const override { return minimized_; }
  bool IsMaximized() const override { return maximized_; }
  void Focus() override {}
  void ScreenSize(int* width, int* height) override {
    *width = 1024;
    *height = 768;
  }
  void Pump(std::deque<Message>*) override {}
  void SystemCommand(uint32_t command) override {
    if (!window_) return;
    switch (command) {
      case kCommandMinimize: minimized_ = true; break;
      case kCommandMaximize:
      case kCommandMaximizeCaption:
        minimized_ = false;
        maximized_ = true;
        ScreenSize(&width_, &height_);
        break;
      case kCommandRestore:
      case kCommandRestoreCaption:
        // A minimized window comes back as it was; a maximized one gets its normal size back.
        if (minimized_) {
          minimized_ = false;
        } else if (maximized_) {
          maximized_ = false;
          width_ = normalWidth_;
          height_ = normalHeight_;
        }
        break;
      default: break;
    }
  }
  bool SetWindowMode(int width, int height, bool fullScreen, std::string*) override {
    // A window is placed centred on the screen; full screen covers it from 0, 0.
    int sw = 0, sh = 0;
    ScreenSize(&sw, &sh);
    x_ = fullScreen ? 0 : (sw - width) / 2;
    y_ = fullScreen ? 0 : (sh - height) / 2;
    width_ = fullScreen ? sw : width;
    height_ = fullScreen ? sh : height;
    if (!fullScreen) {
      normalWidth_ = width;
      normalHeight_ = height;
      maximized_ = false;
    }
    return true;
  }
  void ClientSize(int* width, int* height) override {
    *width = window_ ? width_ : 0;
    *height = window_ ? height_ : 0;
  }
  void WindowPosition(int* x, int* y) override {
    *x = x_;
    *y = y_;
  }

 private:
  bool window_ = false, minimized_ = false, maximized_ = false, caption_ = true;
  int x_ = 0, y_ = 0;
  int width_ = 0, height_ = 0;              // the client area now
  int normalWidth_ = 0, normalHeight_ = 0;  // and when neither maximized nor full screen
  std::string title_;
};

}  // namespace

// Headless, the picture lives in the platform's canvas only: snapshots are written from it.
class HeadlessVideoDriver : public VideoDriver {
 public:
  bool SetPictureSize(int, int, std::string*) override { return true; }
  void Release() override {}
  void Show(const ClientCanvas&, const ScreenRect*) override {}
  void Refresh() override {}
};

std::unique_ptr<WindowDriver> MakeHeadlessWindowDriver() { return std::make_unique<HeadlessWindowDriver>(); }
std::unique_ptr<VideoDriver> MakeHeadlessVideoDriver() { return std::make_unique<HeadlessVideoDriver>(); }

}  // namespace platform
