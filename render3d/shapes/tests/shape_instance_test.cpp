/*
 * Exercises how placed objects reach the surface and how they collide: sprites, shape instances
 * with their own frames and materials, and the clip set from a camera's viewport. Rendering takes
 * neither a camera nor a context as argument, so both must be current first; the fixture's camera
 * update provides the one and activating a context the other. Object transforms go into the
 * camera, parts draw through the context, and a spy surface or a probe part records what arrived.
 * Collision needs neither and works on bounds and two transforms.
 */
#include "render3d/shapes/shape_instance.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "services/class_item.h"
#include "services/state_reset.h"
#include "services/stream_io.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/texture_page.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/render_context.h"
#include "render3d/shapes/shape.h"
#include "render3d/shapes/shape_classes.h"
#include "render3d/shapes/switch_parts.h"
#include "render3d/shapes/tests/spy_surface.h"

namespace {

constexpr float kPi = 3.14159265f;

class ShapeInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    // Loading a stored part looks its class up by tag, so the classes have to be registered again
    // after the reset.
    RegisterShapeClasses();
    // Makes this camera the current one, which the Render calls below depend on. TearDown clears
    // it again because the camera is a member and dies with the fixture.
    camera.Update();
  }
  void TearDown() override {
    SetCurrentCamera(nullptr);
    ResetProgramStateForTest();
  }
  QVPerspectiveCamera camera{ViewportRect{0, 0, 639, 479}, WindowRect{-1, 0.75f, 1, -0.75f}, 1, 1, 0};
};

Transform3 Ahead(float depth, float pitch = 0) {
  Transform3 t;
  TransformFromEuler(Vector3{pitch, 0, 0}, t);
  // The camera looks along +y, so depth goes into y. The translation is set last and stands
  // whatever the Euler call writes into the transform.
  t.translation = {0, depth, 0};
  return t;
}

TEST_F(ShapeInstanceTest, ASpriteIsDrawnOnlyForABoundTextureMaterial) {
  std::unique_ptr<GFXBitmap> page(GFXBitmap::Create(256, 256, 8));
  TextureEntry texture;
  texture.pageBitmap = page.get();
  texture.uOrigin = 0.5f;
  texture.uExtent = 31 / 256.0f;
  texture.vExtent = 15 / 256.0f;
  QVMaterialList list(2, 1);
  list.materials[0]->type = QVMaterial::kPalette;
  QVMaterial& tex = *list.materials[1];
  tex.type = QVMaterial::kTexture;
  tex.shading = QVMaterial::kSmooth;  // a sprite is unlit whatever the shading
  tex.flags = QVMaterial::kTransparent;
  tex.textureName = "flag.bmp";
  tex.Bind(nullptr);  // no such texture: the material has none
  // Assigned after Bind, which would otherwise decide the texture by name and leave none.
  tex.texture = &texture;
  camera.SetObjectTransform(Ahead(50));
  spy::SpySurface surface;
  RenderContext rc(&surface);
  rc.materialList = &list;
  rc.Activate();
  QVBitmapFramePart sprite;
  sprite.material = 0;
  sprite.Render(kClipInside);
  EXPECT_TRUE(surface.polygons.empty());
  sprite.material = 1;
  sprite.Render(kClipInside);
  ASSERT_EQ(surface.polygons.size(), 1u);
  const spy::Polygon& p = surface.polygons[0];
  EXPECT_EQ(p.count, 4);
  // The smooth shading adds no light bit, and the context has no flags of its own to merge in.
  EXPECT_EQ(p.flags, kPolyTextured | kPolyTransparent);
  EXPECT_FLOAT_EQ(p.uv[0].u, 0.5f);  // (0, 1) onto the texture's place on its page
  // Corner 0 is the bottom left of the picture. Its v of 1 is scaled by the extent, 1 x 15/256,
  // while u stays at the origin 0.5. Corner 2, diagonally opposite, has u = 0.5 + 31/256.
  EXPECT_FLOAT_EQ(p.uv[0].v, 15 / 256.0f);
  EXPECT_FLOAT_EQ(p.uv[2].u, 0.5f + 31 / 256.0f);
  sprite.material = 5;  // outside the row
  sprite.Render(kClipInside);
  camera.SetObjectTransform(Ahead(0.5f));  // nearer than the near distance
  sprite.material = 1;
  sprite.Render(kClipInside);
  // The count is still 1, so neither the bad material index nor the sprite that is too near drew
  // anything.
  EXPECT_EQ(surface.polygons.size(), 1u);
  rc.Deactivate();
}

