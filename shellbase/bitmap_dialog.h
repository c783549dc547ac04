// Dialogs that show a picture: the full-screen room backdrop, a large map view that scrolls when
// the pointer nears the screen edges, and a panel that slides to a stop and may hide itself.
#pragma once
#include <cstdint>

#include "gui/gui_dialog.h"

class GFXBitmap;

// Draws its bitmap as its background and takes the bitmap's size.
class GUIBitmapDlg : public GUIDialog {
 public:
  static constexpr uint32_t kType = 0x2;
  using GUIDialog::GUIDialog;
  static GUIDialog* Create(const GUIDescription& d) { return new GUIBitmapDlg(d); }

  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
  // A bitmap sizes the dialog from its top-left corner; null keeps the rectangle and draws nothing.
  void SetBitmap(GFXBitmap* newBitmap);

  GFXBitmap* bitmap = nullptr;  // borrowed

 protected:
  int32_t BitmapWidth() const;
  int32_t BitmapHeight() const;
};

// Style bits that switch edge scrolling on per axis.
constexpr uint32_t kGuiEdgeScrollVertical = 0x200000;
constexpr uint32_t kGuiEdgeScrollHorizontal = 0x400000;

// A view on a bitmap larger than the screen. A pointer resting within the margin of a screen
// edge sets a speed that grows with its depth into the margin; out of the margin the speed runs
// down by 1 a paint. Speeds are pixels per paint, so the scroll follows the frame rate.
class GUIBmpScrollDlg : public GUIBitmapDlg {
 public:
  static constexpr uint32_t kType = 0x4;
  // The screen coordinates the bottom and right margins are measured from.
  static constexpr int32_t kBottomEdge = 455;
  static constexpr int32_t kRightEdge = 635;
  using GUIBitmapDlg::GUIBitmapDlg;
  static GUIDialog* Create(const GUIDescription& d) { return new GUIBmpScrollDlg(d); }

  // Draws where the dialog was when the paint began, then takes one scroll step.
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
  // Pointer moves the children leave alone set the scroll speeds.
  GuiArg Dispatch(void* target, GuiMessage message, GuiArg a1, GuiArg a2) override;
  // The left edge then stays between view width - bitmap width and maxLeft, the top likewise.
  void SetScrollBounds(int32_t newMaxLeft, int32_t newMaxTop, int32_t newViewWidth, int32_t newViewHeight);

  int32_t drawnX = 0;
  int32_t drawnY = 0;
  int32_t horizontalSpeed = 0;
  int32_t verticalSpeed = 0;
  int32_t margin = 0;
  int32_t horizontalDecay = 0;  // -1, 0 or 1, added to the speed each paint
  int32_t verticalDecay = 0;
  int32_t maxLeft = 0;
  int32_t maxTop = 0;
  int32_t viewWidth = 640;
  int32_t viewHeight = 480;

 private:
  void EdgeScroll(const IntPoint& pointer);
};

// A panel that slides at its velocity until it reaches a stop: moving right until its right edge
// reaches x1, down until its top reaches y1, left until its left edge reaches x2, up until its
// bottom reaches y2. The distance follows the time since the last paint.
class GUIBmpMoveDlg : public GUIBitmapDlg {
 public:
  static constexpr uint32_t kType = 0x8;
  // Elapsed milliseconds are counted in units of 3, at most 30 units a paint.
  static constexpr uint32_t kMsPerUnit = 3;
  static constexpr uint32_t kMaxUnits = 30;
  using GUIBitmapDlg::GUIBitmapDlg;
  static GUIDialog* Create(const GUIDescription& d) { return new GUIBmpMoveDlg(d); }

  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
  void SetMoveBounds(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void SetVelocity(int32_t x, int32_t y);
  // Moves the left and top edges only.
  void SetTopLeft(int32_t x, int32_t y);

  int32_t hideOnArrival = 0;
  int32_t velocityX = 0;
  int32_t velocityY = 0;
  int32_t stopX1 = 0;
  int32_t stopY1 = 0;
  int32_t stopX2 = 640;
  int32_t stopY2 = 480;
  int32_t captionX = 0;  // where the title is drawn, from the top-left corner
  int32_t captionY = 0;
  uint32_t lastMoveTime = 0;  // 0 = not moving

 private:
  void Arrive(int32_t& velocity, int32_t other);
};

// Records sorted by ascending key, searched by halves.
struct KeyValuePair {
  KeyValuePair() = default;
  KeyValuePair(uint32_t k, int32_t v) : key(k), value(v) {}
  uint32_t key = 0;
  int32_t value = 0;
};
struct SortedKeyTable {
  const KeyValuePair* records = nullptr;
  uint32_t count = 0;
  // The value stored under the key; 0 when it is absent (a stored 0 reads the same).
  int32_t Find(uint32_t key) const;
};
