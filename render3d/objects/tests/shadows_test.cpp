#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "gfx/gfx_bitmap.h"
#include "gfx/texture_page.h"
#include "object_fixture.h"
#include "render3d/objects/plane_object.h"
#include "render3d/objects/plane_seams.h"
#include "render3d/objects/shadows.h"
#include "render3d/shapes/light_set.h"
#include "render3d/shapes/render_context.h"
#include "render3d/shapes/tests/spy_surface.h"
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

TEST_F(ShadowTest, AGroundObjectsBoxShadowReadsItsBitmapFromTheGameData) {
  // The data folder is not the working folder, as in the game: the bitmap is found as the
  // aircraft's shadow bitmap is, and one page entry serves every object of the kind.
  std::unique_ptr<GFXBitmap> b(GFXBitmap::Create(16, 16, 8));
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) b->Row(y)[x] = static_cast<uint8_t>(40 + x);
  ASSERT_TRUE(GFXBitmap::SaveFile(b.get(), (folder / "sg02.bmp").string().c_str(), GFXBitmap::kSaveBmp));
  BoxShadow first, second, missing;
  first.SetTexture("sg02.bmp", 1);
  second.SetTexture("sg02.bmp", 1);
  missing.SetTexture("sg03.bmp", 1);
  ASSERT_NE(first.texture, nullptr);
  EXPECT_EQ(second.texture, first.texture);
  EXPECT_EQ(missing.texture, nullptr);
  const TextureEntry* t = first.texture;
  ASSERT_NE(t->pageBitmap, nullptr);
  EXPECT_EQ(t->pageBitmap->Row(t->y + 3)[t->x + 5], 45);
  // The corners map onto the entry's place on its page.
  EXPECT_FLOAT_EQ(first.tex[3].u, t->uOrigin);
  EXPECT_FLOAT_EQ(first.tex[1].u, t->uOrigin + t->uExtent);
}

TEST_F(ShadowTest, ABoxShadowDrawsTheSameAfterOneCutByTheNearPlane) {
  std::unique_ptr<GFXBitmap> b(GFXBitmap::Create(16, 16, 8));
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) b->Row(y)[x] = 9;
  ASSERT_TRUE(GFXBitmap::SaveFile(b.get(), (folder / "sg01.bmp").string().c_str(), GFXBitmap::kSaveBmp));
  spy::SpySurface surface;
  RenderContext context{&surface};
  context.Activate();
  SetCurrentCamera(&camera);
  camera.SetObjectTransform(Transform3{});
  // Ahead of the camera; and one from behind it to well in front, which the near plane cuts.
  const float ahead[6] = {-2, 40, -5, 2, 44, 0}, across[6] = {-2, -3, -5, 2, 6, 0};
  BoxShadow far, near;
  far.SetTexture("sg01.bmp", 1);
  near.SetTexture("sg01.bmp", 1);
  far.Update(ahead, 0.3f, {1, 1, -2});
  near.Update(across, 0.0f, {1, 0, -1});
  auto draw = [&](BoxShadow& s) {
    surface.polygons.clear();
    s.Render();
    return surface.polygons;
  };
  const std::vector<spy::Polygon> alone = draw(far);
  ASSERT_EQ(alone.size(), 2u);
  const std::vector<spy::Polygon> cut = draw(near);
  ASSERT_FALSE(cut.empty());
  bool clipped = false;
  for (const spy::Polygon& p : cut) clipped |= p.count != 4;
  for (const spy::Polygon& p : cut)
    for (const RasterVertex& v : p.at) clipped |= v.w == 1.0f;  // on the near plane (distance 1)
  EXPECT_TRUE(clipped);
  auto same = [](const std::vector<spy::Polygon>& a, const std::vector<spy::Polygon>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i].count != b[i].count || a[i].flags != b[i].flags) return false;
      for (size_t j = 0; j < static_cast<size_t>(a[i].count); ++j)
        if (a[i].at[j].x != b[i].at[j].x || a[i].at[j].y != b[i].at[j].y || a[i].at[j].w != b[i].at[j].w ||
            a[i].uv[j].u != b[i].uv[j].u || a[i].uv[j].v != b[i].uv[j].v)
          return false;
    }
    return true;
  };
  // Over and over, in turn: each draws as it did the first time.
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    EXPECT_TRUE(same(draw(far), alone));
    EXPECT_TRUE(same(draw(near), cut));
  }
  context.Deactivate();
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

