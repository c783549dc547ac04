/*
 * Draws a world-space segment as one screen line. The object keeps the end points and colour and
 * copies them into its single item, which does the camera work and the drawing. PrepareDraw
 * transforms, clips and projects the ends, then tests the result against the viewport; Render uses
 * the screen ends left by that step, so it must come after it.
 */
#include "render3d/objects/line_object.h"

#include <algorithm>
#include <cmath>

#include "gfx/draw_table.h"
#include "gfx/gfx_palette.h"
#include "gfx/gfx_surface.h"
#include "render3d/objects/object_seams.h"
#include "render3d/shapes/render_context.h"
#include "services/block_pool.h"

namespace {

BlockPool* gLinePool = nullptr;
BlockPool* gLineItemPool = nullptr;


}  // namespace

// The signs and sizes of num and den are compared first, so the division happens only when t lies
// in 0 to 1, ends included. For the plane y = 6 and ends at y 2 and 10, den is 8, num is 4 and t
// is 0.5. A segment parallel to the plane gives 0, even when it lies in it.
int32_t IntersectSegmentPlane(const Vector3& n, float d, const Vector3& p0, const Vector3& p1, Vector3* out) {
  Vector3 delta = p1 - p0;
  float den = Dot(n, delta);
  if (den == 0) return 0;
  float num = -(Dot(n, p0) + d);
  if (den < 0) {
    if (num > 0 || den > num) return 0;
  } else {
    if (num < 0 || den < num) return 0;
  }
  float t = num / den;
  if (out) *out = {p0.x + delta.x * t, p0.y + delta.y * t, p0.z + delta.z * t};
  return 1;
}

// ---- line item ----------------------------------------------------------------------------

TDLineItem::TDLineItem(TDLineObject* owner, int32_t c) : TDShapeItem(owner), colour(c), line(owner) {}

void* TDLineItem::operator new(size_t size) noexcept { return PoolAlloc(gLineItemPool, sizeof(TDLineItem), size); }
void TDLineItem::operator delete(void* p) { PoolFree(gLineItemPool, p); }
void TDLineItem::FreePool() { PoolDestroy(gLineItemPool); }

// Half the length, cut to a whole number: a segment 7 long gives 3.
int32_t TDLineItem::GetRadius() {
  Vector3 d = endB - endA;
  return static_cast<int32_t>(std::sqrt(Dot(d, d)) / 2);
}

// The clip plane follows the camera drawing now, so a later change of its near distance
// clips where it draws.
void TDLineItem::UpdateScreenExtent() {
  QVCamera* camera = CurrentCamera();
  // Cleared first, so that every early return leaves a collapsed line, which Render skips.
  x0 = y0 = x1 = y1 = 0;
  if (!camera) return;
  // The end points are already in world space, so no object transform may apply to them.
  LoadIdentityObjectTransform(*camera);
  TransformPoint(endA, camera->worldToCamera, cameraA);
  TransformPoint(endB, camera->worldToCamera, cameraB);
  float limit = camera->nearDistance + kLineClipMargin;
  bool aBehind = cameraA.y <= limit, bBehind = cameraB.y <= limit;
  if (aBehind && bBehind) return;
  Vector3 a = cameraA, b = cameraB;
  // Only the end behind the plane is replaced, and only in the local copies; cameraA and cameraB
  // keep the unclipped ends that IsVisible tests.
  if (aBehind != bBehind) {
    Vector3 crossing;
    if (!IntersectSegmentPlane(Vector3{0, 1, 0}, -limit, a, b, &crossing)) return;
    (bBehind ? b : a) = crossing;
  }
  ProjectedVertex pa, pb;
  camera->ProjectPoint(a, pa);
  camera->ProjectPoint(b, pb);
  int32_t shift = CurrentShift();
  // The shift drops the fraction bits of the projected coordinates: with a shift of 4, 163 becomes
  // 10.
  x0 = pa.x >> shift;
  y0 = pa.y >> shift;
  x1 = pb.x >> shift;
  y1 = pb.y >> shift;
}

