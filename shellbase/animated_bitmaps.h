// Two pictures that animate themselves while they are painted: one grows or shrinks about a
// point, the other slides to a target. Each tells its owner once when it arrives. The owner
// starts them by setting their fields.
#pragma once
#include <cstdint>

#include "gui/gui_basic_controls.h"

// The control's top-left corner is the centre of the picture, drawn at bitmap size x scale.
class GUIScalableBitmap : public GUIBitmap {
 public:
  static constexpr uint32_t kType = 0x4000000;
  using GUIBitmap::GUIBitmap;
  static GUIControl* Create(const GUIDescription& d) { return new GUIScalableBitmap(d); }
  // Steps the scale when the interval has passed, then draws; a step of 0 never ends.
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;

  float scale = 1.0f;
  float targetScale = 0.0f;
  float scaleStep = 0.0f;  // may be negative
  uint32_t lastStepTime = 0;
  uint32_t stepInterval = 0;
  int32_t animating = 0;
  int32_t arrivalReported = 0;
  GuiMessage arrivalMessage{};  // given to the callback as (message, control id, 0)

 private:
  // The scale reached its target but the picture was too small to show yet.
  int32_t arrivalPending = 0;
};

// Drawn at its top-left corner; each step moves it by the velocity until it lies within one
// step of the target, where it lands exactly.
class GUIMovingBitmap : public GUIBitmap {
 public:
  static constexpr uint32_t kType = 0x8000000;
  GUIMovingBitmap() = default;
  // The position it moves from is where it is made.
  explicit GUIMovingBitmap(const GUIDescription& d);
  static GUIControl* Create(const GUIDescription& d) { return new GUIMovingBitmap(d); }
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;

  int32_t targetX = 0;
  int32_t targetY = 0;
  float velocityX = 0.0f;  // pixels per step
  float velocityY = 0.0f;
  float currentX = 0.0f;
  float currentY = 0.0f;
  int32_t speed = 0;  // the owner's
  uint32_t lastStepTime = 0;
  uint32_t stepInterval = 0;
  int32_t moving = 0;
  int32_t arrivalReported = 0;
  GuiMessage arrivalMessage{};
};
