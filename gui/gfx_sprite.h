// A screen rectangle with its previous position, a velocity and a flag word: the base of every
// widget.
#pragma once
#include <cstdint>

#include "gfx/gfx_types.h"

class GFXSurface;

class GFXSprite {
 public:
  GFXSprite() = default;
  explicit GFXSprite(const ScreenRect& r, const IntPoint* velocity = nullptr, uint32_t flags = 0);
  virtual ~GFXSprite() = default;
  GFXSprite(const GFXSprite&) = delete;
  GFXSprite& operator=(const GFXSprite&) = delete;

  // Nothing while frozen; else the velocity step, then the drawn rectangle catches up.
  virtual void Update(const ScreenRect* origin, int32_t steps);
  virtual void ApplyVelocity(const ScreenRect* origin, int32_t steps);
  virtual void Draw(GFXSurface* surface, const ScreenRect* origin) {}
  // Both keep the top-left corner or the size and remember the rectangles as they were.
  virtual void SetSize(const IntPoint& size);
  virtual void MoveTo(const IntPoint& at);
  // Both edges count as inside.
  virtual int32_t HitTest(const ScreenRect* origin, const IntPoint* point);

  IntPoint GetSize() const { return {rect.right - rect.left, rect.bottom - rect.top}; }
  IntPoint GetPosition() const { return {rect.left, rect.top}; }
  void UpdateAndDraw(GFXSurface* surface, const ScreenRect* origin) {
    Update(origin, 0);
    Draw(surface, origin);
  }

  ScreenRect drawnRect;
  ScreenRect previousDrawnRect;
  ScreenRect rect;
  ScreenRect previousRect;
  IntPoint velocity;
  IntPoint lastPoint;
  uint32_t flags = 0;

 private:
  void SavePrevious() {
    previousRect = rect;
    previousDrawnRect = drawnRect;
  }
};
