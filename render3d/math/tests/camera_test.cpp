#include "render3d/math/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A square camera worked by hand: viewport 0..100, window -1..1 at projection distance 1, so
// x scale = y scale = 50 and both centres 50; near distance 1.
QVPerspectiveCamera SquareCamera(float nearDistance = 1.0f) {
  return QVPerspectiveCamera({0, 0, 100, 100}, {-1, 1, 1, -1}, nearDistance, 1.0f, 0);
}

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCurrentCamera(nullptr); }
  void TearDown() override { SetCurrentCamera(nullptr); }
};

TEST_F(CameraTest, TheWorldViewsWindowLandsOnTheViewportCorners) {
  // 640x480 at 62 degrees and projection distance 5, as the world view sets it up.
  const float hw = std::tan(31.0f * 3.14159265f / 180.0f) * 5.0f;
  const float hh = hw * 479.0f / 639.0f;
  EXPECT_NEAR(hw, 3.0043f, 1e-4f);
  EXPECT_NEAR(hh, 2.2520f, 1e-4f);
  for (int shift : {0, 2}) {
    QVPerspectiveCamera camera({0, 0, 639, 479}, {-hw, hh, hw, -hh}, 1.0f, 5.0f, 0);
    camera.Update({shift, nullptr, nullptr});
    camera.SetObjectTransform(Transform3{});
    const int k = 1 << shift;
    struct Corner {
      Vector3 point;
      int32_t x, y;
    } corners[] = {
        {{-hw, 5, hh}, 0, 0}, {{hw, 5, hh}, 639 * k, 0}, {{-hw, 5, -hh}, 0, 479 * k}, {{hw, 5, -hh}, 639 * k, 479 * k},
        // twice as far, twice the window: the same corners
        {{2 * hw, 10, -2 * hh}, 639 * k, 479 * k},
    };
    for (const Corner& c : corners) {
      ProjectedVertex single, batch;
      camera.ProjectPoint(c.point, single);
      camera.TransformProjectPoint(c.point, batch);
      EXPECT_EQ(single.x, c.x);
      EXPECT_EQ(single.y, c.y);
      EXPECT_EQ(batch.x, c.x);
      EXPECT_EQ(batch.y, c.y);
      EXPECT_EQ(batch.depth, int32_t(c.point.y));
      EXPECT_FLOAT_EQ(batch.invDepth, 1.0f / c.point.y);
    }
  }
}

TEST_F(CameraTest, UpdateClipsToTheViewportFollowsThePoseAndBecomesCurrent) {
  struct Clip {
    ViewportRect seen;
    int calls = 0;
  } clip;
  QVPerspectiveCamera camera({10, 20, 110, 120}, {-1, 1, 1, -1}, 1.0f, 1.0f, 1);
  // Standing at (100, 0, 0) turned a quarter left: the camera looks along -x, its right is +y.
  camera.context.position = {100, 0, 0};
  camera.context.angles = {0, 0, 1.5707963f};
  camera.Update({0, [](void* user, const ViewportRect& v) {
                   auto* c = static_cast<Clip*>(user);
                   c->seen = v;
                   ++c->calls;
                 },
                 &clip});
  EXPECT_EQ(clip.calls, 1);
  EXPECT_EQ(clip.seen.left, 10);
  EXPECT_EQ(clip.seen.bottom, 120);
  EXPECT_EQ(CurrentCamera(), &camera);
  EXPECT_EQ(camera.context.dirty, 0);
  EXPECT_FLOAT_EQ(camera.xScale, 50.0f);
  EXPECT_FLOAT_EQ(camera.xCentre, 60.0f);
  EXPECT_FLOAT_EQ(camera.yCentre, 70.0f);

  camera.SetObjectTransform(Transform3{});
  EXPECT_EQ(camera.objectTransformSet, 1);
  // World (90, 3, 2) is 10 ahead, 3 right and 2 up: screen (60 + 15, 70 - 10).
  ProjectedVertex v;
  camera.TransformProjectPoint({90, 3, 2}, v);
  EXPECT_EQ(v.x, 75);
  EXPECT_EQ(v.y, 60);
  EXPECT_EQ(v.depth, 10);
  EXPECT_NEAR(camera.cameraPositionInObject.x, 100.0f, 1e-4f);

  // An object placed 10 along its own y, seen by a camera that is not driven by its context.
  QVPerspectiveCamera manual = SquareCamera();
  manual.worldToCamera.translation = {0, 5, 0};  // set by hand: the world sits 5 further ahead
  manual.context.position = {1000, 1000, 1000};
  manual.Update();
  EXPECT_EQ(CurrentCamera(), &manual);
  EXPECT_EQ(manual.objectTransformSet, 0);
  Transform3 object;
  object.translation = {0, 10, 0};
  manual.SetObjectTransform(object);
  manual.TransformProjectPoint({3, 0, 0}, v);
  EXPECT_EQ(v.x, 60);  // 3 right at depth 15
  EXPECT_EQ(v.depth, 15);
  EXPECT_NEAR(manual.cameraPositionInObject.y, -15.0f, 1e-5f);
}