bool TDLineItem::IsVisible() {
  QVCamera* camera = CurrentCamera();
  if (!camera) return false;
  float limit = camera->nearDistance + kLineClipMargin;
  if (cameraA.y <= limit && cameraB.y <= limit) return false;
  // The ends come in either order, so they are sorted into a proper rectangle for the viewport
  // test.
  ViewportRect r{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
  return MeetsViewport(*camera, r);
}

void TDLineItem::Render(int32_t) {
  if (x0 == x1 && y0 == y1) return;
  BindTextures();
  if (owner) owner->BeforeRender(1);
  RenderContext* context = RenderContext::Current();
  GFXSurface* surface = context ? context->surface : nullptr;
  GFXPalette* palette = surface ? surface->palette : nullptr;
  int32_t c = colour;
  if (palette && owner && (owner->flags & kObjHazed) && palette->shadeTable) {
    // Picks the middle shade of the haze level's block of rows: with 4 shade bits and level 2, the
    // row is 32 + 7 = 39. Each row holds 256 colours.
    int32_t row = (palette->hazeLevel << palette->shadeBits) + ((1 << palette->shadeBits) - 1) / 2;
    c = palette->shadeTable[static_cast<size_t>(row) * 256 + static_cast<uint8_t>(colour)];
  }
  // Cleared after use, so that this haze level does not carry over to what is drawn next.
  if (palette) palette->hazeLevel = 0;
  if (surface) {
    IntPoint a{x0, y0}, b{x1, y1};
    const DrawTable* table = surface->GetDrawTable();
    if (table && table->line) table->line(surface, &a, &b, c);
  }
  if (owner) owner->AfterRender(1);
}

// ---- line object --------------------------------------------------------------------------

TDLineObject::TDLineObject(int32_t c, int32_t t)
    : TDBaseObject(1, static_cast<uint32_t>(c & 0xFF) << 24 | static_cast<uint32_t>(t & 0xFF) << 16) {}
TDLineObject::~TDLineObject() { TDLineObject::Unload(); }

void* TDLineObject::operator new(size_t size) noexcept { return PoolAlloc(gLinePool, sizeof(TDLineObject), size); }
void TDLineObject::operator delete(void* p) { PoolFree(gLinePool, p); }
void TDLineObject::FreePool() {
  PoolDestroy(gLinePool);
  TDLineItem::FreePool();
}

void TDLineObject::Reset() {
  TDBaseObject::Reset();
  count = 1;
}

// Ends and colour set before loading are kept in the object and handed to the item here. If the
// item cannot be allocated, the object still counts as loaded, and Item() gives null.
uint32_t TDLineObject::LoadShapes(int32_t) {
  if (Loaded()) return kObjLoaded;
  items = new TDShapeItem*[1]();
  auto* item = new TDLineItem(this, colour);
  items[0] = item;
  if (item) {
    item->dotRange = ObjRangeWorld(ClassCode(), TypeCode(), 4);
    item->endA = position;
    item->endB = endB;
  }
  level = 0;
  SetFlags(kObjLoaded);
  return kObjLoaded;
}

int32_t TDLineObject::Unload() {
  if (!Loaded()) return 0;
  DropItems();
  return 1;
}

// The item has its own copy of the colour, so a loaded line needs both changed.
void TDLineObject::SetColour(int32_t c) {
  colour = c;
  if (TDLineItem* item = Item()) item->colour = c;
}

void TDLineObject::SetEndPoints(const Vector3& a, const Vector3& b) {
  position = a;
  endB = b;
  if (TDLineItem* item = Item()) {
    item->endA = a;
    item->endB = b;
  }
}

// With no turn, a start of (10, 20, 0) and a length of 5 put end B at (10, 15, 0).
void TDLineObject::SetFromAngles(const Vector3& start, const Vector3& a, float length) {
  angles = a;
  Transform3 turn;
  TransformFromEuler(a, turn);
  Vector3 arm;
  RotateByTransform(Vector3{0, -length, 0}, turn, arm);
  SetEndPoints(start, Vector3{start.x + arm.x, start.y + arm.y, start.z + arm.z});
}

void TDLineObject::SetPosition(const Vector3& p) {
  position = p;
  if (TDLineItem* item = Item()) item->endA = item->endB = p;
}

void TDLineObject::SelectDetail() {
  level = 0;
  if (TDLineItem* item = Item()) {
    item->cameraPos = cameraPos;
    item->UpdateScreenExtent();
  }
}

// SelectDetail must run first, because IsVisible reads the camera and screen ends it works out.
int32_t TDLineObject::PrepareDraw() {
  SelectDetail();
  TDLineItem* item = Item();
  return item && item->IsVisible() ? 1 : 0;
}
