#include "render3d/shapes/light_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "services/state_reset.h"
#include "render3d/math/camera.h"
#include "render3d/shapes/normal_table.h"

namespace {

class LightSetTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramStateForTest(); }
  // The reset forgets the active set (its lights were the test's own locals).
  void TearDown() override { ResetProgramStateForTest(); }

  static QVLight Sun(Vector3 direction, Colour3 colour = {1, 1, 1}) {
    QVLight l;
    l.type = QVLight::kDirectional;
    l.worldDirection = direction;
    l.colour = colour;
    return l;
  }
  static QVLight Lamp(Vector3 position, float range, Colour3 colour, float c0 = 1, float c1 = 0) {
    QVLight l;
    l.type = QVLight::kPoint;
    l.worldPosition = position;
    l.range = range;
    l.colour = colour;
    l.c0 = c0;
    l.c1 = c1;
    return l;
  }
  // Lights one vertex at the origin-frame position with the normal, after preparing the part.
  VertexLight At(Vector3 position, Vector3 normal) {
    VertexLight out;
    set.LightVertex(LightVertex{position, normal}, out);
    return out;
  }
  LightSet set;
};

void ExpectLight(const VertexLight& v, int32_t r, int32_t g, int32_t b) {
  EXPECT_EQ(v.red, r);
  EXPECT_EQ(v.green, g);
  EXPECT_EQ(v.blue, b);
}

TEST_F(LightSetTest, ClampColourRoundsAndCapsAtFullLight) {
  struct Case {
    float in;
    int32_t out;
  } cases[] = {{70000.0f, 65535}, {65534.4f, 65534}, {65534.6f, 65535}, {65535.0f, 65535},
               {0.4f, 0},         {12.5f, 12},       {13.5f, 14},       {13107.2f, 13107},
               // ties to even at the cap, no lower clamp, NaN and the far negative side
               {65534.5f, 65534}, {-2.5f, -2},       {-3.0e9f, INT32_MIN}, {std::nanf(""), 0}};
  for (const Case& c : cases) {
    VertexLight v;
    ClampColour(Colour3{c.in, c.in, c.in}, v);
    EXPECT_EQ(v.red, c.out) << c.in;
    EXPECT_EQ(v.blue, c.out) << c.in;
  }
}

TEST_F(LightSetTest, AVertexFacingAwayFromEveryLightGetsExactlyTheAmbientColour) {
  QVLight sun = Sun({0, 0, -1}), lamp = Lamp({0, 0, 10}, 1000, {1, 1, 1});
  set.ambient = {1000.3f, 2000.0f, 13107.2f};
  set.AddLight(&sun);
  set.AddLight(&lamp);
  set.Activate();
  set.PreparePart({0, 0, 0}, 1);
  ExpectLight(At({0, 0, 0}, {0, 0, -1}), 1000, 2000, 13107);
  // Facing the sun and the lamp above: both add.
  ExpectLight(At({0, 0, 0}, {0, 0, 1}), 65535, 65535, 65535);
}

TEST_F(LightSetTest, APointLightLightsAPartExactlyAtItsRangeAndNotBeyond) {
  QVLight lamp = Lamp({0, 0, 0}, 100, {0.5f, 0.25f, 1.0f});
  set.AddLight(&lamp);
  set.Activate();
  set.PreparePart({100, 0, 0}, 1);
  EXPECT_EQ(lamp.mode, QVLight::kWholePart);
  // 0.5 x 65535 = 32767.5 rounds to even.
  ExpectLight(At({100, 0, 0}, {-1, 0, 0}), 32768, 16384, 65535);
  set.PreparePart({101, 0, 0}, 1);
  EXPECT_EQ(lamp.mode, QVLight::kOutOfRange);
  ExpectLight(At({101, 0, 0}, {-1, 0, 0}), 0, 0, 0);
}

TEST_F(LightSetTest, APartWithinTwentyRadiiOfAPointLightIsLitPerVertex) {
  // Attenuation 1 / (0.01 d): 2 at 50, 1 at 100.
  QVLight lamp = Lamp({0, 0, 0}, 1000, {0.25f, 0.25f, 0.25f}, 0, 0.01f);
  set.AddLight(&lamp);
  set.Activate();
  set.PreparePart({100, 0, 0}, 5);  // 5 x 20 = 100, not less than the distance
  EXPECT_EQ(lamp.mode, QVLight::kPerVertex);
  ExpectLight(At({50, 0, 0}, {-1, 0, 0}), 32768, 32768, 32768);
  ExpectLight(At({100, 0, 0}, {-1, 0, 0}), 16384, 16384, 16384);
  // A vertex the light passes beside gets nothing of it.
  ExpectLight(At({100, 0, 0}, {0, 1, 0}), 0, 0, 0);
  set.PreparePart({100, 0, 0}, 4.9f);  // the whole part at the centre's attenuation
  EXPECT_EQ(lamp.mode, QVLight::kWholePart);
  ExpectLight(At({50, 0, 0}, {-1, 0, 0}), 16384, 16384, 16384);
}

