// The world object: its generator's first draws, the squadron lookup, the rectangle overlap,
// the frame clock and how the world lets go of its entities.
#include "world/sim_world.h"

#include <gtest/gtest.h>

#include "services/state_reset.h"

namespace {

// The number of Counted entities now alive. It lets a test see that the world deleted an entity
// without touching the dead pointer.
int g_live = 0;

class Counted : public Entity {
 public:
  Counted(int32_t code, int32_t id = 0) : Entity(code, 0, id) { ++g_live; }
  ~Counted() override { --g_live; }
};

class SimWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    // Zeroed after the reset, because the reset may delete entities left over, and their
    // destructors would take the count below 0.
    g_live = 0;
  }
  void TearDown() override { ResetProgramStateForTest(); }
  // The registry owns the entity from here on: no test deletes one, and the returned pointer is
  // good only until Shutdown or a reset.
  static Counted* Add(int32_t code, int32_t id = 0) {
    auto* e = new Counted(code, id);
    SimWorld::Get().registry.Add(e);
    return e;
  }
};

TEST_F(SimWorldTest, SeedOneTwoThreeGivesTheKnownFirstDraws) {
  SimWorld& w = SimWorld::Get();
  w.SeedRandom(1, 2, 3);
  EXPECT_NEAR(w.Random(), 0.0166473f, 5e-7);
  EXPECT_NEAR(w.Random(), 0.526184f, 5e-7);
  EXPECT_NEAR(w.Random(), 0.810120f, 5e-7);
}

TEST_F(SimWorldTest, DrawingBeforeSeedingIsCaught) {
  // Where NDEBUG is defined this macro only runs the statement and expects no death, so the check
  // bites in debug builds alone.
  EXPECT_DEBUG_DEATH(SimWorld::Get().Random(), "before it was seeded");
}

TEST_F(SimWorldTest, SquadronLookupSearchesOnlyIdsBelow191) {
  Add(EntityClass::kPilot, 190);  // another class with the same id is not a squadron
  Counted* s190 = Add(EntityClass::kSquadron, 190);
  Add(EntityClass::kSquadron, 191);
  Add(EntityClass::kSquadron, -1);
  EXPECT_EQ(LookupSquadronEntity(190), s190);
  EXPECT_EQ(LookupSquadronEntity(191), nullptr);  // listed, but never searched for
  EXPECT_EQ(LookupSquadronEntity(-1), nullptr);
  EXPECT_EQ(LookupSquadronEntity(5), nullptr);
}

TEST_F(SimWorldTest, IntersectRectsOverlapsAndTouches) {
  struct Case {
    int32_t a[4], b[4];
    int32_t result;
    int32_t out[4];
  };
  // Rectangles are left, top, right, bottom. The result takes the larger left and top and the
  // smaller right and bottom. In the last case left 30 is first cut to its right, 20, and max(20,
  // 0) to min(20, 25) leaves a line at 20. The -7s show that a miss leaves the output untouched.
  const Case cases[] = {
      {{0, 0, 10, 10}, {10, 5, 20, 20}, 1, {10, 5, 10, 10}},  // touching: a line
      {{0, 0, 10, 10}, {11, 0, 20, 10}, 0, {-7, -7, -7, -7}},
      {{2, 3, 8, 9}, {0, 0, 10, 10}, 1, {2, 3, 8, 9}},
      {{30, 0, 20, 10}, {0, 0, 25, 10}, 1, {20, 0, 20, 10}},  // a left past its right becomes the right
  };
  for (const Case& c : cases) {
    int32_t out[4] = {-7, -7, -7, -7};
    EXPECT_EQ(IntersectRects(c.a, c.b, out), c.result);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.out[i]) << i;
  }
  // The output may be null when only the answer is wanted.
  EXPECT_EQ(IntersectRects(cases[0].a, cases[0].b, nullptr), 1);
}

TEST_F(SimWorldTest, TheFrameClockTakesTheTickDifferenceUnsignedAndCarriesMidnight) {
  SimWorld& w = SimWorld::Get();
  w.date.value = 100;
  w.timeOfDay.Set(23, 59, 59, 990);
  w.lastTick = static_cast<int32_t>(0xFFFFFFF0u);
  w.MeasureFrameTime(0x00000010u);  // the counter wrapped: 32 ms passed
  EXPECT_EQ(w.lastFrameTime, 32);
  EXPECT_EQ(w.lastTick, 0x10);
  EXPECT_EQ(w.date.value, 101u);
  EXPECT_EQ(w.timeOfDay.ms, 22);  // 990 + 32, past midnight
}

TEST_F(SimWorldTest, ShutdownAndTheResetDeleteEveryEntityHeldOrNot) {
  Counted* held = Add(EntityClass::kAircraft);
  // A reference count above zero does not keep an entity alive through Shutdown.
  held->referenceCount = 3;
  Add(EntityClass::kSmokeBall);
  SimWorld::Get().Shutdown();
  EXPECT_EQ(g_live, 0);
  EXPECT_EQ(SimWorld::Get().registry.Audit(nullptr), 0);
  // The registry takes entities again after Shutdown, and the reset must delete those too, along
  // with the statistics.
  Add(EntityClass::kFire);
  SimWorld::Get().gameMode = 2;
  ResetProgramStateForTest();
  EXPECT_EQ(g_live, 0);
  EXPECT_EQ(SimWorld::Get().gameMode, 0);
  EXPECT_EQ(SimWorld::Get().registry.QueryStats().peak, 0);
}

}  // namespace
