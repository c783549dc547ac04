/*
 * Keeps one platform cursor handle per shape and tracks which one the pointer shows. LoadCursors
 * asks the installed loader for each picture, converts it to RGBA and creates the cursor, so the
 * loader must be set first. Shape changes, showing and hiding all pass through SetWindowCursor.
 */
#include "services/cursor.h"

#include <string>

#include "services/state_reset.h"
#include "platform/cursor.h"

namespace {

struct CursorState {
  CursorHandle table[kCursorShapeCount] = {};
  int32_t shape = kCursorNormal;
  CursorHandle remembered = 0;
  CursorHandle shown = 0;
  CursorImageLoader loader = nullptr;
};

CursorState& State() {
  static CursorState state;
  return state;
}

void ResetState() {
  // Must come before the state is overwritten, or the handles would be lost without being
  // destroyed.
  ReleaseCursors();
  State() = CursorState{};
}
const bool g_registered = RegisterStateReset(ResetState);

// The picture as the pointer's colours; colour 0 is see-through.
platform::CursorImage ToImage(const CursorPixels& px, int32_t resourceId) {
  platform::CursorImage image;
  image.name = "resource " + std::to_string(resourceId);
  const size_t n = static_cast<size_t>(px.width) * static_cast<size_t>(px.height);
  // Inconsistent sizes give an image with only its name set.
  if (px.width <= 0 || px.height <= 0 || px.pixels.size() != n || px.palette.size() != 256 * 3) return image;
  image.width = px.width;
  image.height = px.height;
  image.hotX = px.hotX;
  image.hotY = px.hotY;
  image.rgba.resize(n * 4);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = px.pixels[i];
    for (int k = 0; k < 3; ++k) image.rgba[i * 4 + k] = px.palette[c * 3 + k];
    image.rgba[i * 4 + 3] = c ? 255 : 0;
  }
  return image;
}

}  // namespace

void SetCursorImageLoader(CursorImageLoader loader) { State().loader = loader; }

void LoadCursors() {
  CursorState& s = State();
  for (int32_t i = 0; i < kCursorShapeCount; ++i) {
    if (s.table[i] || !s.loader) continue;
    CursorPixels px;
    if (s.loader(kCursorResourceIds[i], &px)) s.table[i] = platform::CreateCursor(ToImage(px, kCursorResourceIds[i]));
  }
  // This leaves the stored shape index alone, so GetCursorShape does not report busy.
  SetWindowCursor(s.table[kCursorBusy]);
}

void ReleaseCursors() {
  CursorState& s = State();
  for (CursorHandle& c : s.table) {
    platform::DestroyCursor(c);
    c = 0;
  }
  // Otherwise ShowMouseCursor could bring back a destroyed handle.
  s.remembered = s.shown = 0;
}

void SetCursorShape(int32_t shape) {
  CursorState& s = State();
  s.shape = shape;
  // A shape in range but not loaded passes 0 and hides the pointer.
  if (shape >= 0 && shape < kCursorShapeCount) SetWindowCursor(s.table[shape]);
}

int32_t GetCursorShape() { return State().shape; }

void SetWindowCursor(CursorHandle cursor) {
  CursorState& s = State();
  // Hiding passes 0, which must not replace the cursor that ShowMouseCursor restores.
  if (cursor) s.remembered = cursor;
  s.shown = cursor;
  platform::ShowCursor(cursor);
}

void ShowMouseCursor(int32_t show) { SetWindowCursor(show ? State().remembered : 0); }

CursorHandle GetCursor() { return State().shown; }

CursorHandle CursorOfShape(int32_t shape) {
  return shape >= 0 && shape < kCursorShapeCount ? State().table[shape] : 0;
}

void ResetCursorsForTest() { ResetState(); }