Transform3 TurnedAboutZ(Vector3 translation) {
  // Object x along world y: a quarter turn about the vertical axis.
  Transform3 t;
  t.rotation = Rotation3{0, 1, -1, 0, 0, 0, 0, 0, 1};
  t.kind = kTransformVertical;
  t.translation = translation;
  return t;
}

TEST_F(LightSetTest, LightsAreCarriedIntoEachObjectsFrameOnce) {
  QVLight sun = Sun({1, 0, 0}), lamp = Lamp({100, 0, 50}, 1000, {0.5f, 0.5f, 0.5f});
  set.AddLight(&sun);
  set.Activate();
  EXPECT_EQ(set.transformValid, 0);  // no camera yet
  set.PreparePart({0, 0, 0}, 1);
  ExpectLight(At({0, 0, 0}, {0, 1, 0}), 0, 0, 0);  // world frame: the sun passes beside

  // The camera's update makes it current (its object transform not loaded yet); loading the
  // object's transform tells the active set.
  QVPerspectiveCamera camera(ViewportRect{0, 0, 639, 479}, WindowRect{-1, 0.75f, 1, -0.75f}, 1, 1, 0);
  camera.Update();
  set.SetObjectTransform();
  EXPECT_EQ(set.transformValid, 0);
  const Transform3 object = TurnedAboutZ({100, 0, 0});
  camera.SetObjectTransform(object);
  EXPECT_EQ(set.transformValid, 1);
  EXPECT_EQ(sun.transformed, 0);
  set.PreparePart({0, 0, 0}, 1);
  // The sun travels along world x, which is object -y: object +y faces it.
  EXPECT_NEAR(sun.work.y, -1.0f, 1e-6f);
  ExpectLight(At({0, 0, 0}, {0, 1, 0}), 65535, 65535, 65535);

  set.AddLight(&lamp);
  lamp.Prepare();
  set.PreparePart({0, 0, 0}, 1);
  // The lamp 50 above the object's origin (d = 50 > 20 radii): straight down onto an up normal.
  EXPECT_NEAR(lamp.objectPosition.z, 50.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(lamp.objectPosition.x) + std::fabs(lamp.objectPosition.y), 0.0f, 1e-4f);
  ExpectLight(At({0, 0, 0}, {0, 0, 1}), 32768, 32768, 32768);

  camera.Update();  // a new frame: no object transform until the next load
  set.SetObjectTransform();
  EXPECT_EQ(set.transformValid, 0);
  EXPECT_EQ(set.prepared, 0);
  set.Deactivate();
  camera.SetObjectTransform(object);  // no active set to tell
  EXPECT_EQ(set.transformValid, 0);
}

TEST_F(LightSetTest, IntensityMapsDimDirectionalLightsByTruncatedOrRoundedCells) {
  // 4 x 4 cells, row << 2 + column; the cell at row 1, column 2 is half dark.
  uint8_t cells[16];
  for (uint8_t& c : cells) c = 255;
  cells[1 * 4 + 2] = 128;
  QVLight sun = Sun({0, 0, -1});
  EXPECT_FALSE(sun.SetIntensityMap({cells, 15, 3, 2, 1.0f, 0, 0}));  // one cell short
  EXPECT_FALSE(sun.HasMap());
  ASSERT_TRUE(sun.SetIntensityMap({cells, 16, 3, 2, 1.0f, 0, 0}));
  set.AddLight(&sun);
  set.Activate();
  set.PreparePart({2.7f, 1.2f, 0}, 1);  // truncated: column 2, row 1
  ExpectLight(At({0, 0, 0}, {0, 0, 1}), 32896, 32896, 32896);  // 128/255 x 65535
  set.PreparePart({1.7f, 1.2f, 0}, 1);
  ExpectLight(At({0, 0, 0}, {0, 0, 1}), 65535, 65535, 65535);

  // The mapped vertex reads its own cell, rounded to nearest: (1.6, 0.6) is column 2, row 1.
  VertexLight mapped;
  set.LightMappedVertex(LightVertex{{1.6f, 0.6f, 0}, {0, 0, 1}}, mapped);
  ExpectLight(mapped, 32896, 32896, 32896);
  set.LightMappedVertex(LightVertex{{-2.4f, 5.0f, 0}, {0, 0, 1}}, mapped);  // wraps to column 2, row 1
  ExpectLight(mapped, 32896, 32896, 32896);
  VertexLight point;
  set.LightMappedPoint({2, 1, 0}, point);  // 128 / 256
  ExpectLight(point, 32768, 32768, 32768);
  EXPECT_EQ(sun.MapValue(1e30f, -1e30f, false), 255);  // far off the map still reads a cell
}

