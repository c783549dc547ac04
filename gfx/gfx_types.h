// Screen points and rectangles shared by the drawing code.
#pragma once
#include <cstdint>

#include "platform/rect.h"

struct IntPoint {
  int32_t x = 0;
  int32_t y = 0;
};


