#include <cmath>

#include "render3d/shapes/render_context.h"
#include "view_fixture.h"

namespace viewtest {
namespace {

TEST_F(ViewTest, TheWindowFollowsTheFieldOfViewAndTheRectanglesBottomOverRight) {
  struct Case {
    ViewportRect rect;
    float hh;
  };
  const float hw = std::tan(kFlightFieldOfView / 2) * 5.0f;
  EXPECT_NEAR(hw, 3.0043f, 1e-4f);
  // The default rectangle, and one with a non-zero left and top: bottom / right, not the extents.
  for (const Case& c : {Case{{0, 0, 639, 479}, 2.2520f}, Case{{100, 50, 539, 429}, hw * 429.0f / 539.0f}}) {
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
  EXPECT_FLOAT_EQ(v->lightSet->ambient.r, 0.2f);
  EXPECT_EQ(v->lightSet->count, 1);
  EXPECT_EQ(v->sunLight->worldDirection.z, -1.0f);
  const WindowRect before = v->perspectiveCamera->window;
  v->SetViewport(640, 480);
  EXPECT_FLOAT_EQ(v->perspectiveCamera->window.top, before.top);
  EXPECT_FLOAT_EQ(v->orthogonalCamera->window.right, before.right);
  // The new context keeps shift 3 and flags 0x800 (a fresh one would draw whole pixels).
  EXPECT_EQ(v->renderContext->shift, kViewSubPixelShift);
  EXPECT_EQ(v->renderContext->flags, kViewPolygonFlags);
  v->SetViewport(320, 240);
  EXPECT_NEAR(v->perspectiveCamera->window.top, 3.0043f * 239.0f / 319.0f, 1e-4f);
  EXPECT_EQ(v->perspectiveCamera->viewport.right, 319);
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
  EXPECT_EQ(set.Add(b.get()), 0);
  EXPECT_EQ(set.Remove(b.get()), 0);
  a->position = {3, 4, 0};
  EXPECT_FLOAT_EQ(set.SquaredViewDistanceToPoint({0, 0, 12}), 169.0f);
  EXPECT_EQ(set.NearestViewDistanceToPoint({0, 0, 12.9f}), 13u);
  EXPECT_EQ(set.NearestViewDistanceToPoint({3e38f, 0, 0}), 0xFFFFFFFFu);
  EXPECT_EQ(set.Remove(a.get()), 1);
  EXPECT_EQ(set.Add(b.get()), 1);
  set.Remove(b.get());
}

TEST_F(ViewTest, APerspectiveFlagOfZeroDrawsThroughTheOrthogonalCamera) {
  for (int32_t perspective : {1, 0}) {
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
    GetWorldViewSet().DeleteViews();
  }
}

TEST_F(ViewTest, CollectingPutsPreparedObjectsInTheGridAndEmptiesTheQueue) {
  WorldView* v = HeldView();
  ASSERT_NE(v, nullptr);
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
  delete bullet;
}

}  // namespace
}  // namespace viewtest
