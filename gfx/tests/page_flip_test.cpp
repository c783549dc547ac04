#include "gfx/page_flip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "gfx/gfx_bitmap.h"
#include "gfx/tests/surface_fixture.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "platform/platform.h"

namespace {

constexpr float kFiveDegrees = 0.0872665f;

// A bitmap whose quarters have colours base, base + 1, base + 2, base + 3 (reading order).
std::unique_ptr<GFXBitmap> Quartered(int32_t w, int32_t h, uint8_t base) {
  std::unique_ptr<GFXBitmap> b(GFXBitmap::Create(w, h, 8));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->Row(y)[x] = static_cast<uint8_t>(base + (x >= w / 2) + 2 * (y >= h / 2));
  return b;
}

struct Span {
  int32_t minX, maxX, minY, maxY;
};
Span Extent(const PageFlip& p) {
  Span s{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
  for (int i = 0; i < 16; ++i) {
    const RasterVertex& v = p.ScreenVertices()[i];
    s.minX = std::min(s.minX, v.x);
    s.maxX = std::max(s.maxX, v.x);
    s.minY = std::min(s.minY, v.y);
    s.maxY = std::max(s.maxY, v.y);
  }
  return s;
}

class PageFlipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"VOREL_INPUT", "VOREL_FRAMES", "VOREL_SNAPSHOT", "VOREL_TRACE"}) unsetenv(v);
    setenv("VOREL_PLATFORM", "headless", 1);
    std::string error;
    ASSERT_TRUE(platform::Init(&error)) << error;
    front = Quartered(64, 48, 20);
    back = Quartered(64, 48, 30);
    target = surface_fixture::MakeSurface(200, 160);
    page.SetFrontBitmap(front.get());
    page.SetBackBitmap(back.get());
    page.SetOrigin({60, 50});
  }
  void TearDown() override { platform::Shutdown(nullptr); }
  // One frame tick: the stepped clock moves on 20 ms.
  static void Tick() {
    platform::Message m;
    while (platform::PollMessage(&m)) {
    }
  }
  uint8_t At(int32_t x, int32_t y) const { return surface_fixture::At(target.get(), x, y); }
  void Clear() { ClearSurface(target.get(), 1); }

  std::unique_ptr<GFXBitmap> front, back;
  surface_fixture::SurfacePtr target;
  PageFlip page;
};

TEST_F(PageFlipTest, ABookPageTurnsInThirtySixStepsOfAHundredMilliseconds) {
  page.verticalHinge = 1;
  const uint32_t start = platform::TickCount();
  page.Start(100, kFiveDegrees);
  ASSERT_TRUE(page.IsTurning());
  EXPECT_EQ(page.StepCount(), 36);
  Clear();
  page.DrawOn(target.get());
  // Unturned, the page covers its bitmap's rectangle at the origin, each quarter in its place.
  const Span flat = Extent(page);
  EXPECT_EQ(flat.minX, 60);
  EXPECT_EQ(flat.maxX, 124);
  EXPECT_EQ(flat.minY, 50);
  EXPECT_EQ(flat.maxY, 98);
  EXPECT_EQ(page.TexturedBitmap(), front.get());
  EXPECT_EQ(At(70, 60), 20);
  EXPECT_EQ(At(115, 60), 21);
  EXPECT_EQ(At(70, 90), 22);
  EXPECT_EQ(At(115, 90), 23);
  EXPECT_EQ(At(59, 60), 1);
  bool sawEdgeOn = false;
  int draws = 1;
  while (page.IsTurning() && draws < 1000) {
    Tick();
    const bool halfway = page.StepsDone() == 18;
    page.DrawOn(target.get());
    ++draws;
    if (halfway && !sawEdgeOn) {
      // Edge-on at the hinge column.
      const Span edge = Extent(page);
      EXPECT_EQ(edge.minX, 60);
      EXPECT_EQ(edge.maxX, 60);
      sawEdgeOn = true;
    }
  }
  EXPECT_TRUE(sawEdgeOn);
  EXPECT_FALSE(page.IsTurning());
  EXPECT_EQ(page.Direction(), 0);
  EXPECT_EQ(page.StepsDone(), 36);
  const uint32_t took = platform::TickCount() - start;
  EXPECT_GE(took, 3600u);
  EXPECT_LE(took, 3620u);
  // At rest the back shows to the left of the hinge.
  Clear();
  page.DrawOn(target.get());
  EXPECT_EQ(At(0, 50), 30);
  EXPECT_EQ(At(59, 97), 33);
  EXPECT_EQ(At(60, 60), 1);
  // And a turn the other way brings the front back.
  page.Start(100, kFiveDegrees);
  EXPECT_FLOAT_EQ(page.Angle(), 3.14159265f);
  while (page.IsTurning()) {
    Tick();
    page.DrawOn(target.get());
  }
  EXPECT_EQ(page.Direction(), 1);
}

