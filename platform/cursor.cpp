/*
 * Guards the pointer calls before they reach the cursor driver in force, which is looked up anew
 * on each call. Images are checked here, so the drivers receive only sizes and buffers that agree.
 */
#include "platform/cursor.h"

#include "platform/drivers.h"
#include "platform/trace.h"

namespace platform {

CursorId CreateCursor(const CursorImage& image) {
  if (image.width <= 0 || image.height <= 0 || image.width > 256 || image.height > 256) return 0;
  // A 32 x 32 image must bring exactly 4096 bytes; the SDL driver reads by width and height alone.
  if (image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) return 0;
  return ActiveDrivers().cursor->Create(image);
}

void DestroyCursor(CursorId cursor) {
  if (cursor) ActiveDrivers().cursor->Destroy(cursor);
}

// Traced here, above the back ends, so every back end reports the same changes.
void ShowCursor(CursorId cursor) {
  CursorDriver& driver = *ActiveDrivers().cursor;
  const CursorId before = driver.Shown();
  driver.Show(cursor);
  // Read back, since an unknown id ends up as 0 and is then traced as a hide.
  const CursorId after = driver.Shown();
  if (after == before || !TraceEnabled("cursor")) return;
  if (after)
    Trace("cursor show %s", driver.ShownName().c_str());
  else
    Trace("cursor hide");
}
CursorId ShownCursor() { return ActiveDrivers().cursor->Shown(); }
std::string ShownCursorName() { return ActiveDrivers().cursor->ShownName(); }
const CursorImage* ShownCursorImage() { return ActiveDrivers().cursor->ShownImage(); }

}  // namespace platform
