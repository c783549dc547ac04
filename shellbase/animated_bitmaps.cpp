#include "shellbase/animated_bitmaps.h"

#include <cmath>

#include "gfx/gfx_bitmap.h"
#include "gui/gui_draw.h"
#include "platform/clock.h"

namespace {
// Toward zero, and kept to what a screen can use: a runaway scale or position cannot overflow.
int32_t Truncate(double v) {
  constexpr double kLimit = 32767.0;
  if (!(v > -kLimit)) return v != v ? 0 : -32767;
  if (!(v < kLimit)) return 32767;
  return static_cast<int32_t>(v);
}
}  // namespace

void GUIScalableBitmap::Draw(GFXSurface* s, const ScreenRect* origin) {
  if (bitmap == nullptr) return;
  const uint32_t now = platform::TickCount();
  if (animating != 0 && now - lastStepTime > stepInterval) {
    lastStepTime = now;
    scale += scaleStep;
    if ((scaleStep < 0 && scale <= targetScale) || (scaleStep > 0 && scale >= targetScale)) {
      scale = targetScale;
      animating = 0;
      arrivalPending = 1;
    }
  }
  const int32_t w = Truncate(double(bitmap->width) * scale), h = Truncate(double(bitmap->height) * scale);
  if (w <= 0 || h <= 0) return;
  const ScreenRect r = OffsetRect(rect, origin);
  GuiStretchBitmap(s, bitmap, r.left - w / 2, r.top - h / 2, w, h);
  // Told once, in the first paint that shows the picture after the end.
  if (arrivalPending != 0 && animating == 0 && arrivalReported == 0) {
    arrivalPending = 0;
    arrivalReported = 1;
    Call(arrivalMessage, id, 0);
  }
}

GUIMovingBitmap::GUIMovingBitmap(const GUIDescription& d)
    : GUIBitmap(d), currentX(static_cast<float>(d.rect.left)), currentY(static_cast<float>(d.rect.top)) {}

void GUIMovingBitmap::Draw(GFXSurface* s, const ScreenRect* origin) {
  if (bitmap == nullptr) return;
  // Drawn where the paint found it; the step places it for the next paint.
  const ScreenRect r = OffsetRect(rect, origin);
  GuiDrawBitmap(s, bitmap, r.left, r.top);
  const uint32_t now = platform::TickCount();
  if (moving == 0 || now - lastStepTime <= stepInterval) return;
  lastStepTime = now;
  bool arrived = false;
  if (std::fabs(currentX - float(targetX)) <= std::fabs(velocityX) &&
      std::fabs(currentY - float(targetY)) <= std::fabs(velocityY)) {
    moving = 0;
    rect.left = targetX;
    rect.top = targetY;
    // The next move starts from the target.
    currentX = float(targetX);
    currentY = float(targetY);
    arrived = true;
  } else {
    currentX += velocityX;
    currentY += velocityY;
    rect.left = Truncate(currentX);
    rect.top = Truncate(currentY);
  }
  rect.right = rect.left + bitmap->width;
  rect.bottom = rect.top + bitmap->height;
  if (arrived && arrivalReported == 0) {
    arrivalReported = 1;
    Call(arrivalMessage, id, 0);
  }
}
