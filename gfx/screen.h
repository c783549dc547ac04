// The program's screen as the drawing code and the rooms below the program frame see it. The
// display fills it at start; until then it is a screen that does nothing and has no surface.
#pragma once
#include <cstdint>

class GFXSurface;
class GFXPalette;

// Display kinds.
constexpr int32_t kDisplayFullScreen = 0;
constexpr int32_t kDisplayWindowed = 1;
constexpr int32_t kDisplayNone = 100;

// Width, height and kind of one display mode (0 the shell's, 1 the flight's).
struct DisplayValues {
  int32_t width = 640;
  int32_t height = 480;
  int32_t kind = kDisplayWindowed;
};

class ScreenServices {
 public:
  virtual ~ScreenServices() = default;
  virtual bool Exists() { return false; }
  virtual void Init() {}
  virtual DisplayValues ModeValues(int32_t mode) { return {}; }
  virtual void SetModeValues(int32_t mode, const DisplayValues& values) {}
  virtual void SetMode(int32_t mode) {}
  virtual void Release() {}
  virtual void ToggleWindowed() {}
  virtual GFXSurface* BackSurface() { return nullptr; }
  virtual GFXSurface* UnlockBackSurface() { return nullptr; }
  virtual void Present() {}
  virtual void SetPendingPalette(GFXPalette* palette) {}
  // Hands a 256-entry palette to the screen's surfaces now; the screen keeps the pointer.
  virtual void SetPalette(GFXPalette* palette) {}
  // Forgets the palette of the screen's surfaces (its owner is about to free it).
  virtual void ResetPalette() {}
  // The surfaces' drawing mode: 0 plain, 1 clipped to span lists (the flight's).
  virtual void SetDrawMode(int32_t mode) {}
  virtual int32_t DrawMode() { return 0; }
  // The palette set the next present applies (0 none).
  virtual void SetPendingPaletteSet(int32_t id) {}
  virtual int32_t PendingPaletteSet() { return 0; }
  // A display reset asked for (the window lost its surfaces) that the flight serves.
  virtual void SetResetPending(int32_t flag) {}
  virtual int32_t IsResetPending() { return 0; }
  // Whether the mode list holds the 320-wide flight mode.
  virtual bool HasLowResMode() { return false; }
  virtual void StopScreenShake() {}
};

// The screen in force; null goes back to the screen that does nothing.
ScreenServices& Screen();
void SetScreenServices(ScreenServices* screen);

// What scaled drawing needs: the back surface and its size against the 640x480 picture.
struct ScreenScale {
  const GFXSurface* backSurface = nullptr;
  int32_t width = 640;
  int32_t height = 480;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
};
const ScreenScale& GetScreenScale();
void SetScreenScale(const ScreenScale& scale);
