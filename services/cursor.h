// The mouse cursor: ten shapes loaded from the program's cursor images, the shape in force, and
// hiding and showing it. The images come through a loader the program frame installs (the
// pictures are graphics data, read below this layer's reach); core sees only raw pixels.
#pragma once
#include <cstdint>
#include <vector>

constexpr int32_t kCursorShapeCount = 10;
constexpr int32_t kCursorText = 0;
constexpr int32_t kCursorNormal = 6;
constexpr int32_t kCursorActive = 7;
constexpr int32_t kCursorBusy = 8;

// The cursor image of each shape, by resource id (shape 0 is 137, shape 9 is 130).
constexpr int32_t kCursorResourceIds[kCursorShapeCount] = {137, 124, 125, 126, 127, 128, 138, 131, 136, 130};

// One cursor picture: 8-bit pixels (colour 0 is see-through) and the palette's red, green, blue.
struct CursorPixels {
  int32_t width = 0;
  int32_t height = 0;
  int32_t hotX = 0;
  int32_t hotY = 0;
  std::vector<uint8_t> pixels;   // width x height, rows top to bottom
  std::vector<uint8_t> palette;  // 256 x 3
};
// Fills the picture of the cursor resource; false when there is none.
using CursorImageLoader = bool (*)(int32_t resourceId, CursorPixels* out);
void SetCursorImageLoader(CursorImageLoader loader);

// A platform cursor handle; 0 is none.
using CursorHandle = int32_t;

// Loads every shape not loaded yet, then makes the busy cursor current.
void LoadCursors();
// Frees the loaded shapes (the display is going away).
void ReleaseCursors();
// Stores the index; shapes 0 to 9 also become the current cursor.
void SetCursorShape(int32_t shape);
int32_t GetCursorShape();
// A cursor is remembered and shown; none (0) hides the pointer.
void SetWindowCursor(CursorHandle cursor);
// Shows the remembered cursor again, or hides it.
void ShowMouseCursor(int32_t show);
// The cursor shown now, 0 when hidden.
CursorHandle GetCursor();
// The handle of a loaded shape, 0 when it is not loaded.
CursorHandle CursorOfShape(int32_t shape);

void ResetCursorsForTest();
