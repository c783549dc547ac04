#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "gfx/gfx_bitmap.h"
#include "gfx/texture_page.h"
#include "object_fixture.h"
#include "render3d/objects/shadows.h"
#include "services/resource_locator.h"

namespace objtest {
namespace {

class ShadowTest : public ObjectTest {
 protected:
  void SetUp() override {
    ObjectTest::SetUp();
    folder = std::filesystem::temp_directory_path() /
             ("vorel_shadow_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    SetExtraSearchDir(folder.string().c_str());
    std::unique_ptr<GFXBitmap> b(GFXBitmap::Create(32, 32, 8));
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 32; ++x) b->Row(y)[x] = 17;
    ASSERT_TRUE(GFXBitmap::SaveFile(b.get(), (folder / "sp01.bmp").string().c_str(), GFXBitmap::kSaveBmp));
    ObjectSeams seams = GetObjectSeams();
    // Flat ground at height 0.
    seams.groundRay = [](const Vector3& a, const Vector3& b, Vector3* hit) {
      if (!(a.z >= 0 && b.z <= 0) || a.z == b.z) return false;
      const float t = a.z / (a.z - b.z);
      *hit = a + (b - a) * t;
      return true;
    };
    SetObjectSeams(seams);
  }
  void TearDown() override {
    DestroyAllTexturePages();
    SetExtraSearchDir("");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    ObjectTest::TearDown();
  }
  std::filesystem::path folder;
};

TEST_F(ShadowTest, TheOffsetQuadrantChoosesTheCorners) {
  struct Case {
    float x, y;
    int32_t quadrant;
  };
  for (const Case& c : {Case{1, 1, 0}, Case{0, 0, 0}, Case{-0.0f, -0.0f, 0}, Case{0, -1, 3}, Case{1, -1, 3},
                        Case{-1, 1, 1}, Case{-1, 0, 1}, Case{-1, -1, 2}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(ShadowQuadrant(c.x, c.y), c.quadrant);
  }
}

TEST_F(ShadowTest, ALightStraightDownGivesNoOffset) {
  BoxShadow box;
  const float b[6] = {-2, -3, 0, 2, 3, 5};
  box.Update(b, 0.7f, {0, 0, -1});
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(box.vertices[i + 3].x, box.vertices[i].x);
    EXPECT_FLOAT_EQ(box.vertices[i + 3].y, box.vertices[i].y);
  }
  EXPECT_EQ(box.quadrant, 0);
  // Corners 1, 2, 3: (x0, y1), (x1, y1), (x1, y0) on the bottom.
  EXPECT_FLOAT_EQ(box.vertices[0].x, -2);
  EXPECT_FLOAT_EQ(box.vertices[0].y, 3);
  EXPECT_FLOAT_EQ(box.vertices[2].y, -3);
  EXPECT_EQ(box.vertices[1].z, 0);
}

TEST_F(ShadowTest, ASlantedLightSweepsTheBoxAway) {
  BoxShadow box;
  const float b[6] = {-1, -1, 0, 1, 1, 4};
  box.Update(b, 0.0f, {-1, 0, -1});  // light travelling west and down: the shadow falls west
  EXPECT_EQ(box.quadrant, 1);
  EXPECT_LT(box.offset.x, 0);
  EXPECT_NEAR(box.offset.y, 0, 1e-5f);
  EXPECT_EQ(box.radius, static_cast<int32_t>(box.vertices[4].Length()));
}

TEST_F(ShadowTest, ABoxShadowFollowsEachChangeOfBoxHeadingOrLight) {
  const float b[6] = {-1, -1, 0, 1, 1, 4}, taller[6] = {-1, -1, 0, 1, 1, 8};
  BoxShadow box;
  box.Update(b, 0.0f, {-1, 0, -1});
  const Vector3 west = box.offset;
  box.Update(b, 0.0f, {-1, 0, -1});
  EXPECT_EQ(box.offset.x, west.x);
  struct Step {
    const float* box;
    float heading;
    Vector3 light;
  };
  // Each step changes one input from the step before; every one must move the shadow.
  for (const Step& s : {Step{b, 0.0f, {1, 0, -1}}, Step{b, 1.5707964f, {1, 0, -1}}, Step{taller, 1.5707964f, {1, 0, -1}},
                        Step{b, 0.0f, {-1, 0, -1}}}) {
    const Vector3 before = box.offset;
    const Vector3 corner = box.vertices[4];
    box.Update(s.box, s.heading, s.light);
    BoxShadow fresh;
    fresh.Update(s.box, s.heading, s.light);
    EXPECT_TRUE(box.offset.x != before.x || box.offset.y != before.y || box.vertices[4].x != corner.x);
    EXPECT_EQ(box.offset.x, fresh.offset.x);
    EXPECT_EQ(box.offset.y, fresh.offset.y);
    EXPECT_EQ(box.quadrant, fresh.quadrant);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(box.vertices[i].x, fresh.vertices[i].x);
      EXPECT_EQ(box.vertices[i].y, fresh.vertices[i].y);
    }
  }
}

TEST_F(ShadowTest, AnAircraftShadowFallsOnTheGroundAndVanishesHigh) {
  ObjShadow s;
  ASSERT_TRUE(s.Load(40, 1, 1));
  s.Update({100, 200, 5000}, {0, 0, 0}, {0, 0, -1});
  EXPECT_EQ(s.visible, 1);
  EXPECT_NEAR(s.GroundPoint().x, 100, 1e-3f);
  EXPECT_NEAR(s.GroundPoint().z, 0, 1e-3f);
  EXPECT_NEAR(s.halfExtent.x, 40, 1e-3f);
  // Banked 90 degrees: no width.
  s.Update({100, 200, 5000}, {0, 1.5707964f, 0}, {0, 0, -1});
  EXPECT_NEAR(s.halfExtent.x, 0, 1e-4f);
  EXPECT_EQ(s.visible, 1);
  // Beyond the ray's 100,000 units: no shadow.
  s.Update({100, 200, 100001}, {0, 0, 0}, {0, 0, -1});
  EXPECT_EQ(s.visible, 0);
}

TEST_F(ShadowTest, UniqueNamesNeverRepeatAndDeletedShadowsFreeTheirPage) {
  char name[24];
  ObjShadowName(1, 0xffff, name);
  EXPECT_STREQ(name, "sp01ffff.bmp");
  ObjShadowName(1, 0x10000, name);
  EXPECT_STREQ(name, "sp0110000.bmp");
  std::set<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    auto s = std::make_unique<ObjShadow>();
    ASSERT_TRUE(s->Load(10, 1, 1));
    EXPECT_TRUE(names.insert(s->UniqueName()).second);
  }
  // Each was deleted before the next was made: one page holds them all.
  EXPECT_LE(TexturePageCount(), 1);
}

TEST_F(ShadowTest, ErasingStaysInsideTheShadowsOwnTexture) {
  ObjShadow a, b;
  ASSERT_TRUE(a.Load(10, 1, 1));
  ASSERT_TRUE(b.Load(10, 1, 1));
  ASSERT_NE(a.texture, b.texture);
  ASSERT_EQ(a.texture->pageBitmap, b.texture->pageBitmap);
  a.EraseRect(-1000, -1000, 1000, 1000);
  const GFXBitmap* page = a.texture->pageBitmap;
  EXPECT_EQ(page->Row(a.texture->y)[a.texture->x], 0);
  EXPECT_EQ(page->Row(b.texture->y)[b.texture->x], 17);
  a.RefreshTexture();
  EXPECT_EQ(page->Row(a.texture->y + 5)[a.texture->x + 5], 17);
}

TEST_F(ShadowTest, AMissingBitmapLeavesNoShadow) {
  ObjShadow s;
  EXPECT_FALSE(s.Load(10, 2, 1));
  s.Update({0, 0, 100}, {}, {0, 0, -1});
  s.Render();  // nothing to draw, no fault
}

}  // namespace
}  // namespace objtest
