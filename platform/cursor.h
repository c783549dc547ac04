// The mouse pointer: colour cursors made from RGBA images, and which one is shown.
//   SDL: SDL colour cursors; hiding turns the system pointer off.
//   Headless: the shown cursor is recorded.
// VOREL_TRACE=cursor prints each change, on either back end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct CursorImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t hotX = 0;  // the pixel that points
  int32_t hotY = 0;
  std::vector<uint8_t> rgba;  // width x height pixels of red, green, blue, alpha
  std::string name;           // for traces
};

// A cursor made by CreateCursor; 0 is none.
using CursorId = int32_t;

// 0 when the image is unusable (size and pixels disagree) or the back end cannot make it.
CursorId CreateCursor(const CursorImage& image);
void DestroyCursor(CursorId cursor);
// Shows the cursor as the pointer over the window; 0 (or an unknown cursor) hides the pointer.
void ShowCursor(CursorId cursor);
// The cursor shown, 0 when the pointer is hidden.
CursorId ShownCursor();
// The name of the cursor shown, empty when hidden.
std::string ShownCursorName();
// Headless: the image of the cursor shown (null when hidden, and always under SDL).
const CursorImage* ShownCursorImage();

}  // namespace platform
