/*
 * Moves, sizes and hit-tests a sprite's rectangle; `drawnRect` catches up with `rect` in Update,
 * while SetSize and MoveTo change both at once.
 */
#include "gui/gfx_sprite.h"

#include "gui/gui_types.h"

GFXSprite::GFXSprite(const ScreenRect& r, const IntPoint* v, uint32_t initialFlags)
    : drawnRect(r), rect(r), flags(initialFlags) {
  if (v != nullptr) velocity = *v;
}

void GFXSprite::Update(const ScreenRect* origin, int32_t steps) {
  if (flags & kGuiFrozen) return;
  ApplyVelocity(origin, steps);
  drawnRect = rect;
}

void GFXSprite::ApplyVelocity(const ScreenRect*, int32_t steps) {
  // Only a held sprite uses the step count. For others even the 0 passed by UpdateAndDraw counts
  // as 1, so they move by one velocity step a draw.
  if (!(flags & kGuiHeld)) steps = 1;
  rect.left += steps * velocity.x;
  rect.right += steps * velocity.x;
  rect.top += steps * velocity.y;
  rect.bottom += steps * velocity.y;
}

void GFXSprite::SetSize(const IntPoint& size) {
  SavePrevious();
  rect.right = rect.left + size.x;
  rect.bottom = rect.top + size.y;
  drawnRect.right = drawnRect.left + size.x;
  drawnRect.bottom = drawnRect.top + size.y;
}

void GFXSprite::MoveTo(const IntPoint& at) {
  SavePrevious();
  const auto move = [&](ScreenRect& r) {
    // Each rectangle keeps its own size, as the two can differ between updates.
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    r = ScreenRect{at.x, at.y, at.x + w, at.y + h};
  };
  move(rect);
  move(drawnRect);
}

int32_t GFXSprite::HitTest(const ScreenRect* origin, const IntPoint* p) {
  // A null origin counts as (0, 0).
  const int32_t ox = origin ? origin->left : 0, oy = origin ? origin->top : 0;
  return ox + rect.left <= p->x && p->x <= ox + rect.right && oy + rect.top <= p->y && p->y <= oy + rect.bottom ? 1
                                                                                                              : 0;
}
