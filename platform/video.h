// Showing 8-bit frames through a 256-colour palette, windowed or full screen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/client_canvas.h"

namespace platform {

struct DisplayMode {
  int32_t width = 0, height = 0, bitsPerPixel = 8;
};

// The 8-bit modes the game may choose from (640x480 and 320x240 always among them).
std::vector<DisplayMode> ListDisplayModes();
// Sets the size of the picture and full screen (the desktop, picture scaled) or a window.
bool SetVideoMode(int32_t width, int32_t height, bool fullScreen, std::string* error);
int32_t VideoWidth();
int32_t VideoHeight();
bool IsFullScreen();

// Draws a frame (or only `rect` of it, inclusive; a row band is a full-width rect) into the
// picture at origin + its corner, clipped, through the frame's palette, and shows the picture.
void Present(const IndexedFrame& frame, int32_t originX, int32_t originY, const ScreenRect* rect = nullptr);

// Draws width x height 0xffRRGGBB pixels (stride in pixels) into the picture at x, y, clipped, and
// shows the picture (moving pictures that bring their own colours).
void PresentRgb(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t x, int32_t y);
// The picture's own pixels of the width x height area at x, y, for moving pictures to be written
// into as 0xffRRGGBB (row pitch in pixels in *stride); null when the area is not wholly inside the
// picture. ShowRgbArea shows the area once it is written.
uint32_t* RgbArea(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* stride);
void ShowRgbArea(int32_t x, int32_t y, int32_t width, int32_t height);
// Fills the whole picture with black and shows it.
void ClearPicture();

// The picture as last shown.
const ClientCanvas& ShownPicture();
// Writes the shown picture as a PNG file.
bool WriteSnapshot(const std::string& path, std::string* error);

}  // namespace platform
