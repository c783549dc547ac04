// The cursor pictures: "cursors.pba", one 8-bit bitmap with its own palette per cursor resource,
// keyed by resource id, with the hot spot (int32 x, y) as each bitmap's record.
#pragma once
#include <cstdint>

struct CursorPixels;

constexpr const char* kCursorArchiveName = "cursors.pba";

// The cursor image loader the cursor service uses (found through the resource locator).
bool LoadCursorImage(int32_t resourceId, CursorPixels* out);
