#include "shellbase/bitmap_dialog.h"

#include <algorithm>
#include <cstdlib>

#include "gfx/gfx_bitmap.h"
#include "gui/gui_draw.h"
#include "platform/clock.h"

// Picture dialog.

int32_t GUIBitmapDlg::BitmapWidth() const { return bitmap != nullptr ? bitmap->width : 0; }
int32_t GUIBitmapDlg::BitmapHeight() const { return bitmap != nullptr ? bitmap->height : 0; }

void GUIBitmapDlg::SetBitmap(GFXBitmap* newBitmap) {
  bitmap = newBitmap;
  if (bitmap == nullptr) return;
  rect.right = rect.left + bitmap->width;
  rect.bottom = rect.top + bitmap->height;
}

void GUIBitmapDlg::Draw(GFXSurface* s, const ScreenRect* origin) {
  if (bitmap == nullptr) return;
  const ScreenRect r = OffsetRect(rect, origin);
  GuiDrawBitmap(s, bitmap, r.left, r.top);
}

// Scrolling view.

void GUIBmpScrollDlg::SetScrollBounds(int32_t newMaxLeft, int32_t newMaxTop, int32_t newViewWidth,
                                      int32_t newViewHeight) {
  maxLeft = newMaxLeft;
  maxTop = newMaxTop;
  viewWidth = newViewWidth;
  viewHeight = newViewHeight;
}

namespace {

// The wanted speed of one axis from the pointer's distance into either margin.
void EdgeAxis(int32_t pointer, int32_t farEdge, int32_t m, int32_t& speed, int32_t& decay) {
  if (pointer > farEdge - m) {
    const int32_t wanted = (farEdge - m - pointer) / 4;
    if (wanted < speed) {
      speed = wanted;
      decay = 0;
    }
  } else if (pointer < m) {
    const int32_t wanted = (m - pointer) / 4;
    if (wanted > speed) {
      speed = wanted;
      decay = 0;
    }
  } else if (speed < 0) {
    decay = 1;
  } else if (speed > 0) {
    decay = -1;
  }
}

// One paint's move of one edge, kept between the smallest and the largest position.
void ScrollAxis(int32_t& position, int32_t& speed, int32_t& decay, int32_t smallest, int32_t largest) {
  speed += decay;
  if (speed < 0) {
    if (position > smallest) position = std::max(position + speed, smallest);
  } else if (speed > 0) {
    if (position < largest) position = std::min(position + speed, largest);
  } else {
    decay = 0;
  }
}

}  // namespace

void GUIBmpScrollDlg::EdgeScroll(const IntPoint& p) {
  if (flags & kGuiEdgeScrollVertical) EdgeAxis(p.y, kBottomEdge, margin, verticalSpeed, verticalDecay);
  if (flags & kGuiEdgeScrollHorizontal) EdgeAxis(p.x, kRightEdge, margin, horizontalSpeed, horizontalDecay);
}

void GUIBmpScrollDlg::Draw(GFXSurface* s, const ScreenRect* origin) {
  const ScreenRect r = OffsetRect(rect, origin);
  drawnX = r.left;
  drawnY = r.top;
  // Without a bitmap there are no limits to scroll between.
  if (bitmap == nullptr) return;
  GuiDrawBitmap(s, bitmap, r.left, r.top);
  // Only the left and top move: the right and bottom stay where the bitmap put them.
  if (flags & kGuiEdgeScrollVertical)
    ScrollAxis(rect.top, verticalSpeed, verticalDecay, viewHeight - bitmap->height, maxTop);
  if (flags & kGuiEdgeScrollHorizontal)
    ScrollAxis(rect.left, horizontalSpeed, horizontalDecay, viewWidth - bitmap->width, maxLeft);
}

GuiArg GUIBmpScrollDlg::Dispatch(void* target, GuiMessage message, GuiArg a1, GuiArg a2) {
  if (message != GuiMessage::kPointerMove) return GUIBitmapDlg::Dispatch(target, message, a1, a2);
  const IntPoint p = *ArgPoint(a1);
  // The drag step of every dialog comes first.
  if (DragStep(p)) return 1;
  // Every child dialog sees the move; the controls until one takes it.
  const ScreenRect co = ChildOrigin(a2 != 0 ? ArgRect(a2) : nullptr);
  if (const GuiArg taken = ToChildren(message, a1, &co, true, true)) return taken;
  EdgeScroll(p);
  return Call(this, message, a1, a2);
}

// Sliding panel.

void GUIBmpMoveDlg::SetMoveBounds(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  stopX1 = x1;
  stopY1 = y1;
  stopX2 = x2;
  stopY2 = y2;
}

void GUIBmpMoveDlg::SetVelocity(int32_t x, int32_t y) {
  velocityX = x;
  velocityY = y;
}

void GUIBmpMoveDlg::SetTopLeft(int32_t x, int32_t y) {
  rect.left = x;
  rect.top = y;
}

namespace {

// One edge's slide by this paint's step; it lands on the stop once the step would reach or pass
// it, and says so. Wide sums: an owner's stop and step cannot wrap.
bool SlideToStop(int32_t& edge, int32_t step, int32_t velocity, int32_t stop) {
  const int64_t from = int64_t{stop} - step;
  const bool there = velocity < 0 ? from >= edge : from <= edge;
  edge = there ? stop : edge + step;
  return there;
}

}  // namespace

void GUIBmpMoveDlg::Arrive(int32_t& velocity, int32_t other) {
  velocity = 0;
  if (other == 0) lastMoveTime = 0;
  if (hideOnArrival != 0) {
    hideOnArrival = 0;
    flags &= ~kGuiVisible;
  }
}

void GUIBmpMoveDlg::Draw(GFXSurface* s, const ScreenRect* origin) {
  const ScreenRect r = OffsetRect(rect, origin);
  const uint32_t now = platform::TickCount();
  const uint32_t units = std::min((now - lastMoveTime) / kMsPerUnit, kMaxUnits);
  lastMoveTime = now;
  // Wide products: an owner's velocity times 30 must not wrap.
  const auto step = [units](int32_t velocity) {
    return static_cast<int32_t>(static_cast<int64_t>(velocity) * units / 4);
  };
  const int32_t stepX = step(velocityX), stepY = step(velocityY);
  const int32_t w = BitmapWidth(), h = BitmapHeight();
  if (velocityY != 0 && SlideToStop(rect.top, stepY, velocityY, velocityY < 0 ? stopY2 - h : stopY1))
    Arrive(velocityY, velocityX);
  if (velocityX != 0 && SlideToStop(rect.left, stepX, velocityX, velocityX > 0 ? stopX1 - w : stopX2))
    Arrive(velocityX, velocityY);
  GuiDrawBitmap(s, bitmap, r.left, r.top);
  if (title != nullptr && font != nullptr) GuiDrawText(s, font, r.left + captionX, r.top + captionY, title.get());
}

// Key table.

int32_t SortedKeyTable::Find(uint32_t key) const {
  if (records == nullptr) return 0;
  uint32_t low = 0, high = count;
  while (low < high) {
    const uint32_t mid = low + (high - low) / 2;
    if (records[mid].key == key) return records[mid].value;
    if (records[mid].key < key)
      low = mid + 1;
    else
      high = mid;
  }
  return 0;
}
