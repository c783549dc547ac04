/*
 * Runs whole frames of a view on a memory surface and checks what the sky did through four
 * windows: the order of layers the spy reports, the frame's counters, the polygons handed to the
 * surface and the pixels left on it. The weather, the view mode and the art files are set before
 * the view is made, then Frame draws it. Objects are queued anew for a frame, since drawing
 * empties the queue. The radius formula, the pointer array and the weather streaks are called
 * directly, without a frame.
 */
#include <cmath>

#include "gfx/draw_polygon.h"
#include "gfx/draw_table.h"
#include "gfx/raster_clip.h"
#include "view_fixture.h"

namespace viewtest {
namespace {

// A dot far beyond the terrain's view distance (1,000,000 without terrain), straight ahead.
TDProjectileObject* FarDot(float depth) {
  auto* dot = new TDProjectileObject(1, 1, 15);
  dot->LoadShapes(0);
  dot->SetFlags(kObjNoCulling);
  // At zero angles the view looks along y, so this coordinate is the depth compared with the view
  // distance, also when the eye is raised in z.
  dot->SetPosition({0, depth, 0});
  return dot;
}

// Draws n unpaused frames of 0.02 seconds for the views in the program's set, so a view must have
// been added to it first.
void Frame(int n = 1) {
  for (int i = 0; i < n; ++i) GetWorldViewSet().RenderAll(0.02f, 0);
}

TEST_F(ViewTest, TheSkyDrawsBandsCelestialsCloudsFarObjectsThenTiles) {
  WriteArt(folder, "tl-cld1.bmp");
  WriteArt(folder, "hz-cld1.bmp");
  WorldView* v = HeldView();
  ASSERT_NE(v, nullptr);
  v->position = {0, 0, 1000};
  CreateSunAndMoon();
  std::unique_ptr<TDProjectileObject> dot(FarDot(2000000));
  dot->QueueForDraw();
  Frame();
  const std::vector<SkyLayer> expected = {SkyLayer::kUpperBand, SkyLayer::kCelestials, SkyLayer::kLowerBand,
                                          SkyLayer::kClouds,    SkyLayer::kHorizon,    SkyLayer::kFarObject,
                                          SkyLayer::kTiles};
  // Comparing whole vectors checks the order as well as the presence of each layer.
  EXPECT_EQ(A().layers, expected);
  EXPECT_EQ(v->sky->stats.far, 1);
  // The queue holds plain pointers, so it must be empty before the dot is deleted at the end of
  // the test.
  EXPECT_EQ(TDBaseObject::DrawQueueLength(), 0);
}

TEST_F(ViewTest, MissingSkyArtLeavesItsLayerOut) {
  WriteArt(folder, "hz-cld1.bmp", 128, 128);  // not a whole page: left out as missing
  WorldView* v = HeldView();
  ASSERT_NE(v, nullptr);
  Frame();
  // tl-cld1.bmp is never written and hz-cld1.bmp has the wrong size; both layers drop out and the
  // others keep their order.
  const std::vector<SkyLayer> expected = {SkyLayer::kUpperBand, SkyLayer::kCelestials, SkyLayer::kLowerBand,
                                          SkyLayer::kTiles};
  EXPECT_EQ(A().layers, expected);
  EXPECT_FALSE(v->sky->cloudLayer.HasBitmap());
  EXPECT_FALSE(v->sky->horizon.HasBitmap());
}

TEST_F(ViewTest, TheWeatherChoosesLayersAndPaletteSets) {
  for (const char* name : {"tl-cld0.bmp", "tl-cld1.bmp", "tl-cld3.bmp", "hz-cld0.bmp", "hz-cld3.bmp"})
    WriteArt(folder, name);
  struct Case {
    int32_t weather;
    bool clouds, celestials;
    int32_t palette;
  };
  // tl-cld0.bmp is on disk, yet weather 0 has no cloud layer: the level itself rules it out.
  // Weather 2 and 4 have no cloud picture here at all.
  for (const Case& c : {Case{0, false, true, 1}, Case{1, true, true, 1}, Case{2, false, true, 2},
                        Case{3, true, false, 3}, Case{4, false, false, 4}}) {
    SCOPED_TRACE(c.weather);
    A().weather = c.weather;
    A().layers.clear();
    WorldView* v = HeldView();
    ASSERT_NE(v, nullptr);
    Frame();
    auto has = [&](SkyLayer l) { return std::find(A().layers.begin(), A().layers.end(), l) != A().layers.end(); };
    EXPECT_EQ(v->sky->cloudLayer.HasBitmap(), c.clouds);
    EXPECT_EQ(has(SkyLayer::kCelestials), c.celestials);
    EXPECT_EQ(v->sky->stats.palette, c.palette);
    // The level is noted even when its picture is missing, as for weather 1, 2 and 4 here.
    EXPECT_EQ(v->sky->horizon.loadedLevel, c.weather);
    if (c.weather == 0) {
      EXPECT_TRUE(v->sky->horizon.HasBitmap());  // hz-cld0 serves a clear sky
    }
    // The next case needs a new view with a sky of its own, and HeldView expects Add to return 1.
    GetWorldViewSet().DeleteViews();
  }
}

TEST_F(ViewTest, WeatherFiveIsDrawnOnceThenFour) {
  A().weather = 5;
  WorldView* v = HeldView();
  ASSERT_NE(v, nullptr);
  Frame();
  EXPECT_EQ(v->sky->stats.weather, 5);
  Frame();
  EXPECT_EQ(v->sky->stats.weather, 4);
  // The sky sets level 4 through the hook, which also changes the answer the next frame reads. A
  // single entry shows that it was set once over both frames.
  EXPECT_EQ(A().weatherSets, std::vector<int32_t>{4});
}

TEST_F(ViewTest, TheMapViewDrawsNothingAndStillEmptiesTheQueue) {
  A().viewMode = kMapViewMode;
  WorldView* v = HeldView();
  ASSERT_NE(v, nullptr);
  std::unique_ptr<TDProjectileObject> dot(FarDot(2000000));
  dot->QueueForDraw();
  Frame();
  EXPECT_TRUE(A().layers.empty());
  EXPECT_EQ(TDBaseObject::DrawQueueLength(), 0);
  EXPECT_EQ(v->sky->stats.far, 0);
}

TEST_F(ViewTest, AnObjectExactlyAtTheViewDistanceIsFar) {
  WorldView* v = HeldView();
  ASSERT_NE(v, nullptr);
  // The limit itself counts as far: 1,000,000 is drawn by the sky, 999,000 is left to the tiles.
  std::unique_ptr<TDProjectileObject> at(FarDot(1000000)), nearer(FarDot(999000));
  at->QueueForDraw();
  nearer->QueueForDraw();
  Frame();
  EXPECT_EQ(v->sky->stats.far, 1);
  EXPECT_EQ(v->sky->stats.near, 1);
}

TEST_F(ViewTest, TheCloudLayerRadiusGrowsWithGlareAndStaysFinite) {
  EXPECT_EQ(CloudLayerRadius(0.0f), 3000000.0f);
  // 9 x 0.5 = 4.5 is under the least exponent of 6, so the growth is 0.5 x 6.997 x 10^6 =
  // 3,498,500 and the radius 6,498,500.
  EXPECT_FLOAT_EQ(CloudLayerRadius(0.5f), 3000000.0f + 0.5f * 6.997e6f);
  EXPECT_FLOAT_EQ(CloudLayerRadius(1.0f), 3000000.0f + 6.997e9f);
  for (float g : {2.0f, 1e30f, INFINITY}) EXPECT_EQ(CloudLayerRadius(g), kCloudLayerMaxRadius);
  EXPECT_EQ(CloudLayerRadius(NAN), 3000000.0f);
  EXPECT_EQ(CloudLayerRadius(-1.0f), 3000000.0f);
}

TEST_F(ViewTest, GrowArrayGrowsInStepsAndKeepsItsStorage) {
  GrowArray a(5);
  int x = 0;
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(a.Append(&x));
  EXPECT_EQ(a.count, 6);
  // Six items in steps of five take ceil(6 / 5) x 5 = 10 places, so the ten appended after Empty
  // fit without a new allocation and the pointer stays the same.
  EXPECT_EQ(a.capacity, 10);
  void** storage = a.items;
  a.Empty();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(a.Append(&x));
  EXPECT_EQ(a.items, storage);
  // Freeing counts as success and returns 1; 0 is kept for storage that cannot be had.
  EXPECT_EQ(a.SetCount(0), 1);
  EXPECT_EQ(a.capacity, 0);
  EXPECT_EQ(a.items, nullptr);
}

TEST_F(ViewTest, StreaksComeInBurstsFromTheCockpitInWeatherFour) {
  struct Cockpit : ViewController {
    void Update(WorldView&) override {}
    int32_t IsCockpitView() const override { return 1; }
  };
  A().weather = 4;
  WorldView* v = HeldView();
  ASSERT_NE(v, nullptr);
  v->controller = std::make_unique<Cockpit>();
  SkyManager& sky = *v->sky;
  // With no random numbers set, each draw is 0.5. The first call finds the timer at 0 and starts a
  // burst of 30 seconds; two steps of 15 then bring it to its middle and its end, where a pause of
  // 90 begins.
  sky.DrawWeatherStreaks(v, 0.5f);
  EXPECT_EQ(sky.streakFlag, 1);
  EXPECT_FLOAT_EQ(sky.streakTimer, 30.0f);
  const size_t before = A().nextRandom;
  sky.DrawWeatherStreaks(v, 15.0f);  // the burst's middle: 35 streaks of three numbers each
  EXPECT_EQ(A().nextRandom - before, 35u * 3u);
  sky.DrawWeatherStreaks(v, 15.0f);
  EXPECT_EQ(sky.streakFlag, 0);
  EXPECT_FLOAT_EQ(sky.streakTimer, 90.0f);
}

}  // namespace
}  // namespace viewtest