// Whether a part's place can change the light it gets: only stock directional lights without
// a map leave every part alike, so a batch of parts may be lit after preparing the first.
TEST_F(LightSetTest, OnlyPlainSunsLightEveryPartAlike) {
  uint8_t cells[16];
  for (int i = 0; i < 16; ++i) cells[i] = static_cast<uint8_t>(16 * i);
  QVLight sun = Sun({0.6f, 0, -0.8f}), second = Sun({0, 0, -1}, {0.2f, 0.3f, 0.4f}), mapped = Sun({0, 0, -1});
  ASSERT_TRUE(mapped.SetIntensityMap({cells, 16, 3, 2, 1.0f, 0, 0}));
  QVLight lamp = Lamp({0, 0, 50}, 1000, {0.5f, 0.5f, 0.5f});
  struct Case {
    const char* what;
    std::vector<QVLight*> lights;
    bool alike;
  };
  const Case cases[] = {{"no lights", {}, true},
                        {"one sun", {&sun}, true},
                        {"two suns", {&sun, &second}, true},
                        {"a sun with a map", {&sun, &mapped}, false},
                        {"a lamp", {&sun, &lamp}, false}};
  for (const Case& c : cases) {
    LightSet s;
    for (QVLight* l : c.lights) s.AddLight(l);
    EXPECT_FALSE(s.SameForEveryPart() && !c.lights.empty()) << c.what << ": not active, no callbacks";
    s.Activate();
    EXPECT_EQ(s.SameForEveryPart(), c.alike) << c.what;
    // Where it says alike, two parts far apart get the very same colour.
    VertexLight at[2];
    const Vector3 centres[2] = {{1.2f, 0.4f, 0}, {3.7f, 2.9f, 900}};
    for (int k = 0; k < 2; ++k) {
      s.PreparePart(centres[k], 1);
      s.LightVertex(LightVertex{{0.5f, 0.5f, 0}, {0, 0.6f, 0.8f}}, at[k]);
    }
    if (c.alike) {
      EXPECT_TRUE(at[0].red == at[1].red && at[0].green == at[1].green && at[0].blue == at[1].blue) << c.what;
    }
    s.Deactivate();
  }
  // A light with a callback of its own is not the stock sun.
  LightSet s;
  s.AddLight(&sun);
  s.Activate();
  sun.lightVertex = [](QVLight&, const LightVertex&, Colour3& c) { c.r += 0.5f; };
  EXPECT_FALSE(s.SameForEveryPart());
  s.Deactivate();
}

TEST_F(LightSetTest, PointsTakeTheLightsColourScaledByAttenuation) {
  QVLight sun = Sun({0, 0, -1}, {0.25f, 0, 0}), lamp = Lamp({0, 0, 0}, 1000, {0, 0.25f, 0}, 0, 0.01f);
  set.AddLight(&sun);
  set.AddLight(&lamp);
  set.Activate();
  set.PreparePart({100, 0, 0}, 10);
  VertexLight p;
  set.LightPoint({50, 0, 0}, p);
  ExpectLight(p, 16384, 32768, 0);
  set.LightMappedPoint({50, 0, 0}, p);
  ExpectLight(p, 16384, 32768, 0);
}

// The colour one callback per light gives, summed in the set's order: what LightVertex must match
// bit for bit, however it gets there.
VertexLight ByCallbacks(const LightSet& set, const LightVertex& v) {
  Colour3 c = set.ambient;
  for (int32_t i = 0; i < set.count; ++i) {
    QVLight& l = *set.lights[i];
    if (l.lightVertex) l.lightVertex(l, v, c);
  }
  VertexLight out;
  ClampColour(c, out);
  return out;
}

