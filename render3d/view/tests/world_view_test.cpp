/*
 * Checks how a world view is built, resized, lit, held in a set and rendered, with the expected
 * numbers worked out beside the calls. Tests of a bare view create one straight from the fixture's
 * surface and own it; those that go through the program's set take the fixture's held view. The
 * lighting test drives the sun and daylight code first and then lights single faces. The last two
 * look at which camera a frame draws through and at what the draw queue holds after collecting.
 */
#include <algorithm>
#include <cmath>

#include "render3d/shapes/render_context.h"
#include "view_fixture.h"

namespace viewtest {
namespace {

TEST_F(ViewTest, TheWindowFollowsTheFieldOfViewAndTheRectanglesBottomOverRight) {
  // hh is the expected half-height of the projection window. With hw = 3.0043, the first rectangle
  // gives 3.0043 x 479 / 639 = 2.2520 and the second 3.0043 x 429 / 539 = 2.3912; the second one's
  // extents, 379 over 439, would give 2.5937 instead.
  struct Case {
    ViewportRect rect;
    float hh;
  };
  const float hw = std::tan(kFlightFieldOfView / 2) * 5.0f;
  EXPECT_NEAR(hw, 3.0043f, 1e-4f);
  // The default rectangle, and one with a non-zero left and top: bottom / right, not the extents.
  for (const Case& c : {Case{{0, 0, 639, 479}, 2.2520f}, Case{{100, 50, 539, 429}, hw * 429.0f / 539.0f}}) {
    // A left of 0 passes no rectangle, so the first case also checks that Create derives the
    // viewport from the surface itself.
    std::unique_ptr<WorldView> v(
        WorldView::Create(surface.get(), c.rect.left ? &c.rect : nullptr, kFlightFieldOfView, 5, 1));
    ASSERT_NE(v, nullptr);
    for (const QVCamera* camera : {static_cast<QVCamera*>(v->perspectiveCamera.get()),
                                   static_cast<QVCamera*>(v->orthogonalCamera.get())}) {
      EXPECT_NEAR(camera->window.right, hw, 1e-4f);
      EXPECT_NEAR(camera->window.left, -hw, 1e-4f);
      EXPECT_NEAR(camera->window.top, c.hh, 1e-4f);
      EXPECT_NEAR(camera->window.bottom, -c.hh, 1e-4f);
      EXPECT_EQ(camera->viewport.left, c.rect.left);
      EXPECT_EQ(camera->viewport.bottom, c.rect.bottom);
    }
  }
}

TEST_F(ViewTest, CreateAndSetViewportAgreeAndADisplayChangeKeepsTheFinePicture) {
  std::unique_ptr<WorldView> v(WorldView::Create(surface.get(), nullptr, kFlightFieldOfView, 5, 1));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->renderContext->shift, kViewSubPixelShift);
  EXPECT_EQ(v->renderContext->flags, kViewPolygonFlags);
  for (float level : {v->lightSet->ambientLevel.r, v->lightSet->ambientLevel.g, v->lightSet->ambientLevel.b})
    EXPECT_FLOAT_EQ(level, 0.2f);
  // Where each vertex's light starts, on the 65536-to-full-light scale.
  for (float start : {v->lightSet->ambient.r, v->lightSet->ambient.g, v->lightSet->ambient.b})
    EXPECT_FLOAT_EQ(start, 0.2f * 65536.0f);
  EXPECT_EQ(v->lightSet->count, 1);
  EXPECT_EQ(v->sunLight->worldDirection.z, -1.0f);
  // A copy, not a reference, since SetViewport overwrites the camera's window in place.
  const WindowRect before = v->perspectiveCamera->window;
  v->SetViewport(640, 480);
  EXPECT_FLOAT_EQ(v->perspectiveCamera->window.top, before.top);
  EXPECT_FLOAT_EQ(v->orthogonalCamera->window.right, before.right);
  // The new context keeps shift 3 and flags 0x800 (a fresh one would draw whole pixels).
  EXPECT_EQ(v->renderContext->shift, kViewSubPixelShift);
  EXPECT_EQ(v->renderContext->flags, kViewPolygonFlags);
  v->SetViewport(320, 240);
  // The window follows the last pixel's coordinates, so 320 x 240 gives 3.0043 x 239 / 319 =
  // 2.2509, slightly less than the 2.2520 of 640 x 480, although both have the same proportions.
  EXPECT_NEAR(v->perspectiveCamera->window.top, 3.0043f * 239.0f / 319.0f, 1e-4f);
  EXPECT_EQ(v->perspectiveCamera->viewport.right, 319);
}

// The view's set lit in world axes, as the ground is: a face's three light values.
VertexLight LightFace(LightSet& set, const Vector3& normal) {
  // Static because the set is handed its address, which then stays valid after this function
  // returns.
  static const Transform3 kWorld;
  set.SetObjectTransform(&kWorld);
  set.PreparePart({0, 0, 0}, 0.0f);
  VertexLight out;
  set.LightVertex(LightVertex{{0, 0, 0}, normal}, out);
  return out;
}

TEST_F(ViewTest, FacesTurnedFromTheSunKeepTheAmbientLightByDayAndByNight) {
  WorldView* v = HeldView();
  ASSERT_NE(v, nullptr);
  CreateSunAndMoon();
  Sun* sun = CurrentSun();
  ASSERT_NE(sun, nullptr);
  struct Case {
    const char* name;
    bool daylight;      // UpdateDaylight first (the sun's colour becomes the ambient light)
    float elevation;
    Vector3 normal;
  };
  // The made cases come first: they expect the colour 1 from creation, which UpdateDaylight
  // replaces in the later ones. The slanted normal (0.8, 0, 0.6) has length 1 and meets a vertical
  // light at a cosine of 0.6, hence about 53 degrees.
  const Case cases[] = {
      {"made: facing the sun", false, 0.0f, {0, 0, 1}},
      {"made: turned away", false, 0.0f, {0, 0, -1}},
      {"made: edge on", false, 0.0f, {1, 0, 0}},
      {"made: at 53 degrees", false, 0.0f, {0.8f, 0, 0.6f}},
      {"noon: turned away", true, 60.0f, {0, 0, -1}},
      {"noon: at 53 degrees", true, 60.0f, {0.8f, 0, 0.6f}},
      {"night: facing the sun", true, -30.0f, {0, 0, 1}},
      {"night: turned away", true, -30.0f, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The light the sun gives a face, worked out here from its colour and direction.
    float sunColour = 1.0f;
    Vector3 toward{0, 0, 1};
    if (c.daylight) {
      sun->elevation = c.elevation;
      sun->ComputeLight();
      UpdateDaylight(1);
      sunColour = GetAmbientLight();
      // lightDirection is the way the light travels, so its opposite points from the face to the
      // sun.
      toward = sun->lightDirection * -1.0f;
    }
    ASSERT_FLOAT_EQ(v->sunLight->colour.r, sunColour);
    const float facing = std::max(0.0f, Dot(toward, c.normal));
    // The ambient share is 13107.2. Facing the sun at colour 1 gives 13107.2 + 65535, cut to
    // 65535; at 53 degrees it gives 13107.2 + 39321 = 52428.2; turned away it stays at 13107.2.
    const float expected = std::min(65535.0f, 0.2f * 65536.0f + facing * sunColour * 65535.0f);
    v->lightSet->Activate();
    const VertexLight lit = LightFace(*v->lightSet, c.normal);
    v->lightSet->Deactivate();
    // The channels are whole numbers, so a tolerance of 1 takes in the dropped fraction.
    for (int32_t channel : {lit.red, lit.green, lit.blue}) EXPECT_NEAR(channel, expected, 1.0f);
    // Never below the ambient, so the polygon entry's row for a face is never the black row 0:
    // floor(L x 15 / 65536) for the game's 16 shade levels.
    EXPECT_GE(lit.red, 13107);
    // Green weighs a half, red and blue a quarter. Pure ambient light, 13107 in all three, gives
    // 3276 + 6553 + 3276 = 13105, and 13105 x 15 / 65536 is just under 3, cut to 2.
    const int32_t level = ((lit.red >> 2) + (lit.green >> 1) + (lit.blue >> 2)) * 15 / 65536;
    EXPECT_GE(level, 2);
  }
  DeleteSunAndMoon();
}

TEST_F(ViewTest, CreateFailsWithoutASurface) {
  EXPECT_EQ(WorldView::Create(nullptr, nullptr, kFlightFieldOfView, 5, 1), nullptr);
}

TEST_F(ViewTest, TheSetHoldsOneViewAndAnswersFarWithoutOne) {
  WorldViewSet set;
  EXPECT_EQ(set.SquaredViewDistanceToPoint({1, 2, 3}), -1.0f);
  EXPECT_EQ(set.NearestViewDistanceToPoint({1, 2, 3}), 0xFFFFFFFFu);
  std::unique_ptr<WorldView> a(WorldView::Create(surface.get(), nullptr, kFlightFieldOfView, 5, 1));
  std::unique_ptr<WorldView> b(WorldView::Create(surface.get(), nullptr, kFlightFieldOfView, 5, 1));
  EXPECT_EQ(set.Add(a.get()), 1);
  EXPECT_EQ(a->slot, 0);
  // A held view blocks a second one, and removing a view that isn't held changes nothing, so a
  // stays in place.
  EXPECT_EQ(set.Add(b.get()), 0);
  EXPECT_EQ(set.Remove(b.get()), 0);
  a->position = {3, 4, 0};
  // 9 + 16 + 144 = 169. With z at 12.9 the distance is about 13.8, cut to 13, and a coordinate of
  // 3e38 overflows when squared, so that point counts as being as far as with no view.
  EXPECT_FLOAT_EQ(set.SquaredViewDistanceToPoint({0, 0, 12}), 169.0f);
  EXPECT_EQ(set.NearestViewDistanceToPoint({0, 0, 12.9f}), 13u);
  EXPECT_EQ(set.NearestViewDistanceToPoint({3e38f, 0, 0}), 0xFFFFFFFFu);
  EXPECT_EQ(set.Remove(a.get()), 1);
  EXPECT_EQ(set.Add(b.get()), 1);
  // The set holds a plain pointer, so b is taken out before its unique_ptr destroys it.
  set.Remove(b.get());
}

TEST_F(ViewTest, APerspectiveFlagOfZeroDrawsThroughTheOrthogonalCamera) {
  for (int32_t perspective : {1, 0}) {
    // Cleared so that the second round isn't judged by the cameras recorded in the first.
    A().layers.clear();
    A().cameras.clear();
    WorldView* v = HeldView(perspective);
    ASSERT_NE(v, nullptr);
    GetWorldViewSet().RenderAll(0.02f, 0);
    ASSERT_FALSE(A().cameras.empty());
    QVCamera* expected = perspective ? static_cast<QVCamera*>(v->perspectiveCamera.get()) : v->orthogonalCamera.get();
    for (QVCamera* c : A().cameras) EXPECT_EQ(c, expected);
    // The frame leaves no camera current and no light set active.
    EXPECT_EQ(CurrentCamera(), nullptr);
    EXPECT_EQ(LightSet::Active(), nullptr);
    EXPECT_EQ(RenderContext::Current(), nullptr);
    // The set takes one view at a time, so this one must go before the next round can hold
    // another.
    GetWorldViewSet().DeleteViews();
  }
}

TEST_F(ViewTest, CollectingPutsPreparedObjectsInTheGridAndEmptiesTheQueue) {
  WorldView* v = HeldView();
  ASSERT_NE(v, nullptr);
  // No Render runs in this test, so the camera is brought up to date by hand before the collecting
  // pass uses it.
  v->perspectiveCamera->Update();
  auto* bullet = new TDProjectileObject(1, 1, 15);
  bullet->LoadShapes(0);
  bullet->SetFlags(kObjNoCulling);
  bullet->SetPosition({0, 500, 0});
  bullet->QueueForDraw();
  EXPECT_EQ(TDBaseObject::DrawQueueLength(), 1);
  v->CollectDisplayObjects();
  EXPECT_EQ(TDBaseObject::DrawQueueLength(), 0);
  EXPECT_NEAR(bullet->cameraPos.y, 500.0f, 1e-3f);
  // Emptying the queue doesn't destroy its objects; the test still owns the bullet.
  delete bullet;
}

}  // namespace
}  // namespace viewtest