TEST_F(CameraTest, TheNearDistanceDecidesWhatIsProjected) {
  QVPerspectiveCamera camera = SquareCamera(2.0f);
  camera.Update();
  camera.SetObjectTransform(Transform3{});
  struct Record {
    Vector3 p;
    float pad[3];
  } in[3] = {{{0, 2.0f, 0}, {}}, {{0, 1.999f, 0}, {}}, {{1, 4, 1}, {}}};
  struct Out {
    ProjectedVertex v;
    int32_t pad;
  } out[3];
  out[1].v.x = -77;
  Vector3 cam[3];
  int32_t flags[3] = {9, 9, 9}, anyBehind = 0;
  ProjectStrides strides{sizeof(Record), sizeof(Vector3), sizeof(Out)};
  camera.TransformProjectPoints(3, &in[0].p, cam, &out[0].v, strides, flags, &anyBehind);
  EXPECT_EQ(flags[0], 0);  // exactly at the near distance: projected
  EXPECT_EQ(flags[1], kClipBehind);
  EXPECT_EQ(flags[2], 0);
  EXPECT_EQ(anyBehind, 1);
  EXPECT_EQ(out[0].v.x, 50);
  EXPECT_EQ(out[1].v.x, -77);  // not projected
  EXPECT_EQ(out[2].v.x, 62);   // 50 + 50 / 4 = 62.5, to even
  EXPECT_EQ(out[2].v.y, 38);   // 50 - 12.5 = 37.5, to even
  EXPECT_FLOAT_EQ(cam[2].x, 50.0f);  // the scales are applied, the depth is not
  EXPECT_FLOAT_EQ(cam[2].y, 4.0f);

  EXPECT_NE(camera.PointVisibility({0, 2.0f, 0}), kVisCulled);
  EXPECT_EQ(camera.PointVisibility({0, 1.999f, 0}), kVisCulled);

  // Without flags every point is projected; integer points go the same way.
  anyBehind = 0;
  camera.TransformProjectPoints(3, &in[0].p, nullptr, &out[0].v, strides, nullptr, &anyBehind);
  EXPECT_EQ(anyBehind, 0);
  EXPECT_EQ(out[1].v.x, 50);
  IntPoint3 ip[2] = {{1, 4, 1}, {-2, 4, 0}};
  ProjectedVertex iv[2];
  camera.TransformProjectIntPoints(2, ip, nullptr, iv, {}, nullptr, nullptr);
  EXPECT_EQ(iv[0].x, 62);
  EXPECT_EQ(iv[1].x, 25);
}

