/*
 * Draws sprites and shape instances, tests two instances for collision and links the camera's
 * viewport to the current surface's clip rectangle. A sprite goes from its corners in camera space
 * through projection to one textured quadrilateral. An instance lends its frames, materials and
 * pose to its shape, lets the shape draw, then withdraws the frames and materials. The viewport
 * clip is kept in one static record, so ClipToViewport must be matched by RestoreViewportClip
 * before it runs again.
 */
#include "render3d/shapes/shape_instance.h"

#include <cmath>
#include <cstdio>

#include "services/state_reset.h"
#include "gfx/gfx_surface.h"
#include "gfx/texture_page.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/render_context.h"
#include "render3d/shapes/shape.h"
#include "render3d/shapes/part_record.h"
#include "render3d/shapes/stored_words.h"
#include "render3d/shapes/switch_parts.h"

namespace {

// Turns radians into quarter turns: pi/2 becomes 1.
constexpr float kTwoOverPi = 0.63661977236f;

struct ViewportClip {
  GFXSurface* surface = nullptr;
  ScreenRect saved{0, 0, 0, 0};
};

ViewportClip& V() {
  static ViewportClip v;
  return v;
}

// Called back with the context that CurrentContextTarget stored as user. The old clip must be
// saved before it is overwritten, as RestoreViewportClip has no other source for it.
void ClipToViewport(void* user, const ViewportRect& viewport) {
  auto* rc = static_cast<RenderContext*>(user);
  if (!rc || !rc->surface) return;
  V().surface = rc->surface;
  V().saved = rc->surface->clip;
  rc->surface->clip = ScreenRect{viewport.left, viewport.top, viewport.right, viewport.bottom};
}

// To 16.16, so 1.5 gives 98304. NaN becomes 0 and values out of range go to the nearest limit,
// because casting them to an integer would be undefined.
int32_t ToFixed(float v) {
  const float scaled = v * 65536.0f;
  if (!(scaled == scaled)) return 0;
  if (scaled >= 2147483647.0f) return INT32_MAX;
  if (scaled <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

}  // namespace

// --- bitmap frame ---

bool QVBitmapFramePart::Corners(const QVCamera& camera, float uExtent, float vExtent, Vector3 out[4]) const {
  Vector3 centre;
  TransformPoint(fCenter, camera.objectToCamera, centre);
  // Written as a negated comparison so that a NaN depth is refused too, along with a centre on the
  // near plane.
  if (!(centre.y > camera.nearDistance)) return false;
  const float left = -static_cast<float>(xOffset) * scale;
  // An extent of 1 spans 256 units before scaling. With xOffset 128 and scale 0.5 the picture runs
  // from -64 to 64; yOffset likewise is measured down from the top edge.
  const float right = (256.0f * uExtent - static_cast<float>(xOffset)) * scale;
  float bottom = (static_cast<float>(yOffset) - 256.0f * vExtent) * scale;
  float top = static_cast<float>(yOffset) * scale;
  const Vector3 origin = camera.objectToCamera.translation;
  // Unturned, the four corners share one depth and the picture faces the camera. The order is
  // bottom left, top left, top right, bottom right, and Render's texture corners follow it.
  if (!squishRotate) {
    out[0] = {origin.x + left, origin.y, origin.z + bottom};
    out[1] = {origin.x + left, origin.y, origin.z + top};
    out[2] = {origin.x + right, origin.y, origin.z + top};
    out[3] = {origin.x + right, origin.y, origin.z + bottom};
    return true;
  }
  // The attitude as the camera sees it: pitch squashes the height, roll turns the picture.
  const Rotation3& r = camera.objectToCamera.rotation;
  const Rotation3 inverse{r.r00, r.r01, r.r10, r.r11, r.r02, r.r12, r.r20, r.r21, r.r22};  // transposed
  Vector3 angles;
  GetEulerAngles(angles, inverse);
  const float bend = std::fabs(angles.x) * kTwoOverPi;
  // A pitch of pi/8 is a bend of 0.25 and leaves 0.75 of the height; from pi/4 on the height stays
  // at half, so the sprite never flattens to a line.
  const float squash = bend > 0.5f ? 0.5f : 1.0f - bend;
  bottom *= squash;
  top *= squash;
  Transform3 roll;
  // Only the roll enters this transform, as the pitch has already been spent on the height.
  TransformFromEuler(Vector3{0, angles.y, 0}, roll);
  const Vector3 flat[4] = {{left, 0, bottom}, {left, 0, top}, {right, 0, top}, {right, 0, bottom}};
  for (int i = 0; i < 4; ++i) {
    Vector3 turned;
    RotateByTransposed(flat[i], roll.rotation, turned);
    out[i] = turned + origin;
  }
  return true;
}

void QVBitmapFramePart::Render(int32_t) {
  RenderContext* rc = RenderContext::Current();
  const QVMaterial* m = rc && rc->materialList ? rc->materialList->Face(material) : nullptr;
  if (!m || m->type != QVMaterial::kTexture || !m->texture) return;
  // Must come before Corners, which places the sprite by the camera's object transform.
  LoadPartTransform(*this);
  const QVCamera* camera = CurrentCamera();
  if (!camera) return;
  Vector3 corners[4];
  if (!Corners(*camera, m->texture->uExtent, m->texture->vExtent, corners)) return;
  ProjectedVertex projected[4];
  camera->ProjectPoints(4, corners, projected);
  RasterVertex screen[4];
  const RasterVertex* positions[4];
  // Matches the order of Corners, with v at 1 on the bottom edge and 0 on the top. MapTexCoord
  // then carries each corner through the material's own mapping.
  static constexpr RasterTexCoord kFace[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  RasterTexCoord uv[4];
  const RasterTexCoord* texCoords[4];
  for (int i = 0; i < 4; ++i) {
    screen[i] = RasterVertex{projected[i].x, projected[i].y, projected[i].depth, projected[i].invDepth};
    positions[i] = &screen[i];
    uv[i] = m->MapTexCoord(kFace[i]);
    texCoords[i] = &uv[i];
  }
  // Whatever the material's shading, a sprite is an unlit affine quadrilateral.
  SubmitTextured4(*m, positions, texCoords);
}

bool QVBitmapFramePart::Read(StreamIO& s, void* argument) {
  if (!QVPartBase::Read(s, argument)) return false;
  int32_t fixedScale = 0;
  if (!ReadStoredWord(s, &material) || !ReadStoredWord(s, &xOffset) || !ReadStoredWord(s, &yOffset) ||
      !ReadStoredWord(s, &fixedScale) || !ReadStoredWord(s, &squishRotate))
    return false;
  // The file holds the scale in 16.16: a word of 98304 reads as 1.5.
  scale = static_cast<float>(fixedScale) / 65536.0f;
  return true;
}

BodyRead QVBitmapFramePart::ReadBody(const uint8_t* body, int32_t size, void* argument, QVBitmapFramePart& part) {
  // As Read: a refused base ends the reading before the words are met.
  const BodyRead base = ReadPartRecordBody(body, size, argument, part);
  if (base != BodyRead::Made) return base;
  // The base record takes 24 bytes and the five words 20, so a body under 44 bytes is short. The
  // check must stand before the loads, which go straight to memory. The word order has to stay the
  // same here, in Read and in Write.
  if (size < 24 + 20) return BodyRead::Short;
  const uint8_t* w = body + 24;
  part.material = LoadLeI32(w);
  part.xOffset = LoadLeI32(w + 4);
  part.yOffset = LoadLeI32(w + 8);
  part.scale = static_cast<float>(LoadLeI32(w + 12)) / 65536.0f;
  part.squishRotate = LoadLeI32(w + 16);
  return BodyRead::Made;
}

void QVBitmapFramePart::Write(StreamIO& s, void* argument) {
  QVPartBase::Write(s, argument);
  WriteStoredWord(s, material);
  WriteStoredWord(s, xOffset);
  WriteStoredWord(s, yOffset);
  // Goes back to the 16.16 word that Read divides by 65536.
  WriteStoredWord(s, ToFixed(scale));
  WriteStoredWord(s, squishRotate);
}

void QVBitmapFramePart::Dump(int32_t level, int32_t indent) {
  QVPartBase::Dump(level, indent);
  if (level == 0) return;
  const int w = indent + 1;
  std::printf("%*cmat: %4d\n", w, ' ', static_cast<int>(material));
  std::printf("%*cx-offset: %d, y-offset: %4d, scale: %4.2f\n", w, ' ', static_cast<int>(xOffset),
              static_cast<int>(yOffset), static_cast<double>(scale));
  std::printf("%*csquish & rotate? %c\n", w, ' ', squishRotate ? 'y' : 'n');
}

// --- shape instance ---

template <class Fn>
void QVShapeInstance::Prepared(int32_t clip, Fn draw) {
  if (clip == kClipOutside || !shape) return;
  const bool frames = shape->fnSequences > 0;
  // The published pointer leads into this instance's own vector, so draw must not resize it. It is
  // withdrawn after drawing so that no later shape picks up these frames.
  if (frames) PublishSequenceFrames(currentFrames.data(), static_cast<int32_t>(currentFrames.size()));
  QVMaterialList* own = shape->materialList;
  // The shape passes its materialList to the render context when it draws, so swapping it here is
  // how an instance's own materials take effect. The shape's list must come back afterwards, or
  // its destructor would delete the instance's list instead.
  if (materialList) shape->materialList = materialList;
  if (loadsOwnPose)
    if (QVCamera* camera = CurrentCamera()) {
      // The pose is brought up to date and given to the camera before draw, since the shape's
      // sphere test and its parts work from the camera's object transform.
      pose.UpdatePose();
      camera->SetObjectTransform(pose.pose);
    }
  draw();
  shape->materialList = own;
  if (frames) PublishSequenceFrames(nullptr, 0);
}

void QVShapeInstance::Render(int32_t clip) {
  Prepared(clip, [&] { shape->Render(clip); });
}

void QVShapeInstance::RenderBounds(int32_t clip) {
  Prepared(clip, [&] { shape->RenderBounds(clip); });
}

void QVShapeInstance::RenderPartBounds(int32_t clip) {
  Prepared(clip, [&] { shape->RenderAllBounds(clip); });
}

int32_t QVShapeInstance::CollectParts(CollectList& list) { return shape ? shape->Collect(list) : 0; }

// Tests the whole shapes first and the parts only when those meet. The first pair found, in A's
// order, ends the search; outPair may be null and is left alone when nothing hits.
int32_t QVShapeInstance::Collide(const Transform3& transformA, QVShapeInstance& other, const Transform3& transformB,
                                 QVPartBase* outPair[2]) {
  if (!shape || !other.shape) return 0;
  // B in A's object space: B's transform followed by the inverse of A's.
  Transform3 toA = transformA;
  // Inverts a copy in place, as transformA is the caller's. With no rotation, A at x 10 and B at x
  // 13 give a relative offset of 3.
  InvertTransform(toA);
  Transform3 relative;
  MultiplyTransforms(transformB, toA, relative);
  CollectList a, b;
  CollectParts(a);
  other.CollectParts(b);
  if (a.count == 0 || b.count == 0 || !a.parts[0]->HitTest(relative, *b.parts[0])) return 0;
  // Starts at 1 because entry 0 is the shape itself, already tested above. Every remaining part of
  // A may meet every one of B, so the cost grows with the product of the two counts.
  for (int32_t i = 1; i < a.count; ++i)
    for (int32_t j = 1; j < b.count; ++j)
      if (a.parts[i]->HitTest(relative, *b.parts[j])) {
        if (outPair) {
          outPair[0] = a.parts[i];
          outPair[1] = b.parts[j];
        }
        return 1;
      }
  return 0;
}

CameraRenderTarget CurrentContextTarget() {
  CameraRenderTarget target;
  RenderContext* rc = RenderContext::Current();
  // Without a context the target keeps its defaults and no clip callback is set here.
  if (!rc) return target;
  target.subPixelShift = rc->shift;
  target.clipToViewport = ClipToViewport;
  // A bare pointer that ClipToViewport casts back, so the target must not be used after the
  // context is gone.
  target.user = rc;
  return target;
}

// Emptying the record makes a second call do nothing, and lets go of the surface pointer.
void RestoreViewportClip() {
  if (V().surface) V().surface->clip = V().saved;
  V() = ViewportClip{};
}

namespace {
// Forgets the surface without writing to it, unlike RestoreViewportClip.
void ResetViewportClipForTest() { V() = ViewportClip{}; }
// The variable exists for its initializer, which registers the reset during static initialization.
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&ResetViewportClipForTest);
}  // namespace
