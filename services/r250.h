// The R250 shift-register generator (Kirkpatrick and Stoll), seeded through a linear congruential
// generator, with a Gaussian draw by the polar method.
#pragma once
#include <cstdint>

class R250Generator {
 public:
  explicit R250Generator(uint32_t seed);

  // Also seeds the C library generator with the same value, as the game always did.
  void Seed(uint32_t seed);
  uint32_t Next();
  // Mean 0, standard deviation 1; every second call returns the value saved by the one before.
  float Gaussian();
  // low to high - 1; high must exceed low.
  uint32_t Range(uint32_t low, uint32_t high);

  uint32_t SeedValue() const { return seed_; }

 private:
  uint32_t words_[250];
  int32_t index_ = 0;
  uint32_t seed_ = 0;
  uint32_t lcg_ = 0;
  float saved_ = 0.0f;
  int32_t hasSaved_ = 0;
};