TEST_F(CameraTest, SphereAndPointVisibilityCodes) {
  QVPerspectiveCamera camera = SquareCamera(1.0f);
  camera.Update();
  camera.SetObjectTransform(Transform3{});
  struct Sphere {
    Vector3 c;
    float r;
    int32_t code;
  } spheres[] = {
      {{0, 10, 0}, 1, kVisInside},
      {{0, 1.5f, 0}, 1, kVisCrossesNear},  // straddles the near plane
      {{0, -5, 0}, 1, kVisCulled},         // behind
      {{0, 0.5f, 0}, 0.4f, kVisCulled},    // wholly nearer than the near plane
      {{10, 10, 0}, 0.5f, kVisCrossesSide},  // on the right edge of the 90-degree view
      {{30, 10, 0}, 1, kVisCulled},          // far outside to the right
      {{0, 10, -30}, 1, kVisCulled},         // far below
      {{1.2f, 1.2f, 0}, 0.5f, kVisCrossesNear | kVisCrossesSide},
  };
  for (const Sphere& s : spheres) {
    EXPECT_EQ(camera.SphereVisibility(s.c, s.r), s.code) << s.c.x << "," << s.c.y << "," << s.c.z << " r " << s.r;
  }
  EXPECT_EQ(camera.IntSphereVisibility({0, 10, 0}, 1), kVisInside);

  struct Point {
    Vector3 p;
    int32_t code;
  } points[] = {
      {{0, 10, 0}, kVisInside},
      {{9.9f, 10, 0}, kVisCrossesSide},   // 99.5: within 3 units of the right edge
      {{10.5f, 10, 0}, kVisCrossesSide},  // 102.5: outside, but by less than 3
      {{11.0f, 10, 0}, kVisCulled},       // 105
      {{0, 10, -9.9f}, kVisCrossesSide},
      {{0, 0.5f, 0}, kVisCulled},
  };
  for (const Point& p : points) EXPECT_EQ(camera.PointVisibility(p.p), p.code) << p.p.x << "," << p.p.z;
  EXPECT_EQ(camera.IntPointVisibility({0, 10, 0}), kVisInside);

  // The object transform moves the question into the object's frame.
  Transform3 object;
  object.translation = {0, 10, 0};
  camera.SetObjectTransform(object);
  EXPECT_EQ(camera.SphereVisibility({0, 0, 0}, 1), kVisInside);
  EXPECT_EQ(camera.SphereVisibility({0, -8.5f, 0}, 1), kVisCrossesNear);
}

TEST_F(CameraTest, FacingSizesAndTheOrthogonalCamera) {
  QVPerspectiveCamera persp = SquareCamera();
  persp.Update();
  Transform3 object;
  object.translation = {0, 10, 0};
  persp.SetObjectTransform(object);  // the camera sits at (0, -10, 0) in the object's frame
  EXPECT_EQ(persp.FaceOrientation({{0, 0, 0}, {0, -1, 0}}), kFaceTowards);
  EXPECT_EQ(persp.FaceOrientation({{0, 0, 0}, {0, 1, 0}}), kFaceAway);
  EXPECT_EQ(persp.FaceOrientation({{0, -20, 0}, {0, -1, 0}}), kFaceAway);  // the camera is behind it
  EXPECT_FLOAT_EQ(persp.ProjectedSize(2, 10), 10.0f);
  EXPECT_FLOAT_EQ(persp.ProjectedSizeInt(3, 2), 75.0f);

  QVOrthogonalCamera ortho({0, 0, 100, 100}, {-1, 1, 1, -1}, 1.0f, 2.0f, 0);
  ortho.Update();
  EXPECT_EQ(CurrentCamera(), &ortho);
  ortho.SetObjectTransform(Transform3{});
  ProjectedVertex v;
  ortho.ProjectPoint({1, 5, 1}, v);
  EXPECT_EQ(v.x, 75);
  EXPECT_EQ(v.y, 25);
  EXPECT_EQ(v.depth, 5);
  EXPECT_EQ(v.invDepth, 1.0f);
  ortho.TransformProjectPoint({-1, 7, -1}, v);
  EXPECT_EQ(v.x, 25);
  EXPECT_EQ(v.y, 75);
  EXPECT_FLOAT_EQ(ortho.ProjectedSize(2, 1000), 50.0f);
  EXPECT_EQ(ortho.SphereVisibility({0, 10, 0}, 1), 6);
  EXPECT_EQ(ortho.PointVisibility({0, -10, 0}), 6);
  // The orthogonal camera looks at the normal's depth in camera space.
  EXPECT_EQ(ortho.FaceOrientation({{0, 0, 0}, {0, 1, 0}}), kFaceAway);
  EXPECT_EQ(ortho.FaceOrientation({{0, 0, 0}, {0, -1, 0}}), kFaceTowards);

  const Vector3 d = persp.ScreenToCameraDirection(75, 25);
  EXPECT_FLOAT_EQ(d.x, 0.5f);
  EXPECT_FLOAT_EQ(d.y, 1.0f);
  EXPECT_FLOAT_EQ(d.z, 0.5f);
}

