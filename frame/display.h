// The program's display: shell and flight resolutions, window or full screen, frame presentation.
#pragma once
#include <cstdint>

#include "gfx/screen.h"

class GFXSurface;
class GFXCDSSurface;
class GFXMemSurface;
class GFXPalette;
class ColorSpanList;


// Screen shake modes.
constexpr int32_t kShakeNone = 0;
constexpr int32_t kShakeHorizontal = 1;
constexpr int32_t kShakeVertical = 2;
constexpr int32_t kShakeBoth = 3;
constexpr uint8_t kShakeUntilStopped = 255;

constexpr int kMaxDisplayModes = 10;

struct DisplayModeList {
  int32_t width[kMaxDisplayModes] = {};
  int32_t height[kMaxDisplayModes] = {};
  int32_t count = 0;
  int32_t position = 0;
};

// Everything the display owns; one instance for the whole run (Display()).
struct DisplayState {
  DisplayValues shell;   // display mode 0
  DisplayValues flight;  // display mode 1
  int32_t kind = kDisplayNone;
  int32_t width = 640;
  int32_t height = 480;
  int32_t mode = 0;
  float scaleX = 1.0f;
  float scaleY = 1.0f;

  GFXSurface* backSurface = nullptr;
  GFXSurface* presentSurface = nullptr;
  GFXSurface* primary = nullptr;        // full screen: the visible surface
  GFXSurface* attachedBuffer = nullptr; // full screen: its back buffer
  GFXMemSurface* memSurface = nullptr;  // full screen: the back surface

  int32_t switching = 0;
  int32_t maximized = 0;
  int32_t inactive = 0;
  int32_t resetPending = 0;
  int32_t forceFullPresent = 0;
  int32_t paletteSwitch = 0;
  int32_t drawMode = 0;

  int32_t shakeMode = kShakeNone;
  uint8_t shakeFramesLeft = 0;
  uint8_t shakeOffset = 0;

  GFXPalette* pendingPalette = nullptr;
  int32_t pendingPaletteSet = 0;

  int32_t imageX = 0;
  int32_t imageY = 0;

  ColorSpanList* spanList = nullptr;
  DisplayModeList modes;
};

DisplayState& Display();
// Frees the surfaces without touching the platform and forgets the display state (tests).
void ResetDisplayForTest();

// --- display-mode list ---
// Replaces the list with the modes the platform reports, keeping at most ten.
void SetDisplayModeList(const int32_t* widths, const int32_t* heights, int count);
bool HasLowResMode();
bool FirstDisplayMode(int32_t* width, int32_t* height);
bool NextDisplayMode(int32_t* width, int32_t* height);
int32_t GetDisplayModeByIndex(int32_t index, int32_t* widthHeight);
int32_t GetDisplayModeCount();

// Width, height and kind that display mode `mode` asks for, after the low-resolution fall-back.
DisplayValues ResolveDisplayValues(int32_t mode);
// Stores a new resolution and its scale factors.
void SetCurrentResolution(int32_t width, int32_t height);
// Hands the back surface and the scale to the drawing code; called whenever either changes.
void PublishScreenScale();
// Makes this display the screen of the rooms and the drawing code.
void RegisterDisplayAsScreen();

// --- presentation helpers ---
void StartScreenShake(int32_t mode, int32_t frames);
void StopScreenShake();
// One present's step of the shake: counts frames down and returns the offset to add.
void StepScreenShake(bool paused, int32_t* dx, int32_t* dy);
// Offset that centres a width x height image in a client area; halves toward zero.
void CentreImage(int32_t clientLeft, int32_t clientTop, int32_t clientWidth, int32_t clientHeight,
                 int32_t width, int32_t height, int32_t* x, int32_t* y);
// Rows [top, bottom] of a masked present: the span list's band clipped to the screen.
// False when the band is empty.
bool MaskedPresentBand(int32_t firstRow, int32_t rowCount, int32_t screenHeight, int32_t* top, int32_t* bottom);

void SetPendingPalette(GFXPalette* palette);
void SetPendingPaletteSet(int32_t id);
int32_t GetPendingPaletteSet();
void ForceFullPresent();
void SetDisplayResetPending(int32_t flag);
int32_t IsDisplayResetPending();
int32_t IsDisplaySwitching();
void SetPaletteSwitchFlag(int32_t flag);
int32_t GetPaletteSwitchFlag();
int32_t IsAppInactive();
int32_t GetDrawMode();

// --- display start-up, switches and presentation ---
// The token surfaces use for the main window; null while there is no window.
void* MainWindowHandle();
void InitDisplay();
void SetDisplayMode(int32_t mode);
void ReleaseDisplay();
void ToggleWindowed();
void SetAppActive(int32_t active);
void ApplyWindowStyle();
void SetWindowMaximized(int32_t flag);
void RefreshScreen();
void PresentFrame();
GFXSurface* UnlockBackSurface();
void SetScreenPalette(GFXPalette* palette);
// Forgets the palette of the back and visible surfaces (its owner is about to free it).
void ResetScreenPalette();
void SetDrawMode(int32_t mode);
bool CreateScreenSpanList();
void BuildSpanMaskFromBackSurface();
void RequestBackBufferCopies(int32_t flag);
