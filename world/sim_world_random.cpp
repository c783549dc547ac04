// The world generator: three multiplicative congruential streams summed modulo 65536.
#include <cassert>

#include "world/sim_world.h"

namespace {
constexpr int32_t kM1 = 32771, kM2 = 32779, kM3 = 32783;

int32_t Reduce(int32_t v, int32_t m) {
  int32_t r = v % m;
  if (r < 0) r += m;
  return r == 0 ? 1 : r;
}
}  // namespace

float SimWorld::Random() {
  // Unseeded, the streams are all 0 and every draw would be 0.
  assert((s1 != 0 || s2 != 0 || s3 != 0) && "the world generator is drawn before it was seeded");
  s1 = s1 * 179 % kM1;
  s2 = s2 * 183 % kM2;
  s3 = s3 * 182 % kM3;
  return static_cast<float>((s1 + s2 + s3) % 65536) / 65536.0f;
}

void SimWorld::SeedRandom(int32_t a, int32_t b, int32_t c) {
  s1 = Reduce(a, kM1);
  s2 = Reduce(b, kM2);
  s3 = Reduce(c, kM3);
}