void CustomVertex(QVLight& l, const LightVertex& v, Colour3& c) { c.g += l.colour.g * 1000.0f + v.normal.x; }

TEST_F(LightSetTest, LightingVerticesMatchesOneCallbackPerLightOverRandomSets) {
  std::mt19937 random(1917);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Sums that land on the clamp's edges, beyond the int32 range, or on NaN.
  const float oddAmbient[] = {65534.5f, 65534.4f, 65534.6f, 70000.0f, -3.0e9f, -0.0f, nan, 1e30f};
  int32_t lights = 0, perVertex = 0, wholePart = 0, custom = 0;
  for (int32_t round = 0; round < 3000; ++round) {
    ResetProgramStateForTest();
    AllowAvxLightingForTest(round & 1);  // where the processor has it, the two builds take turns
    QVLight l[kMaxLights];
    LightSet s;
    s.ambient = {uniform(0, 30000), uniform(0, 30000), uniform(0, 30000)};
    if (chance(10)) s.ambient.g = oddAmbient[random() % 8];
    const int32_t count = static_cast<int32_t>(random() % (kMaxLights + 1));
    for (int32_t i = 0; i < count; ++i) {
      QVLight& light = l[i];
      light.type = chance(30) ? QVLight::kDirectional : chance(95) ? QVLight::kPoint : 7;
      light.colour = {uniform(-0.5f, 1.5f), uniform(0, 1), uniform(0, 2)};
      if (chance(2)) light.colour.b = std::numeric_limits<float>::infinity();
      light.worldDirection = {uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
      light.worldPosition = {uniform(-200, 200), uniform(-200, 200), uniform(-50, 50)};
      light.range = uniform(0, 400);
      light.c0 = chance(10) ? uniform(-2, 0) : uniform(0, 2);  // some give no positive divisor
      light.c1 = uniform(0, 0.05f);
      light.c2 = chance(10) ? -uniform(0, 0.001f) : uniform(0, 0.0005f);
      s.AddLight(&light);
    }
    s.Activate();
    s.PreparePart({uniform(-100, 100), uniform(-100, 100), uniform(-20, 20)}, uniform(0, 20));
    for (int32_t i = 0; i < count; ++i) {
      if (chance(3)) l[i].mode = 5;  // a mode no preparation gives: lit as the whole part
      if (chance(2)) l[i].lightVertex = CustomVertex;
      const bool stock = l[i].lightVertex != CustomVertex, point = l[i].type == QVLight::kPoint;
      ++lights;
      perVertex += stock && point && l[i].mode == QVLight::kPerVertex;
      wholePart += stock && point && l[i].mode != QVLight::kPerVertex && l[i].mode != QVLight::kOutOfRange;
      custom += !stock;
    }
    // One vertex at a time, then the same vertices as one batch (of any length, so every
    // remainder after the groups of four comes up).
    std::vector<LightVertex> batch(random() % 41);
    std::vector<VertexLight> want(batch.size());
    for (size_t k = 0; k < batch.size(); ++k) {
      LightVertex& v = batch[k];
      v = {{uniform(-150, 150), uniform(-150, 150), uniform(-40, 40)}, {uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)}};
      if (count > 0 && chance(5)) v.position = l[random() % count].objectPosition;  // on a light
      if (chance(2)) v.normal = {};
      if (chance(1)) v.normal.y = nan;
      if (chance(1)) v.normal = v.normal * 1e30f;
      VertexLight got;
      s.LightVertex(v, got);
      want[k] = ByCallbacks(s, v);
      ASSERT_EQ(got.red, want[k].red) << round << " " << k;
      ASSERT_EQ(got.green, want[k].green) << round << " " << k;
      ASSERT_EQ(got.blue, want[k].blue) << round << " " << k;
    }
    std::vector<VertexLight> got(batch.size());
    s.LightVertices(batch.data(), static_cast<int32_t>(batch.size()), got.data());
    for (size_t k = 0; k < batch.size(); ++k) {
      ASSERT_EQ(got[k].red, want[k].red) << round << " batch " << k;
      ASSERT_EQ(got[k].green, want[k].green) << round << " batch " << k;
      ASSERT_EQ(got[k].blue, want[k].blue) << round << " batch " << k;
    }
    s.Deactivate();
  }
  // The mix reached every kind of light.
  EXPECT_GT(perVertex, 2000);
  EXPECT_GT(wholePart, 1000);
  EXPECT_GT(custom, 100);
  EXPECT_GT(lights, 10000);
}

