// Display state, the mode list and the shell/flight display values.
#include "frame/display.h"
#include "services/state_reset.h"
#include "gfx/color_span_list.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_surface.h"

namespace {
DisplayState g_display;
}

DisplayState& Display() { return g_display; }
// The present, back and memory pointers may name the same surface, so they are compared before any
// delete and each surface is freed once. Publishing afterwards replaces the drawing code's pointer
// with null.
void ResetDisplayForTest() {
  DisplayState& d = g_display;
  if (d.presentSurface != d.backSurface && d.presentSurface != d.memSurface) delete d.presentSurface;
  if (d.backSurface != d.memSurface) delete d.backSurface;
  delete d.memSurface;
  delete d.primary;
  delete d.attachedBuffer;
  delete d.spanList;
  d = DisplayState{};
  PublishScreenScale();
}

void PublishScreenScale() {
  const DisplayState& d = g_display;
  SetScreenScale(ScreenScale{d.backSurface, d.width, d.height, d.scaleX, d.scaleY});
}

namespace {
// The display as the rooms and the drawing code below the program frame reach it.
class DisplayScreen final : public ScreenServices {
 public:
  // The kind stays kDisplayNone until the first SetDisplayMode gives it a value.
  bool Exists() override { return g_display.kind != kDisplayNone; }
  void Init() override { InitDisplay(); }
  DisplayValues ModeValues(int32_t mode) override { return mode == 1 ? g_display.flight : g_display.shell; }
  // Only stores the values; they take effect at the next SetMode. Any mode other than 1 means the
  // shell.
  void SetModeValues(int32_t mode, const DisplayValues& values) override {
    (mode == 1 ? g_display.flight : g_display.shell) = values;
  }
  void SetMode(int32_t mode) override { SetDisplayMode(mode); }
  void Release() override { ReleaseDisplay(); }
  // The leading :: reaches the free function of the same name; without it the method would call
  // itself.
  void ToggleWindowed() override { ::ToggleWindowed(); }
  GFXSurface* BackSurface() override { return g_display.backSurface; }
  GFXSurface* UnlockBackSurface() override { return ::UnlockBackSurface(); }
  void Present() override { PresentFrame(); }
  void SetPendingPalette(GFXPalette* palette) override { ::SetPendingPalette(palette); }
  void SetPalette(GFXPalette* palette) override { SetScreenPalette(palette); }
  void ResetPalette() override { ResetScreenPalette(); }
  void SetDrawMode(int32_t mode) override { ::SetDrawMode(mode); }
  int32_t DrawMode() override { return ::GetDrawMode(); }
  void SetPendingPaletteSet(int32_t id) override { ::SetPendingPaletteSet(id); }
  int32_t PendingPaletteSet() override { return ::GetPendingPaletteSet(); }
  void SetResetPending(int32_t flag) override { SetDisplayResetPending(flag); }
  int32_t IsResetPending() override { return IsDisplayResetPending(); }
  bool HasLowResMode() override { return ::HasLowResMode(); }
  void StopScreenShake() override { ::StopScreenShake(); }
};
DisplayScreen g_screen;
}  // namespace

void RegisterDisplayAsScreen() { SetScreenServices(&g_screen); }

void SetDisplayModeList(const int32_t* widths, const int32_t* heights, int count) {
  DisplayModeList& list = g_display.modes;
  // Starting from a fresh list also rewinds the position that NextDisplayMode walks with.
  list = DisplayModeList{};
  for (int i = 0; i < count && list.count < kMaxDisplayModes; ++i) {
    list.width[list.count] = widths[i];
    list.height[list.count] = heights[i];
    ++list.count;
  }
}

bool HasLowResMode() {
  const DisplayModeList& list = g_display.modes;
  for (int i = 0; i < list.count; ++i)
    if (list.width[i] == 320 && list.height[i] == 240) return true;
  return false;
}

bool FirstDisplayMode(int32_t* width, int32_t* height) {
  g_display.modes.position = 0;
  return NextDisplayMode(width, height);
}

// At the end of the list it returns false and leaves the outputs as they were. The position is
// shared state, so two walks cannot overlap.
bool NextDisplayMode(int32_t* width, int32_t* height) {
  DisplayModeList& list = g_display.modes;
  if (list.position < 0 || list.position >= list.count) return false;
  *width = list.width[list.position];
  *height = list.height[list.position];
  ++list.position;
  return true;
}

// Needs room for two values, width then height. A bad index or a null pointer returns 0 and writes
// nothing.
int32_t GetDisplayModeByIndex(int32_t index, int32_t* widthHeight) {
  const DisplayModeList& list = g_display.modes;
  if (index < 0 || index >= list.count || widthHeight == nullptr) return 0;
  widthHeight[0] = list.width[index];
  widthHeight[1] = list.height[index];
  return 1;
}