TEST_F(ShadowTest, AnAircraftsGroundShadowFallsAlongTheActiveSun) {
  // No "sp02.bmp": no shadow at all.
  EXPECT_EQ(MakeGroundPlaneShadow(40, 2), nullptr);
  std::unique_ptr<PlaneShadow> s(MakeGroundPlaneShadow(40, 0x101));  // the kind's low byte: sp01
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->Ground(), nullptr);
  EXPECT_EQ(s->Ground()->halfSize, 40);
  const float at[3] = {100, 200, 5000}, level[3] = {0, 0, 0};
  // Without an active light set the sun stands straight above.
  s->Update(at, level);
  EXPECT_TRUE(s->Visible());
  EXPECT_NEAR(s->Ground()->GroundPoint().x, 100, 1e-2f);
  EXPECT_NEAR(s->Ground()->GroundPoint().y, 200, 1e-2f);
  // The active set's first directional light throws it east, as far as the plane is high.
  QVLight point, sun;
  point.type = QVLight::kPoint;
  sun.type = QVLight::kDirectional;
  sun.worldDirection = {1, 0, -1};
  LightSet set;
  ASSERT_TRUE(set.AddLight(&point));
  ASSERT_TRUE(set.AddLight(&sun));
  set.Activate();
  s->Update(at, level);
  set.Deactivate();
  EXPECT_TRUE(s->Visible());
  EXPECT_NEAR(s->Ground()->GroundPoint().x, 5100, 1.0f);
  EXPECT_NEAR(s->Ground()->GroundPoint().z, 0, 1e-2f);
  // Beyond the ray, nothing under it.
  const float high[3] = {100, 200, 200000};
  s->Update(high, level);
  EXPECT_FALSE(s->Visible());
}

TEST_F(ShadowTest, APlaneFilesItsGroundShadowAndCutsItWithItsWings) {
  std::vector<int32_t> frames(26, 3);
  for (int32_t level = 0; level < 4; ++level) PutShape(3, 0x24, level, MakeShape(40.0f - level, frames));
  PlaneSeams seams;
  seams.makeShadow = MakeGroundPlaneShadow;
  SetPlaneSeams(seams);
  ObjectSeams objects = GetObjectSeams();
  objects.shadowKind = [](uint32_t, uint32_t) { return 1u; };  // "sp01.bmp"
  SetObjectSeams(objects);
  {
    TDPlaneObject plane(3, 0x24, 0x60);
    ASSERT_EQ(plane.LoadShapes(0), kObjLoaded);
    ASSERT_NE(plane.shadow, nullptr);
    ASSERT_EQ(plane.GetObjShadow(), plane.shadow->Ground());
    plane.SetPosition({0, 400, 300});
    plane.PrepareDraw();
    EXPECT_NE(plane.flags & kObjDrawShadow, 0u);
    const ObjShadow* s = plane.GetObjShadow();
    EXPECT_EQ(s->visible, 1);
    EXPECT_NEAR(s->GroundPoint().y, 400, 1e-2f);
    // A biplane's lower left wing (part 9) gone: the left piece of the picture is cleared.
    const GFXBitmap* page = s->texture->pageBitmap;
    auto texel = [&](int32_t x, int32_t y) { return page->Row(s->texture->y + y)[s->texture->x + x]; };
    plane.SetPartDamage(9, 1.0f);
    EXPECT_EQ(texel(5, 5), 0);
    EXPECT_EQ(texel(20, 5), 17);
    // Mended: the whole picture again.
    plane.SetPartDamage(9, 0.0f);
    EXPECT_EQ(texel(5, 5), 17);
    // Out of the ray's reach: no shadow is drawn.
    plane.SetPosition({0, 400, 200000});
    plane.PrepareDraw();
    EXPECT_EQ(plane.flags & kObjDrawShadow, 0u);
  }
  TDPlaneObject::FreePool();
}

TEST_F(ShadowTest, AMissingBitmapLeavesNoShadow) {
  ObjShadow s;
  EXPECT_FALSE(s.Load(10, 2, 1));
  s.Update({0, 0, 100}, {}, {0, 0, -1});
  s.Render();  // nothing to draw, no fault
}

}  // namespace
}  // namespace objtest