TEST_F(LightSetTest, AnEleventhLightIsRefusedAndRemovingMovesTheLastLightIn) {
  QVLight l[11];
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(set.AddLight(&l[i]));
  EXPECT_FALSE(set.AddLight(&l[10]));
  EXPECT_EQ(set.count, 10);
  set.prepared = 1;
  set.RemoveLight(&l[2]);
  EXPECT_EQ(set.count, 9);
  EXPECT_EQ(set.lights[2], &l[9]);
  EXPECT_EQ(set.prepared, 0);
  set.RemoveLight(&l[10]);  // not in the set
  EXPECT_EQ(set.count, 9);
}

TEST_F(LightSetTest, DeactivateClearsEveryLightAndTheActiveSet) {
  QVLight sun = Sun({0, 0, -1});
  set.AddLight(&sun);
  set.Activate();
  EXPECT_EQ(LightSet::Active(), &set);
  EXPECT_EQ(sun.active, 1);
  set.Deactivate();
  EXPECT_EQ(LightSet::Active(), nullptr);
  EXPECT_EQ(sun.active, 0);
  EXPECT_EQ(sun.lightVertex, nullptr);
  EXPECT_EQ(sun.preparePart, nullptr);
}

TEST_F(LightSetTest, LightingWithNoActiveSetIsCaughtInDebugBuildsAndGivesAmbient) {
  QVLight sun = Sun({0, 0, -1});
  set.ambient = {500, 600, 700};
  set.AddLight(&sun);
  sun.Prepare();
  VertexLight out;
  EXPECT_DEBUG_DEATH(set.LightVertex(LightVertex{{0, 0, 0}, {0, 0, 1}}, out), "no active light set");
  const LightVertex batch[5] = {};
  VertexLight colours[5];
  EXPECT_DEBUG_DEATH(set.LightVertices(batch, 5, colours), "no active light set");
#ifdef NDEBUG
  ExpectLight(out, 500, 600, 700);
  for (const VertexLight& c : colours) ExpectLight(c, 500, 600, 700);
#endif
}

TEST_F(LightSetTest, TheNormalTableIsUnitNearUniformAndKeepsItsFirstEntries) {
  EXPECT_FLOAT_EQ(GetNormal(0).x, 0.5651f);
  EXPECT_FLOAT_EQ(GetNormal(1).y, -0.7311f);
  EXPECT_FLOAT_EQ(GetNormal(2).z, 0.1546f);
  EXPECT_FLOAT_EQ(GetNormal(3).x, -0.7575f);
  EXPECT_FLOAT_EQ(GetNormal(4).y, -0.9153f);
  for (int32_t i = 0; i < kNormalTableSize; ++i) {
    EXPECT_NEAR(GetNormal(i).Length(), 1.0f, 1e-4f) << i;
    EXPECT_EQ(FindNearestNormal(GetNormal(i)), i);
  }
  // Every direction has an entry within 0.25 (about 14 degrees): sampled on a latitude grid.
  float worst = 0;
  for (int lat = -89; lat <= 89; lat += 4)
    for (int lon = 0; lon < 360; lon += 4) {
      const float a = lat * 3.14159265f / 180, b = lon * 3.14159265f / 180;
      const Vector3 v{std::cos(a) * std::cos(b), std::cos(a) * std::sin(b), std::sin(a)};
      const float d = Vector3::Distance(v, GetNormal(FindNearestNormal(v)));
      worst = d > worst ? d : worst;
    }
  EXPECT_LT(worst, 0.25f);
  const Vector3 outside = GetNormal(256);
  EXPECT_EQ(outside.x * outside.x + outside.y * outside.y + outside.z * outside.z, 0.0f);
}

TEST_F(LightSetTest, ANearestNormalTieGoesToTheLowerIndex) {
  const float pair[2][3] = {{1, 0, 0}, {-1, 0, 0}};
  const float swapped[2][3] = {{-1, 0, 0}, {1, 0, 0}};
  EXPECT_EQ(FindNearestEntry(pair, 2, {0, 1, 0}), 0);
  EXPECT_EQ(FindNearestEntry(swapped, 2, {0, 0, -1}), 0);
  EXPECT_EQ(FindNearestEntry(pair, 2, {-0.5f, 0, 0}), 1);
  // Nothing within 10.
  EXPECT_EQ(FindNearestEntry(pair, 2, {20, 0, 0}), -1);
  EXPECT_EQ(FindNearestNormal({0, 0, 12}), -1);
}

}  // namespace
