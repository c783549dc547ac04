// Points and rigid transforms of the 3D code.
#pragma once
#include <cstdint>

struct Vector3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// A 3x3 rotation (stored as e0..e8, applied to row vectors: x' = x e0 + y e3 + z e6), its kind
// word (0 identity, 1 vertical axis only, 3 general) and a translation.
struct Transform3 {
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int32_t kind = 0;
  Vector3 translation;
};
