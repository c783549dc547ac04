#include "services/r250.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Reference values from tools/r250_reference.py, which works them out from the published
// algorithm on its own.
TEST(R250Generator, KnownSequenceForASeed) {
  R250Generator r(12345);
  const uint32_t first[5] = {1633704485u, 1111971487u, 1020148013u, 899851555u, 1410533021u};
  for (uint32_t v : first) EXPECT_EQ(r.Next(), v);
  R250Generator w(12345);
  for (int i = 0; i < 300; ++i) w.Next();  // past the wrap of the index
  EXPECT_EQ(w.Next(), 623629491u);
  EXPECT_EQ(w.Next(), 2360394590u);
  EXPECT_EQ(w.Next(), 2124825325u);
}

TEST(R250Generator, GaussianReturnsItsSavedSecondValue) {
  R250Generator r(1);
  EXPECT_FLOAT_EQ(r.Gaussian(), 0.9546647071838379f);
  EXPECT_FLOAT_EQ(r.Gaussian(), -0.07772056758403778f);
  EXPECT_FLOAT_EQ(r.Gaussian(), -0.8605886101722717f);
  EXPECT_FLOAT_EQ(r.Gaussian(), -0.008090767078101635f);
}

TEST(R250Generator, SameSeedSameStreamsAndReseed) {
  R250Generator a(99), b(99);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(a.Next(), b.Next());
    ASSERT_EQ(a.Gaussian(), b.Gaussian());
    ASSERT_EQ(a.Range(5, 17), b.Range(5, 17));
  }
  a.Seed(99);
  R250Generator c(99);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.Next(), c.Next());
}

TEST(R250Generator, RangeStaysInsideAndGaussianHasUnitSpread) {
  R250Generator r(7);
  const uint32_t expected[8] = {8, 12, 4, 8, 12, 10, 6, 8};
  for (uint32_t v : expected) EXPECT_EQ(r.Range(3, 13), v);
  EXPECT_EQ(r.Range(4, 4), 4u);  // an empty range gives its low end, not a division by zero
  double sum = 0, sq = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const double g = r.Gaussian();
    sum += g;
    sq += g * g;
  }
  EXPECT_NEAR(sum / n, 0.0, 0.05);
  EXPECT_NEAR(std::sqrt(sq / n), 1.0, 0.05);
}

}  // namespace