int32_t GetDisplayModeCount() { return g_display.modes.count; }

DisplayValues ResolveDisplayValues(int32_t mode) {
  DisplayValues v = mode == 1 ? g_display.flight : g_display.shell;
  // Works on a copy, so the stored setting survives. Full screen at 320x240 becomes 640x480 when
  // the list has no such mode, while a 320-wide window is left as it is.
  if (v.kind == kDisplayFullScreen && v.width == 320 && !HasLowResMode()) {
    v.width = 640;
    v.height = 480;
  }
  return v;
}

void SetCurrentResolution(int32_t width, int32_t height) {
  g_display.width = width;
  g_display.height = height;
  // The factors are 1/640 and 1/480, so 800x600 gives 1.25 for both and 640x480 gives 1.
  g_display.scaleX = static_cast<float>(width) * 0.0015625f;
  g_display.scaleY = static_cast<float>(height) * 0.0020833334f;
  PublishScreenScale();
}

// Keeps the bare pointer until the next PresentFrame applies it, so the palette must live that
// long or be withdrawn through ResetScreenPalette.
void SetPendingPalette(GFXPalette* palette) { g_display.pendingPalette = palette; }
void SetPendingPaletteSet(int32_t id) { g_display.pendingPaletteSet = id; }
int32_t GetPendingPaletteSet() { return g_display.pendingPaletteSet; }
void ForceFullPresent() { g_display.forceFullPresent = 1; }
void SetDisplayResetPending(int32_t flag) { g_display.resetPending = flag; }
int32_t IsDisplayResetPending() { return g_display.resetPending; }
int32_t IsDisplaySwitching() { return g_display.switching; }
void SetPaletteSwitchFlag(int32_t flag) { g_display.paletteSwitch = flag; }
int32_t GetPaletteSwitchFlag() { return g_display.paletteSwitch; }
int32_t IsAppInactive() { return g_display.inactive; }
int32_t GetDrawMode() { return g_display.drawMode; }

// The count is kept in 8 bits: 1 to 254 is a number of presents, and 255 shakes until
// StopScreenShake.
void StartScreenShake(int32_t mode, int32_t frames) {
  g_display.shakeMode = mode;
  g_display.shakeFramesLeft = static_cast<uint8_t>(frames);
}

void StopScreenShake() {
  g_display.shakeMode = kShakeNone;
  g_display.shakeFramesLeft = 0;
  g_display.shakeOffset = 0;
}

// The offset alternates between 2 and 0. With 3 frames from rest, the first step gives 2, the
// second 0, and the third ends the shake and gives 0. While paused nothing is counted and no
// offset is returned, so the shake goes on afterwards where it stopped.
void StepScreenShake(bool paused, int32_t* dx, int32_t* dy) {
  *dx = 0;
  *dy = 0;
  int32_t mode = paused ? kShakeNone : g_display.shakeMode;
  if (mode != kShakeNone && g_display.shakeFramesLeft != 0) {
    // The endless value is tested first, so it is never decremented. When the count reaches 0, the
    // local mode is cleared too, which makes this very present unshaken.
    if (g_display.shakeFramesLeft != kShakeUntilStopped && --g_display.shakeFramesLeft == 0) {
      g_display.shakeMode = kShakeNone;
      mode = kShakeNone;
    }
    g_display.shakeOffset = g_display.shakeOffset == 0 ? 2 : 0;
  }
  if (mode == kShakeNone || g_display.shakeOffset != 2) return;
  if (mode == kShakeHorizontal || mode == kShakeBoth) *dx = 2;
  if (mode == kShakeVertical || mode == kShakeBoth) *dy = 2;
}

// A 640x480 image in an 800x600 client area lands at 80, 60. An image larger than the area gets a
// negative offset: 640 in 600 gives -20.
void CentreImage(int32_t clientLeft, int32_t clientTop, int32_t clientWidth, int32_t clientHeight,
                 int32_t width, int32_t height, int32_t* x, int32_t* y) {
  *x = clientLeft + (clientWidth - width) / 2;
  *y = clientTop + (clientHeight - height) / 2;
}

// The bottom row is inclusive. Row 470 with 20 rows on a 480-row screen gives 470 to 479, and row
// -5 with 10 rows gives 0 to 4. A count of 0 puts the bottom above the top, hence false; the
// outputs are written even then.
bool MaskedPresentBand(int32_t firstRow, int32_t rowCount, int32_t screenHeight, int32_t* top, int32_t* bottom) {
  int32_t t = firstRow < 0 ? 0 : firstRow;
  int32_t b = firstRow + rowCount - 1;
  if (b > screenHeight - 1) b = screenHeight - 1;
  *top = t;
  *bottom = b;
  return b >= t;
}

namespace {
// The variable exists only for its initializer, which registers the reset during static
// initialization.
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&ResetDisplayForTest);
}  // namespace
