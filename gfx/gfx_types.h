// Screen points and rectangles shared by the drawing code.
#pragma once
#include <cstdint>

struct IntPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// Inclusive on all four sides.
struct ScreenRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};
