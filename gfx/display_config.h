// A self-contained way of setting up the display: a switch that moves the picture between five
// configurations. The game's own display (frame/display*.cpp) does not use it; nothing in
// the game selects a configuration.
#pragma once
#include <cstdint>

#include "gfx/gfx_types.h"

class GFXSurface;
class GFXCDSSurface;
class GFXMemSurface;
class GFXSubSurface;
class GFXDDSurface;
class GFXD3DSurface;

constexpr int32_t kConfigFullScreen = 0;      // a full-screen flip chain, optionally a back surface
constexpr int32_t kConfigWindow = 1;          // a window surface, optionally a memory back surface
constexpr int32_t kConfigBorderedWindow = 2;  // a window surface 100 pixels larger, drawn through a sub-surface
constexpr int32_t kConfigDirect3D = 3;        // a 16-bit mode and a chain of two 16-bit surfaces
constexpr int32_t kConfigNone = 4;            // no surfaces

constexpr int32_t kMaxConfigChain = 4;  // flip-chain members at most (three back buffers)

struct DisplayConfigurationState {
  int32_t current = kConfigNone;
  int32_t width = 640, height = 480, bitsPerPixel = 8;
  void* applicationWindow = nullptr;
  void* deviceWindow = nullptr;
  int32_t backBufferCount = 1;
  int32_t separateBackSurface = 0;
  IntPoint origin{};

  GFXCDSSurface* window = nullptr;
  GFXMemSurface* windowBack = nullptr;  // the separate back surface of the window
  GFXDDSurface* chain[kMaxConfigChain] = {};
  int32_t chainSize = 0;
  GFXSurface* fullScreenBack = nullptr;  // the separate back surface of full screen (offscreen or memory)
  GFXCDSSurface* bordered = nullptr;
  GFXSubSurface* borderedPicture = nullptr;
  GFXD3DSurface* d3dChain[2] = {};
  // The display mode before the 16-bit one.
  int32_t savedModeWidth = 0, savedModeHeight = 0, savedModeBits = 0;
};

DisplayConfigurationState& DisplayConfiguration();

// Records size and depth and takes the code as the current configuration; creates and deletes nothing.
void SetDisplayConfigurationState(int32_t configuration, int32_t width, int32_t height, int32_t bitsPerPixel);
// Records the windows (null device window: the application window), the back-buffer count and
// the separate-back-surface flag; returns the flip chain's size (back buffers + 1).
int32_t SetDisplayWindows(void* applicationWindow, void* deviceWindow, int32_t backBufferCount,
                          int32_t separateBackSurface);
// Records the window origin and gives it to the window surface when there is one.
void SetWindowOrigin(const IntPoint& point);
// The recorded origin becomes (0, 0); returns 0.
int32_t ClearWindowOrigin();

// Moves the picture to another configuration, handing over palette, span list and flags (and,
// with keepPicture, the picture). 1 on success; 0 with what it made released, the old
// configuration kept (a full-screen one that had to go first leaves the window, 1).
int32_t SwitchDisplayConfiguration(int32_t configuration, int32_t keepPicture);
// Rebuilds the current configuration at a new size and depth; 1, or 0 when the rebuild failed.
int32_t ResizeDisplayConfiguration(int32_t width, int32_t height, int32_t bitsPerPixel);
// Deletes every surface the configurations hold; the current configuration becomes none. The
// display mode and the full-screen object stay as they are.
void ReleaseConfigurationSurfaces();

// What the game draws into, and what is shown, in the current configuration (null in none).
GFXSurface* ConfigurationDrawSurface();
GFXSurface* ConfigurationShownSurface();

void ResetDisplayConfigurationForTest();