namespace viewtest {
namespace {

// Counts over the full width, from row y0 up to but not including y1.
int32_t CountColour(GFXMemSurface* surface, uint8_t colour, int32_t y0, int32_t y1) {
  const GFXBitmap* b = GFXMemSurface::GetBitmap(surface);
  int32_t n = 0;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = 0; x < b->width; ++x) n += b->Row(y)[x] == colour;
  return n;
}

TEST_F(ViewTest, TheHorizonRingStandsOnTheHorizonAllRound) {
  WriteArt(folder, "hz-cld1.bmp");
  WorldView* v = HeldView();
  ASSERT_NE(v, nullptr);
  v->position = {0, 0, 1000};
  for (float heading : {0.0f, 1.0f, 2.5f, 4.0f}) {
    SCOPED_TRACE(heading);
    v->angles = {0, 0, heading};
    Frame();
    // The band spans about 128 rows above the horizon (row 240) and a little below it.
    EXPECT_GT(CountColour(surface.get(), 60, 130, 240), 640 * 20);
    EXPECT_EQ(CountColour(surface.get(), 60, 0, 90), 0);
  }
}

}  // namespace
}  // namespace viewtest

namespace viewtest {
namespace {

// What the sky hands to the surface's polygon entry: positions and shift, drawn as usual.
struct Handed {
  // Copies, because the record holds only pointers to vertices in the caller's storage.
  std::vector<RasterVertex> v;
  int32_t shift;
};
// The draw table takes a plain function, which can carry no state, so the list is reached through
// a static.
std::vector<Handed>& HandedPolygons() {
  static std::vector<Handed> h;
  return h;
}
void RecordPolygon(GFXSurface* s, RasterPolygon* p) {
  Handed h{{}, p->subPixelShift};
  for (int32_t i = 0; i < p->count; ++i) h.v.push_back(*p->positions[i]);
  HandedPolygons().push_back(h);
  DrawPolygon(s, p);
}

// The horizon ring, the bands and the cloud layer hand over only what can reach the screen, from
// any heading or pitch (looking up, the ring lies below the screen; looking down, the upper band
// above it); the layers are still reported as drawn, and the ring still stands on the horizon.
TEST_F(ViewTest, TheSkyHandsOverNothingWhollyOffTheScreen) {
  WriteArt(folder, "tl-cld1.bmp");
  WriteArt(folder, "hz-cld1.bmp");
  WorldView* v = HeldView();
  ASSERT_NE(v, nullptr);
  v->position = {0, 0, 1000};
  // Only the polygon entry is replaced; the other entries stay the surface's own. The table is a
  // local, so the previous one must be put back before the test returns. The checks in between are
  // EXPECTs for that reason: an ASSERT would leave early.
  DrawTable table = *surface->GetDrawTable();
  table.polygon = &RecordPolygon;
  const DrawTable* previous = GFXMemSurface::SetDrawTable(&table);
  const ScreenRect screen{0, 0, 639, 479};
  using L = SkyLayer;
  const std::vector<SkyLayer> all = {L::kUpperBand, L::kCelestials, L::kLowerBand, L::kClouds, L::kHorizon, L::kTiles};
  struct Pose {
    Vector3 angles;
    bool ringShows;
    // A band or the cloud layer clipped away by the view volume is not reported; the ring is,
    // when some of it lies ahead, on the screen or not.
    std::vector<SkyLayer> layers;
  } poses[] = {{{0, 0, 0}, true, all},
               {{0, 0, 2.5f}, true, all},
               {{-0.15f, 0, 4.0f}, true, all},
               {{1.3f, 0, 1.0f}, false, {L::kUpperBand, L::kCelestials, L::kClouds, L::kHorizon, L::kTiles}},
               {{-1.3f, 0, 0.5f}, false, {L::kCelestials, L::kLowerBand, L::kHorizon, L::kTiles}}};
  for (const Pose& pose : poses) {
    SCOPED_TRACE(pose.angles.x);
    SCOPED_TRACE(pose.angles.z);
    v->angles = pose.angles;
    HandedPolygons().clear();
    A().layers.clear();
    Frame();
    // Without this, an empty list would pass the loop below unchecked.
    EXPECT_FALSE(HandedPolygons().empty());
    for (const Handed& h : HandedPolygons()) {
      std::vector<const RasterVertex*> p;
      for (const RasterVertex& x : h.v) p.push_back(&x);
      // The bounds are built with each polygon's own shift, since its positions are scaled by it.
      EXPECT_FALSE(PolygonBeyondBounds(PolygonRejectBoundsEitherWay(screen, h.shift), p.data(), int32_t(p.size())));
    }
    EXPECT_EQ(A().layers, pose.layers);
    if (pose.ringShows) {
      EXPECT_GT(CountColour(surface.get(), 60, 130, 240), 640 * 20);
    }
  }
  GFXMemSurface::SetDrawTable(previous);
}

}  // namespace
}  // namespace viewtest
