// Float to integer conversions that never overflow: C++ leaves an out-of-range conversion
// undefined, and a camera can be handed any pose.
#pragma once
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// Nearest integer, ties to even (the processor's default mode, which nothing here changes);
// beyond the int32 range the nearest end, NaN 0. Every projection rounds through it.
inline int32_t RoundToInt32(float v) {
  // Below 2^22 adding 1.5 * 2^23 leaves the rounded integer in the low mantissa bits: one add
  // instead of a library call on every projected vertex.
  if (std::fabs(v) < 4194304.0f) return std::bit_cast<int32_t>(v + 12582912.0f) - 0x4B400000;
  if (!(v == v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (v < -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::nearbyint(v));
}

// Toward zero, with the same saturation.
inline int32_t TruncateToInt32(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (v < -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}
