/*
 * Draws random numbers from a ring of 250 words that Seed fills and Next advances. Gaussian and
 * Range both draw through Next, so the order of calls shapes the sequence.
 */
#include "services/r250.h"

#include <cmath>
#include <cstdlib>

R250Generator::R250Generator(uint32_t seed) { Seed(seed); }

void R250Generator::Seed(uint32_t s) {
  seed_ = s;
  lcg_ = s;
  index_ = 0;
  std::srand(s);
  for (uint32_t& w : words_) {
    lcg_ = lcg_ * 1664525u + 1013904223u;
    w = lcg_;
  }
  for (uint32_t& w : words_) {
    lcg_ = lcg_ * 1664525u + 1013904223u;
    if (lcg_ > 0x40000000u) w |= 0x80000000u;
  }
  // Make 32 of the words linearly independent.
  for (int k = 0; k < 32; ++k) {
    // Each chosen word gets a different highest bit: for k = 1, word 10 loses bit 31 and has bit
    // 30 set.
    uint32_t& w = words_[3 + 7 * k];
    w = (w & (0xFFFFFFFFu >> k)) | (0x80000000u >> k);
  }
}

uint32_t R250Generator::Next() {
  // The partner lies 103 places ahead, wrapping at 250: index 146 pairs with 249, and 147 with 0.
  const int32_t j = index_ >= 147 ? index_ - 147 : index_ + 103;
  const uint32_t v = words_[index_] ^ words_[j];
  words_[index_] = v;
  index_ = index_ == 249 ? 0 : index_ + 1;
  return v;
}

float R250Generator::Gaussian() {
  if (hasSaved_) {
    hasSaved_ = 0;
    return saved_;
  }
  hasSaved_ = 1;
  float u1, u2, s;
  do {
    u1 = static_cast<float>(static_cast<double>(Next()) * 0x1p-32 * 2.0 - 1.0);
    u2 = static_cast<float>(static_cast<double>(Next()) * 0x1p-32 * 2.0 - 1.0);
    // Points outside the unit circle are redrawn, as is s = 0, which would break the logarithm and
    // the division below.
    s = u1 * u1 + u2 * u2;
  } while (!(s > 0.0f && s < 1.0f));
  const double f = std::sqrt(-2.0 * std::log(static_cast<double>(s)) / static_cast<double>(s));
  saved_ = static_cast<float>(u2 * f);
  return static_cast<float>(u1 * f);
}

uint32_t R250Generator::Range(uint32_t low, uint32_t high) {
  if (high <= low) return low;  // an empty range would divide by zero
  return low + Next() % (high - low);
}