TEST_F(CameraTest, BadPosesAndPointsAreCulledWithoutUndefinedArithmetic) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  QVPerspectiveCamera camera = SquareCamera();
  camera.Update();
  camera.SetObjectTransform(Transform3{});
  for (const Vector3& p : {Vector3{nan, 10, 0}, Vector3{0, inf, 0}, Vector3{-inf, 10, 0}, Vector3{0, nan, 0}}) {
    EXPECT_EQ(camera.PointVisibility(p), kVisCulled);
    EXPECT_EQ(camera.SphereVisibility(p, 1), kVisCulled);
    ProjectedVertex v;
    camera.TransformProjectPoint(p, v);  // any answer, but a defined one
    int32_t flag = 0;
    camera.TransformProjectPoints(1, &p, nullptr, &v, {}, &flag, nullptr);
    EXPECT_EQ(flag, kClipBehind);  // a NaN or infinite depth is never projected
  }
  EXPECT_EQ(camera.SphereVisibility({0, 10, 0}, nan), kVisCulled);
  // Huge coordinates saturate on the way to integers.
  ProjectedVertex v;
  camera.TransformProjectPoint({1e30f, 1, -1e30f}, v);
  EXPECT_EQ(v.x, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(v.y, std::numeric_limits<int32_t>::max());
  camera.TransformProjectPoint({0, 3e38f, 0}, v);
  EXPECT_EQ(v.depth, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(camera.PointVisibility({1e30f, 1e20f, 0}), kVisCulled);
  // A depth of zero, with the near distance at or below zero, never divides.
  QVPerspectiveCamera flat = SquareCamera(0.0f);
  flat.Update();
  flat.SetObjectTransform(Transform3{});
  EXPECT_EQ(flat.PointVisibility({1, 0, 1}), kVisCulled);
  flat.ProjectPoint({1, 0, 1}, v);
  EXPECT_EQ(v.invDepth, 0.0f);
  EXPECT_EQ(flat.ProjectedSize(1, 0), std::numeric_limits<float>::max());
  EXPECT_EQ(flat.ProjectedSizeInt(1, 0), std::numeric_limits<float>::max());

  // A pose of NaN or infinities culls everything.
  for (const Vector3& angles : {Vector3{nan, 0, 0}, Vector3{0, 0, inf}}) {
    QVPerspectiveCamera posed({0, 0, 100, 100}, {-1, 1, 1, -1}, 1.0f, 1.0f, 1);
    posed.context.angles = angles;
    posed.Update();
    posed.SetObjectTransform(Transform3{});
    EXPECT_EQ(posed.PointVisibility({0, 10, 0}), kVisCulled);
    EXPECT_EQ(posed.SphereVisibility({0, 10, 0}, 1), kVisCulled);
  }
  // A degenerate window gives zero scales, not infinities.
  QVPerspectiveCamera thin({0, 0, 100, 100}, {1, 1, 1, 1}, 1.0f, 1.0f, 0);
  thin.Update();
  EXPECT_EQ(thin.xScale, 0.0f);
  EXPECT_EQ(thin.yScale, 0.0f);
}

TEST_F(CameraTest, ADestroyedCameraIsNoLongerCurrent) {
  {
    QVPerspectiveCamera camera = SquareCamera();
    camera.Update();
    EXPECT_EQ(CurrentCamera(), &camera);
  }
  EXPECT_EQ(CurrentCamera(), nullptr);
}

}  // namespace
