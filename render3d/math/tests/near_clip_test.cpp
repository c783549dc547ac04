#include "render3d/math/near_clip.h"

#include <gtest/gtest.h>

namespace {

class NearClipTest : public ::testing::Test {
 protected:
  // The square camera: viewport 0..100, window -1..1 at distance 1, near distance 1.
  void SetUp() override {
    SetCurrentCamera(nullptr);
    camera.Update();
    camera.SetObjectTransform(Transform3{});
  }
  void TearDown() override { SetCurrentCamera(nullptr); }

  QVPerspectiveCamera camera{{0, 0, 100, 100}, {-1, 1, 1, -1}, 1.0f, 1.0f, 0};
};

ClipVertexRecord Record(int32_t first, int32_t rest) { return {{first, first + 1, rest, rest, rest, rest}}; }

TEST_F(NearClipTest, OneVertexBehindTurnsATriangleIntoAQuadrilateral) {
  const Vector3 points[3] = {{-1, 2, 0}, {1, 2, 0}, {0, 0, 0}};  // the third lies behind
  const ClipTexCoord tex[3] = {{0, 0}, {1, 0}, {0.5f, 1}};
  const ClipVertexRecord records[3] = {Record(7, 10), Record(8, 20), Record(9, 13)};
  NearClipBuffer buffer(16);
  buffer.SetSources(3, points, tex, records);
  ASSERT_TRUE(buffer.ProjectAll());
  EXPECT_TRUE(buffer.AnyBehind());

  const ProjectedVertex* v[kMaxClipPoints];
  const ClipTexCoord* t[kMaxClipPoints];
  const ClipVertexRecord* r[kMaxClipPoints];
  ASSERT_EQ(buffer.ClipPolygon(3, nullptr, v, t, r), 4);
  // The edges are walked from the last vertex: the cut of C-A, A, B, the cut of B-C. Each cut
  // lies half way, at depth exactly 1: x = -0.5 and 0.5, screen 25 and 75.
  const int32_t xs[4] = {25, 25, 75, 75};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i]->x, xs[i]) << i;
    EXPECT_EQ(v[i]->y, 50) << i;
  }
  EXPECT_EQ(v[0]->depth, 1);
  EXPECT_FLOAT_EQ(v[0]->invDepth, 1.0f);
  EXPECT_FLOAT_EQ(v[1]->invDepth, 0.5f);
  EXPECT_FLOAT_EQ(t[0]->u, 0.25f);
  EXPECT_FLOAT_EQ(t[0]->v, 0.5f);
  EXPECT_FLOAT_EQ(t[3]->u, 0.75f);
  // The last four words are interpolated and truncated (13 -> 10 half way is 11.5), the first
  // two come from the vertex in front.
  EXPECT_EQ(r[0]->words[2], 11);
  EXPECT_EQ(r[0]->words[5], 11);
  EXPECT_EQ(r[0]->words[0], 7);
  EXPECT_EQ(r[3]->words[2], 16);  // 13 -> 20 half way is 16.5
  EXPECT_EQ(r[3]->words[1], 9);
  EXPECT_EQ(r[1], &buffer.item(0).record);  // vertices in front are handed out as they are
  EXPECT_FLOAT_EQ(buffer.item(3).camera.y, 1.0f);
}

TEST_F(NearClipTest, WithNothingBehindTheItemsGoOutDirectly) {
  const Vector3 points[4] = {{-1, 2, 0}, {1, 2, 0}, {1, 2, 1}, {-1, 2, 1}};
  NearClipBuffer buffer(8);
  buffer.SetSources(4, points, nullptr, nullptr);
  ASSERT_TRUE(buffer.ProjectAll());
  EXPECT_FALSE(buffer.AnyBehind());
  const ProjectedVertex* v[kMaxClipPoints];
  const int32_t order[3] = {2, 0, 3};
  ASSERT_EQ(buffer.ClipPolygon(3, order, v, nullptr, nullptr), 3);
  EXPECT_EQ(v[0], &buffer.item(2).screen);
  EXPECT_EQ(v[1], &buffer.item(0).screen);
  EXPECT_EQ(v[2]->x, 25);
  EXPECT_EQ(v[2]->y, 25);
}

TEST_F(NearClipTest, RefusesWhatItCannotHold) {
  const Vector3 behind[3] = {{0, 0.5f, 0}, {1, 0.2f, 0}, {0, -3, 1}};
  NearClipBuffer buffer(8);
  buffer.SetSources(3, behind, nullptr, nullptr);
  EXPECT_FALSE(buffer.ProjectAll());  // nothing in front
  const ProjectedVertex* v[kMaxClipPoints];
  EXPECT_EQ(buffer.ClipPolygon(3, nullptr, v, nullptr, nullptr), 0);

  const Vector3 points[3] = {{-1, 2, 0}, {1, 2, 0}, {0, 0, 0}};
  const int32_t badIndex[3] = {0, 1, 3};
  buffer.SetSources(3, points, nullptr, nullptr);
  ASSERT_TRUE(buffer.ProjectAll());
  EXPECT_EQ(buffer.ClipPolygon(3, badIndex, v, nullptr, nullptr), 0);
  EXPECT_EQ(buffer.ClipPolygon(kMaxClipPoints + 1, nullptr, v, nullptr, nullptr), 0);
  // No room for the two cut vertices: refused, nothing written past the items.
  NearClipBuffer tight(4);
  tight.SetSources(3, points, nullptr, nullptr);
  ASSERT_TRUE(tight.ProjectAll());
  EXPECT_EQ(tight.ClipPolygon(3, nullptr, v, nullptr, nullptr), 0);
  // More sources than items, or no current camera.
  NearClipBuffer small(2);
  small.SetSources(3, points, nullptr, nullptr);
  EXPECT_FALSE(small.ProjectAll());
  SetCurrentCamera(nullptr);
  buffer.SetSources(3, points, nullptr, nullptr);
  EXPECT_FALSE(buffer.ProjectAll());
  EXPECT_EQ(buffer.ClipPolygon(3, nullptr, v, nullptr, nullptr), 0);
}

}  // namespace
