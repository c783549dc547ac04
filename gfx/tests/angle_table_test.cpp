// Sines, cosines and the wrap of angles, and the fixed-point cosine table.
#include "gfx/angle_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(AngleFunctions, WrapKeepsTheSignAndSinCosOfZero) {
  EXPECT_NEAR(WrapTwoPi(7.0f), 0.7168147f, 1e-5);
  EXPECT_NEAR(WrapTwoPi(-7.0f), -0.7168147f, 1e-5);
  // The literal is the float nearest to two pi, so a whole turn must wrap to exactly zero.
  EXPECT_EQ(WrapTwoPi(6.2831854820251465f), 0.0f);
  EXPECT_NEAR(WrapTwoPiDouble(7.0), 0.716814518, 1e-8);
  float s = 1, c = 0;
  SinCosFloat(0.0f, &s, &c);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(c, 1.0f);
  double sd, cd;
  SinCosDouble(M_PI / 2, &sd, &cd);
  EXPECT_NEAR(sd, 1.0, 1e-12);
  EXPECT_NEAR(cd, 0.0, 1e-12);
}

TEST(AngleFunctions, FixedCosineTable) {
  EXPECT_EQ(CosineQuarterTable[0], 16384);
  EXPECT_EQ(CosineQuarterTable[1024], 0);
  // These four entries sit one above the rounded cosine, so rounding alone would not reproduce the
  // table.
  for (int i : {477, 656, 886, 906})
    EXPECT_EQ(CosineQuarterTable[i], std::lround(16384 * std::cos(i * M_PI / 2048)) + 1) << i;
  EXPECT_EQ(CosineQuarterTable[512], std::lround(16384 * std::cos(M_PI / 4)));
  EXPECT_EQ(FixedCos(0), 65536);
  EXPECT_EQ(FixedCos(16384), 0);
  EXPECT_EQ(FixedCos(32768), -65536);
  EXPECT_EQ(FixedSin(16384), 65536);
  // A turn is 65536 units and a table entry spans 16, with halves rounding up: 7 still reads entry
  // 0, while 8 and 15 read entry 1.
  EXPECT_EQ(FixedCos(8), 4 * CosineQuarterTable[1]);
  EXPECT_EQ(FixedCos(15), 4 * CosineQuarterTable[1]);
  EXPECT_EQ(FixedCos(7), 65536);
  EXPECT_EQ(FixedCos(65536 + 1000), FixedCos(1000));
  EXPECT_EQ(FixedCos(-1008), FixedCos(1008));
}

}  // namespace
