/*
 * Drives tracer lines from their end points through clipping and projection to a surface that
 * records the lines it is given. Draw builds one tracer, sets its ends and renders it only if
 * PrepareDraw agrees, so an empty result means that nothing visible was left. The clip plane moves
 * with the camera's near distance, and the expected screen points come from the same camera's
 * projection.
 */
#include "render3d/objects/line_object.h"

#include <gtest/gtest.h>

#include "render3d/objects/tests/object_fixture.h"
#include "render3d/shapes/render_context.h"
#include "render3d/shapes/tests/spy_surface.h"

namespace {

using objtest::ObjectTest;

TEST(SegmentPlane, ParallelMissesAndEndsCount) {
  // With the normal along y and the constant -10, the plane is y = 10. The segment from (2, 0, 0)
  // to (2, 40, 8) reaches it after a quarter of its length, so z is 2 there.
  Vector3 n{0, 1, 0}, out;
  struct Case {
    Vector3 p0, p1;
    int32_t hit;
    Vector3 at;
  } cases[] = {
      {{0, 0, 0}, {5, 0, 3}, 0, {}},            // parallel to the plane y = 10
      {{0, 0, 0}, {0, 10, 0}, 1, {0, 10, 0}},   // crossing exactly at p1
      {{0, 10, 0}, {0, 20, 0}, 1, {0, 10, 0}},  // at p0
      {{2, 0, 0}, {2, 40, 8}, 1, {2, 10, 2}},
      {{0, 40, 4}, {0, 0, 0}, 1, {0, 10, 1}},   // downwards
      {{0, 0, 0}, {0, 5, 0}, 0, {}},            // short of the plane
      {{0, 12, 0}, {0, 30, 0}, 0, {}},          // beyond it
  };
  for (const Case& c : cases) {
    out = {-1, -1, -1};
    EXPECT_EQ(IntersectSegmentPlane(n, -10, c.p0, c.p1, &out), c.hit);
    if (c.hit) {
      EXPECT_FLOAT_EQ(out.x, c.at.x);
      EXPECT_FLOAT_EQ(out.y, c.at.y);
      EXPECT_FLOAT_EQ(out.z, c.at.z);
    }
  }
}

class LineTest : public ObjectTest {
 protected:
  void SetUp() override {
    ObjectTest::SetUp();
    context.Activate();
  }
  // The context comes down before the base class resets the program state, the reverse of the
  // order in SetUp.
  void TearDown() override {
    context.Deactivate();
    ObjectTest::TearDown();
  }
  // Draws a tracer and returns the lines that reached the surface.
  std::vector<spy::Line> Draw(const Vector3& a, const Vector3& b) {
    surface.lines.clear();
    TDLineObject* tracer = new TDLineObject(0x0b, 5);
    tracer->LoadShapes(0);
    tracer->SetColour(44);
    tracer->SetEndPoints(a, b);
    if (tracer->PrepareDraw()) tracer->RenderCurrent(1);
    delete tracer;
    return surface.lines;
  }
  IntPoint Screen(const Vector3& p) {
    ProjectedVertex v;
    camera.ProjectPoint(p, v);
    return {v.x, v.y};
  }
  spy::SpySurface surface;
  RenderContext context{&surface};
};

TEST_F(LineTest, BehindTheClipPlaneNothingCrossingFromTheCrossingPoint) {
  // The near distance is 1: the plane lies at depth 6.
  EXPECT_TRUE(Draw({0, 2, 0}, {3, 6, 1}).empty());
  auto lines = Draw({10, 50, 5}, {10, 2, 5});
  ASSERT_EQ(lines.size(), 1u);
  IntPoint front = Screen({10, 50, 5}), crossing = Screen({10, 6, 5});
  EXPECT_EQ(lines[0].a.x, front.x);
  EXPECT_EQ(lines[0].a.y, front.y);
  EXPECT_EQ(lines[0].b.x, crossing.x);
  EXPECT_EQ(lines[0].b.y, crossing.y);
  EXPECT_EQ(lines[0].colour, 44);
  // Both ends on one pixel.
  EXPECT_TRUE(Draw({0, 5000, 0}, {0.01f, 5000, 0}).empty());
  // Wholly in front: end to end.
  lines = Draw({-20, 100, 0}, {20, 100, 10});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].b.x, Screen({20, 100, 10}).x);
}

TEST_F(LineTest, TheClipFollowsTheCameraAndSetPositionCollapsesTheSegment) {
  // At near distance 20 the whole segment, even its end at depth 24, lies behind the clip plane;
  // at 1 the same depths are wholly in front of it.
  camera.nearDistance = 20;
  EXPECT_TRUE(Draw({0, 10, 0}, {0, 24, 0}).empty());
  camera.nearDistance = 1;
  EXPECT_EQ(Draw({0, 10, 0}, {0, 24, 3}).size(), 1u);

  TDLineObject* tracer = new TDLineObject(0x0b, 5);
  tracer->LoadShapes(0);
  tracer->SetEndPoints({0, 50, 0}, {10, 60, 0});
  EXPECT_EQ(tracer->Item()->GetRadius(), 7);  // half of 14.14
  // Both ends move to the one point, so the radius drops to 0 and there is no line to draw until
  // new ends are set.
  tracer->SetPosition({3, 80, 2});
  EXPECT_EQ(tracer->Item()->GetRadius(), 0);
  surface.lines.clear();
  if (tracer->PrepareDraw()) tracer->RenderCurrent(1);
  EXPECT_TRUE(surface.lines.empty());
  tracer->SetFromAngles({0, 0, 0}, {0, 0, 3.14159265f}, 100);  // half a turn: (0, -100, 0) becomes +y
  EXPECT_NEAR(tracer->Item()->endB.y, 100, 1e-3f);
  delete tracer;
}

}  // namespace