TEST_F(ShapeInstanceTest, ASquishSpriteKeepsItsHeightLevelAndHalvesItFrom45Degrees) {
  QVBitmapFramePart sprite;
  sprite.squishRotate = 1;
  sprite.yOffset = 15;  // the origin at the bottom edge of a 15-texel-high picture
  struct Case {
    float degrees, height;
  } cases[] = {{0, 15}, {30, 10}, {45, 7.5f}, {-60, 7.5f}, {89, 7.5f}};
  for (const Case& c : cases) {
    camera.SetObjectTransform(Ahead(50, c.degrees * kPi / 180));
    Vector3 corners[4];
    // The extents are fractions of a 256-texel page, so 31/256 and 15/256 become a sprite 31 wide
    // and 15 high at scale 1.
    ASSERT_TRUE(sprite.Corners(camera, 31 / 256.0f, 15 / 256.0f, corners));
    EXPECT_NEAR(corners[1].z - corners[0].z, c.height, 1e-3f) << c.degrees;
    EXPECT_NEAR(corners[2].x - corners[1].x, 31, 1e-3f) << c.degrees;  // the width is never squashed
  }
}

TEST_F(ShapeInstanceTest, TheStoredFormKeepsTheScaleInFixedPoint) {
  QVBitmapFramePart sprite;
  sprite.material = 3;
  sprite.xOffset = 8;
  sprite.yOffset = 16;
  sprite.scale = 1.5f;
  sprite.squishRotate = 1;
  // 24 bytes of base part fields plus five 4-byte fields. The stream position below is 8 higher
  // because the stored chunk starts with a tag and a size word.
  EXPECT_EQ(sprite.GetStoredSize(), 44);
  std::vector<uint8_t> bytes(64);
  MemRWStream out(64, bytes.data());
  int32_t version = 1;
  StoreClassItem(&sprite, out, &version);
  ASSERT_EQ(out.GetPosition(), 52);
  // Skips the 8-byte chunk header, the 24-byte base and three fields to reach the scale. 98304 is
  // 0x18000, so its low three bytes are 00, 80, 01.
  EXPECT_EQ(bytes[8 + 24 + 12] | bytes[8 + 24 + 13] << 8 | bytes[8 + 24 + 14] << 16, 98304);  // 1.5 x 65536
  MemRWStream in(52, bytes.data());
  std::unique_ptr<ClassItem> item(LoadClassItem(in, &version));
  ASSERT_NE(item, nullptr);
  auto* back = static_cast<QVBitmapFramePart*>(item.get());
  EXPECT_EQ(back->scale, 1.5f);
  EXPECT_EQ(back->yOffset, 16);
  testing::internal::CaptureStdout();
  back->Dump(1, 0);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_NE(text.find(" mat:    3\n x-offset: 8, y-offset:   16, scale: 1.50\n squish & rotate? y\n"), std::string::npos)
      << text;
}

// Records the frames and the list it meets.
class Probe : public QVPartBase {
 public:
  explicit Probe(std::vector<int32_t>* log, int32_t id) : log_(log) { fIDnumber = id; }
  void Render(int32_t) override {
    log_->push_back(fIDnumber);
    const RenderContext* rc = RenderContext::Current();
    lists.push_back(rc ? rc->materialList : nullptr);
  }
  // One entry per Render call, null when no context is current.
  std::vector<QVMaterialList*> lists;

 private:
  std::vector<int32_t>* log_;
};

TEST_F(ShapeInstanceTest, AnInstanceDrawsWithItsFramesItsListAndItsPose) {
  std::vector<int32_t> log;
  QVShape shape;
  shape.fRadius = 1000;
  shape.fnSequences = 1;
  shape.sequenceLengths = new int32_t[1]{2};
  auto* cell = new QVCellAnimPart;
  // The cell part owns the probe; this pointer is kept to read its recorded lists afterwards.
  auto* first = new Probe(&log, 0);
  cell->Add(first);
  cell->Add(new Probe(&log, 1));
  const int32_t cells[2] = {0, 1};
  // Cell 0 shows child 0 and cell 1 shows child 1, so the id in the log tells which frame the
  // instance selected.
  cell->SetCells(2, cells);
  shape.Add(cell);
  QVMaterialList shapeList, instanceList;
  shape.materialList = &shapeList;
  spy::SpySurface surface;
  RenderContext rc(&surface);
  rc.Activate();

  QVShapeInstance instance;
  instance.shape = &shape;
  instance.frameCounts = {2};
  instance.currentFrames = {1};
  instance.materialList = &instanceList;
  // Makes Render load the instance's pose into the camera, which the check for y = 40 relies on.
  instance.loadsOwnPose = 1;
  instance.pose.position = {0, 40, 0};
  instance.Render(kClipOutside);
  EXPECT_TRUE(log.empty());
  instance.Render(kClipInside);
  EXPECT_EQ(log, (std::vector<int32_t>{1}));
  EXPECT_FLOAT_EQ(camera.objectToWorld.translation.y, 40);
  EXPECT_EQ(shape.materialList, &shapeList);  // put back
  instance.currentFrames = {0};
  // Without a list of its own the instance falls back to the shape's, which the first probe must
  // then see.
  instance.materialList = nullptr;
  instance.Render(kClipInside);
  EXPECT_EQ(log.back(), 0);
  EXPECT_EQ(first->lists.back(), &shapeList);
  rc.Deactivate();
}

