/*
 * Pins the world generator to recorded draws and stream values, then checks its range, its
 * repeatability and what seeding does with a zero. The tests use their own SimWorld objects, not
 * the shared one, so no state needs resetting between them.
 */
#include <gtest/gtest.h>

#include "world/sim_world.h"

namespace {

TEST(SimWorldRandom, KnownValuesFromThreeStreams) {
  SimWorld w;
  w.s1 = 100;
  w.s2 = 200;
  w.s3 = 300;
  const float expected[5] = {0.664337158203125f, 0.61260986328125f, 0.98114013671875f, 0.4900665283203125f,
                             0.83984375f};
  // The expected draws are multiples of 1/65536, which a float holds exactly, so they are compared
  // without a tolerance.
  for (float v : expected) EXPECT_EQ(w.Random(), v);
  EXPECT_EQ(w.s1, 25633);
  EXPECT_EQ(w.s2, 6502);
  EXPECT_EQ(w.s3, 22905);
}

TEST(SimWorldRandom, SameSeedsSameSequenceInRange) {
  SimWorld a, b;
  a.SeedRandom(12345, 678, 31337);
  b.SeedRandom(12345, 678, 31337);
  for (int i = 0; i < 10000; ++i) {
    const float v = a.Random();
    ASSERT_EQ(v, b.Random());
    ASSERT_GE(v, 0.0f);
    ASSERT_LT(v, 1.0f);
  }
}

TEST(SimWorldRandom, ZeroSeedDoesNotLeaveAStreamDead) {
  // A stream at 0 stays 0 for ever; seeding never leaves one there.
  SimWorld w;
  w.SeedRandom(0, 32779, -5);
  EXPECT_EQ(w.s1, 1);
  EXPECT_EQ(w.s2, 1);
  EXPECT_EQ(w.s3, 32778);
  for (int i = 0; i < 100; ++i) {
    w.Random();
    ASSERT_NE(w.s1, 0);
    ASSERT_NE(w.s2, 0);
    ASSERT_NE(w.s3, 0);
  }
  SimWorld dead;  // assigned directly, a zero stream keeps its value
  dead.s1 = 0;
  dead.s2 = 1;
  dead.s3 = 1;
  dead.Random();
  EXPECT_EQ(dead.s1, 0);
}

}  // namespace
