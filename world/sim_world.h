// The static world object of the simulation: the parts the frame and the services touch.
#pragma once
#include <cstdint>

#include "gfx/palette_manager.h"

// Bits of SimWorld::flags.
constexpr uint32_t kWorldPaused = 1u << 0;

struct SimWorld {
  // The world random generator's three streams (see Random).
  int32_t s1 = 0, s2 = 0, s3 = 0;
  // World flags; bit 0 is the pause bit.
  uint32_t flags = 0;
  // The flight's palette.
  PaletteManager paletteManager;

  // Next value of the world generator in [0, 1).
  float Random();
  // Seeds the three streams from three values of the C library generator, each taken modulo
  // its stream's prime. A stream seeded 0 would stay 0 for ever, so 0 becomes 1.
  void SeedRandom(int32_t a, int32_t b, int32_t c);

  static SimWorld& Get();
  static void ResetForTest();
};