TEST_F(PageFlipTest, ACalendarPageTurnsAboutItsTopEdge) {
  page.Start(100, kFiveDegrees);
  Clear();
  page.DrawOn(target.get());
  const Span flat = Extent(page);
  EXPECT_EQ(flat.minX, 60);
  EXPECT_EQ(flat.maxX, 124);
  EXPECT_EQ(flat.minY, 50);  // below the hinge line
  EXPECT_EQ(flat.maxY, 98);
  EXPECT_EQ(At(70, 60), 20);
  EXPECT_EQ(At(115, 90), 23);
  while (page.IsTurning()) {
    Tick();
    const bool halfway = page.StepsDone() == 18;
    page.DrawOn(target.get());
    if (halfway) {
      const Span edge = Extent(page);
      EXPECT_EQ(edge.minY, 50);
      EXPECT_EQ(edge.maxY, 50);
    }
  }
  Clear();
  page.DrawOn(target.get());  // the back above the hinge, mirrored and upside down
  EXPECT_EQ(At(70, 45), 31);
  EXPECT_EQ(At(120, 2), 32);
  EXPECT_EQ(At(70, 50), 1);
}

TEST_F(PageFlipTest, ThreeQuartersTurnedThePageShowsItsBackTheRightWayRound) {
  // 27 steps of 5 degrees: the page stands at 135 degrees, its back towards the eye. The back
  // (30 31 over 32 33) reads as it does at rest: the right way round about a vertical hinge;
  // mirrored and upside down about a horizontal one, as a calendar leaf shows its back.
  struct Case {
    const char* name;
    int32_t verticalHinge;
    // Points inside each quarter of the turned page, worked out from the projection: the book's
    // page runs from x 60 (the hinge) out to about 16, rows about 51-97; the calendar's from
    // y 50 (the hinge) up to about 17, columns about 61-123.
    struct Probe {
      int32_t x, y;
      uint8_t colour;
    } probes[4];
  } cases[] = {
      {"book", 1, {{27, 62, 30}, {50, 62, 31}, {27, 86, 32}, {50, 86, 33}}},
      {"calendar", 0, {{75, 42, 31}, {110, 42, 30}, {75, 25, 33}, {110, 25, 32}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageFlip p;
    p.SetFrontBitmap(front.get());
    p.SetBackBitmap(back.get());
    p.SetOrigin({60, 50});
    p.verticalHinge = c.verticalHinge;
    p.Start(100, kFiveDegrees);
    for (int i = 0; i < 1000 && p.StepsDone() < 27; ++i) {
      Tick();
      p.DrawOn(target.get());
    }
    ASSERT_EQ(p.StepsDone(), 27);
    Clear();
    p.DrawOn(target.get());  // no tick: drawn at 135 degrees
    EXPECT_EQ(p.TexturedBitmap(), back.get());
    for (const auto& probe : c.probes) EXPECT_EQ(At(probe.x, probe.y), probe.colour) << probe.x << "," << probe.y;
    // The side of the hinge the page has left is empty.
    EXPECT_EQ(c.verticalHinge ? At(70, 75) : At(90, 60), 1);
    p.ReleaseTextures();
  }
}

TEST_F(PageFlipTest, StartDuringATurnAndHiddenPages) {
  page.verticalHinge = 1;
  page.Start(100, kFiveDegrees);
  for (int i = 0; i < 12; ++i) {
    Tick();
    page.DrawOn(target.get());
  }
  const int32_t steps = page.StepsDone();
  const float angle = page.Angle();
  EXPECT_GT(steps, 0);
  page.Start(10, 1.0f);
  EXPECT_EQ(page.StepsDone(), steps);
  EXPECT_EQ(page.Angle(), angle);
  EXPECT_EQ(page.StepCount(), 36);
  // Hidden, the turn goes on with the clock but nothing is drawn.
  page.hidden = 1;
  Clear();
  for (int i = 0; i < 20; ++i) {
    Tick();
    page.DrawOn(target.get());
  }
  EXPECT_GT(page.StepsDone(), steps);
  for (int32_t y = 0; y < 160; y += 7)
    for (int32_t x = 0; x < 200; x += 7) ASSERT_EQ(At(x, y), 1) << x << "," << y;
  page.ReleaseTextures();
  EXPECT_EQ(page.TexturedBitmap(), nullptr);
  // Without a front bitmap, or with no angle step, nothing starts.
  PageFlip empty;
  empty.Start(100, kFiveDegrees);
  EXPECT_FALSE(empty.IsTurning());
  PageFlip still;
  still.SetFrontBitmap(front.get());
  still.Start(100, 0.0f);
  EXPECT_FALSE(still.IsTurning());
}

TEST_F(PageFlipTest, PagesWiderThanTheViewingDistanceSwingPastTheEyeSafely) {
  std::unique_ptr<GFXBitmap> wide = Quartered(600, 40, 40);
  for (int32_t hinge : {0, 1}) {
    PageFlip p;
    p.SetFrontBitmap(wide.get());
    p.SetBackBitmap(back.get());
    p.SetOrigin({10, 60});
    p.SetDistance(100.0f);
    p.verticalHinge = hinge;
    p.Start(20, 0.3f);
    int draws = 0;
    while (p.IsTurning() && draws < 200) {
      Tick();
      p.DrawOn(target.get());
      ++draws;
      for (int i = 0; i < 16; ++i) {
        ASSERT_LE(std::abs(p.ScreenVertices()[i].x), 1 << 20);
        ASSERT_LE(std::abs(p.ScreenVertices()[i].y), 1 << 20);
      }
    }
    EXPECT_FALSE(p.IsTurning()) << hinge;
    EXPECT_EQ(p.Direction(), 0);
  }
}

}  // namespace
