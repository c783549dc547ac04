// The one rectangle of the program: inclusive on all four sides, in pixels or screen units.
#pragma once
#include <cstdint>

struct ScreenRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool Empty() const { return right < left || bottom < top; }
};

// A rectangle that holds no pixel.
constexpr ScreenRect kEmptyRect{0, 0, -1, -1};