// A shape whose root box is -5..5 with one part whose box is -1..1 (or none).
std::unique_ptr<QVShape> Box(bool withPart, int32_t id) {
  auto shape = std::make_unique<QVShape>();
  // The radii enclose the boxes set below: a corner of the root box lies 5 x sqrt(3) = 8.66 from
  // the centre, and one of the part's box 1.73.
  shape->fRadius = 9;
  if (withPart) {
    auto* part = new QVNullPart;
    part->fIDnumber = id;
    part->fRadius = 1.8f;
    shape->Add(part);
  }
  // Runs before the boxes are written by hand, because it would replace them with computed ones.
  shape->ComputeBounds();
  shape->boundsMin = {-5, -5, -5};
  shape->boundsMax = {5, 5, 5};
  if (withPart) {
    shape->parts[0]->boundsMin = {-1, -1, -1};
    shape->parts[0]->boundsMax = {1, 1, 1};
  }
  return shape;
}

Transform3 At(float x) {
  Transform3 t;
  t.translation = {x, 0, 0};
  return t;
}

TEST_F(ShapeInstanceTest, CollideNeedsTheRootsAndThenTwoPartsToHit) {
  auto a = Box(true, 11), b = Box(true, 21), lonelyA = Box(false, 0), lonelyB = Box(false, 0);
  QVShapeInstance ia, ib, la, lb;
  ia.shape = a.get();
  ib.shape = b.get();
  la.shape = lonelyA.get();
  lb.shape = lonelyB.get();
  QVPartBase* pair[2] = {};
  // The part boxes span 9..11 and 10.5..12.5 in x and overlap. At 14 the second part spans 13..15
  // and misses, while the roots 5..15 and 9..19 still meet. At 40 the roots are apart too.
  EXPECT_EQ(ia.Collide(At(10), ib, At(11.5f), pair), 1);
  EXPECT_EQ(pair[0], a->parts[0]);
  EXPECT_EQ(pair[1], b->parts[0]);
  EXPECT_EQ(ia.Collide(At(10), ib, At(14), nullptr), 0);   // the roots meet, the parts do not
  EXPECT_EQ(ia.Collide(At(10), ib, At(40), nullptr), 0);   // not even the roots
  EXPECT_EQ(la.Collide(At(0), lb, At(0), nullptr), 0);     // two single-part shapes never collide
  // One shape without parts is enough to rule out a hit, even with both roots at the same place.
  EXPECT_EQ(ia.Collide(At(0), lb, At(0), nullptr), 0);
}

TEST_F(ShapeInstanceTest, AfterTheUpdateTheSurfaceClipsToTheViewport) {
  spy::SpySurface surface;
  RenderContext rc(&surface);
  rc.SetShift(3);
  rc.Activate();
  QVPerspectiveCamera view(ViewportRect{40, 30, 599, 449}, WindowRect{-1, 0.75f, 1, -0.75f}, 1, 1, 0);
  // The target describes the current context, so the context must be active by now. Its shift of 3
  // becomes a sub-pixel scale of 2^3 = 8, and the surface takes the viewport as its clip.
  view.Update(CurrentContextTarget());
  EXPECT_EQ(surface.clip.left, 40);
  EXPECT_EQ(surface.clip.bottom, 449);
  EXPECT_EQ(view.subPixelScale, 8.0f);
  RestoreViewportClip();
  EXPECT_EQ(surface.clip.left, 0);
  EXPECT_EQ(surface.clip.right, 639);
  rc.Deactivate();
}

}  // namespace
