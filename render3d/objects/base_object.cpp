#include "render3d/objects/base_object.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "gfx/gfx_surface.h"
#include "gfx/texture_bitmap.h"
#include "gfx/texture_page.h"
#include "platform/trace.h"
#include "render3d/objects/ground_objects.h"
#include "render3d/objects/object_seams.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/render_context.h"
#include "render3d/shapes/shape.h"
#include "services/block_pool.h"
#include "services/resource_cache.h"
#include "services/state_reset.h"

namespace {

TDBaseObject* gHead = nullptr;
TDBaseObject* gTail = nullptr;
BlockPool* gSharedPool = nullptr;
BlockPool* gShapeItemPool = nullptr;
BlockPool* gPointItemPool = nullptr;
BlockPool* gBillBoardPool = nullptr;

// The queue's members in queue order (null where one left early), so that clearing walks an
// array instead of chasing links; reserved for the world view's 1,500 so frames allocate nothing.
std::vector<TDBaseObject*> gQueued;
const bool kQueueReserved = (gQueued.reserve(1500), true);
std::vector<TDBaseObject*>& Queued() { return gQueued; }

// Tests start from an empty queue; the pools are left to whoever still holds objects.
const bool kRegistered = RegisterStateReset([] {
  gHead = gTail = nullptr;
  Queued().clear();
});


GFXPalette* SurfacePalette() {
  RenderContext* context = RenderContext::Current();
  return context && context->surface ? context->surface->palette : nullptr;
}

void SetHaze(int32_t level) {
  if (GFXPalette* palette = SurfacePalette()) palette->hazeLevel = level;
}

// The palette's haze level for a depth: the terrain's 0-65535 scaled to the haze bits.
int32_t HazeLevelOf(float depth) {
  GFXPalette* palette = SurfacePalette();
  if (!palette) return 0;
  return static_cast<int32_t>((static_cast<int64_t>(ObjHazeLevel(depth)) * ((1 << palette->hazeBits) - 1)) >> 16);
}

// The colour a hazed dot or line takes: the shade table's middle shade at the haze level.
int32_t HazedColour(int32_t colour, int32_t hazeLevel) {
  GFXPalette* palette = SurfacePalette();
  if (!palette || !palette->shadeTable) return colour;
  int32_t row = (hazeLevel << palette->shadeBits) + ((1 << palette->shadeBits) - 1) / 2;
  return palette->shadeTable[static_cast<size_t>(row) * 256 + static_cast<uint8_t>(colour)];
}

}  // namespace

void* PoolAlloc(BlockPool*& pool, size_t elementSize, size_t size) {
  if (size > elementSize) return nullptr;
  if (!pool) pool = new BlockPool(100, 50, static_cast<int32_t>(elementSize));
  return pool->Alloc();
}
void PoolFree(BlockPool* pool, void* p) {
  if (p && pool) pool->Free(p);
}
void PoolDestroy(BlockPool*& pool) {
  delete pool;
  pool = nullptr;
}

void ShapeFileName(uint32_t c, uint32_t t, int32_t level, char out[16]) {
  std::snprintf(out, 16, "%08x.dts", (c & 0xFF) << 24 | (t & 0xFF) << 16 | 0x8000u | (level & 0xF) << 8);
}
void MaterialListFileName(uint32_t c, uint32_t t, int32_t level, char out[16]) {
  std::snprintf(out, 16, "%08x.dml", (c & 0xFF) << 24 | (t & 0xFF) << 16 | 0x9000u | (level & 0xF) << 8);
}

// ---- shape item ---------------------------------------------------------------------------

TDShapeItem::~TDShapeItem() { TDShapeItem::Unload(); }

void* TDShapeItem::operator new(size_t size) noexcept { return PoolAlloc(gShapeItemPool, sizeof(TDShapeItem), size); }
void TDShapeItem::operator delete(void* p) { PoolFree(gShapeItemPool, p); }
void TDShapeItem::FreePool() { PoolDestroy(gShapeItemPool); }


int32_t TDShapeItem::Load(const char* shapeFile, const char* listFile, int32_t bindNow, int32_t wantPrivate) {
  std::snprintf(shapeName, sizeof shapeName, "%s", shapeFile ? shapeFile : "");
  std::snprintf(materialListName, sizeof materialListName, "%s", listFile ? listFile : "");
  shape = dynamic_cast<QVShape*>(LoadCachedClassItem(ResourceType::kShape, shapeName));
  if (shape && shape->fnSequences > 0 && shape->sequenceLengths) {
    frameCounts.assign(shape->sequenceLengths, shape->sequenceLengths + shape->fnSequences);
    currentFrames.assign(static_cast<size_t>(shape->fnSequences), 0);
  }
  materialList = dynamic_cast<QVMaterialList*>(LoadCachedClassItem(ResourceType::kMaterialList, materialListName));
  if (!materialList && materialListName[0]) ReleaseCachedResource(materialListName);
  if (materialList && wantPrivate) {
    privateList = new QVMaterialList(*materialList);
    privateCopy = 1;
    materialList = privateList;
  }
  if (bindNow) BindTextures();
  return 1;
}

void TDShapeItem::BindTextures() {
  if (bound || !materialList) return;
  SetTextureSourceHooks(LoadTextureBitmap, FreeTextureBitmap);
  // The flight's palette; without one, binding takes the current context's (or none).
  materialList->BindAll(ObjPalette());
  bound = 1;
  SetTextureSourceHooks(nullptr, nullptr);
}

int32_t TDShapeItem::Unload() {
  if (shape) ReleaseCachedResource(shapeName);
  if (materialList) {
    if (bound) materialList->UnbindAll();
    ReleaseCachedResource(materialListName);
  }
  delete privateList;
  privateList = nullptr;
  privateCopy = 0;
  shape = nullptr;
  materialList = nullptr;
  bound = 0;
  flags = 0;
  return 1;
}

int32_t TDShapeItem::GetRadius() { return ShapeRadius(); }

bool TDShapeItem::IsVisible() {
  QVCamera* camera = CurrentCamera();
  return camera && ShapeVisibleIn(*camera, CurrentShift(), GetRadius());
}



void TDShapeItem::Render(int32_t code) {
  QVCamera* camera = CurrentCamera();
  if (!camera) return;
  Transform3 toWorld;
  TransformFromEuler(angles, toWorld);
  toWorld.translation = worldPos;
  camera->SetObjectTransform(toWorld);
  BindTextures();
  if (owner) owner->BeforeRender(code);
  if (flags & kObjHazed) SetHaze(HazeLevelOf(cameraPos.y));
  QVShapeInstance::Render(kObjectRenderCode);
  SetHaze(0);
  if (owner) owner->AfterRender(code);
}

// ---- point item ---------------------------------------------------------------------------

void* TDPointItem::operator new(size_t size) noexcept { return PoolAlloc(gPointItemPool, sizeof(TDPointItem), size); }
void TDPointItem::operator delete(void* p) { PoolFree(gPointItemPool, p); }
void TDPointItem::FreePool() { PoolDestroy(gPointItemPool); }

void TDPointItem::UpdateScreenExtent() {
  QVCamera* camera = CurrentCamera();
  if (!camera) {
    rect = {};
    return;
  }
  ExtentIn(*camera, CurrentShift());
}


bool TDPointItem::IsVisible() {
  QVCamera* camera = CurrentCamera();
  return camera && VisibleIn(*camera);
}



void TDPointItem::Render(int32_t) {
  bound = 1;
  if (owner) owner->BeforeRender(1);
  SetHaze(0);
  int32_t c = colour;
  if (flags & kObjHazed) c = HazedColour(colour, HazeLevelOf(cameraPos.y));
  RenderContext* context = RenderContext::Current();
  if (context && context->surface) {
    const DrawTable* table = context->surface->GetDrawTable();
    if (rect.left == rect.right && rect.top == rect.bottom) {
      IntPoint p{rect.left, rect.top};
      if (table && table->point) table->point(context->surface, &p, c);
    } else {
      ScreenRect r{rect.left, rect.top, rect.right, rect.bottom};
      if (table && table->fillRect) table->fillRect(context->surface, &r, c);
    }
  }
  if (owner) owner->AfterRender(1);
}

// ---- billboard item -----------------------------------------------------------------------

void* TDBillBoardItem::operator new(size_t size) noexcept {
  return PoolAlloc(gBillBoardPool, sizeof(TDBillBoardItem), size);
}
void TDBillBoardItem::operator delete(void* p) { PoolFree(gBillBoardPool, p); }
void TDBillBoardItem::FreePool() { PoolDestroy(gBillBoardPool); }

TDBillBoardItem::~TDBillBoardItem() { TDBillBoardItem::Unload(); }

int32_t TDBillBoardItem::Load(const char* name, const char*, int32_t, int32_t) {
  std::snprintf(bitmapName, sizeof bitmapName, "%s", name ? name : "");
  bitmap = static_cast<GFXBitmap*>(LoadCachedResource(ResourceType::kBitmap, bitmapName));
  if (bitmap) bitmap->flags |= 1u;
  return 1;
}

int32_t TDBillBoardItem::Unload() {
  if (bitmap) ReleaseCachedResource(bitmapName);
  bitmap = nullptr;
  return 1;
}

void TDBillBoardItem::UpdateScreenExtent() {
  QVCamera* camera = CurrentCamera();
  rect = {};
  if (!camera || cameraPos.y <= camera->nearDistance) return;
  // A camera-space point projects without the object transform (PrepareDraw loaded it anyway).
  const int32_t shift = CurrentShift();
  ProjectedVertex centre, side;
  camera->ProjectPoint(cameraPos, centre);
  camera->ProjectPoint(Vector3{cameraPos.x - static_cast<float>(size), cameraPos.y, cameraPos.z}, side);
  int32_t sx = centre.x >> shift, sy = centre.y >> shift;
  int32_t e = size == 1 ? 1 : std::abs(sx - (side.x >> shift));
  // Kept as left, top, right, bottom: the square of side e.
  rect = {sx - e / 2, sy - e / 2, sx - e / 2 + e, sy - e / 2 + e};
}

bool TDBillBoardItem::IsVisible() {
  QVCamera* camera = CurrentCamera();
  if (!camera || cameraPos.y <= camera->nearDistance) return false;
  if (!(flags & kObjNoCulling) && cameraPos.y > static_cast<float>(dotRange)) return false;
  return MeetsViewport(*camera, rect);
}

void TDBillBoardItem::Render(int32_t) {
  bound = 1;
  if (owner) owner->BeforeRender(1);
  if (flags & kObjHazed) SetHaze(HazeLevelOf(cameraPos.y));
  RenderContext* context = RenderContext::Current();
  if (bitmap && context && context->surface) {
    const DrawTable* table = context->surface->GetDrawTable();
    IntPoint at{rect.left, rect.top};
    IntPoint extent{rect.right - rect.left, rect.bottom - rect.top};
    if (table && table->stretchBitmap) table->stretchBitmap(context->surface, bitmap, &at, &extent, 0);
  }
  SetHaze(0);
  if (owner) owner->AfterRender(1);
}

// ---- base object --------------------------------------------------------------------------

TDBaseObject::TDBaseObject(int32_t levels, uint32_t objectId) : count(std::max(levels, 1)), id(objectId) {
  TDBaseObject::Reset();
}

TDBaseObject::~TDBaseObject() {
  TDBaseObject::Unload();
  // An object whose id was cleared while loaded skips the unload; it must still free its items
  // and leave the queue.
  if (Loaded()) DropItems();
  Unlink();
}

void* TDBaseObject::operator new(size_t size) noexcept { return PoolAlloc(gSharedPool, kSharedPoolElementSize, size); }
void TDBaseObject::operator delete(void* p) { PoolFree(gSharedPool, p); }

void TDBaseObject::FreePools() {
  PoolDestroy(gSharedPool);
  TDShapeItem::FreePool();
  TDPointItem::FreePool();
  TDBillBoardItem::FreePool();
}

void TDBaseObject::Reset() {
  rangesRead_ = false;
  position = {};
  angles = {};
  next = prev = nullptr;
  // A loaded object keeps its items (dropping the array would lose them).
  if (items && Loaded()) {
    Unlink();
    flags = kObjResetFlags | kObjLoaded;
    level = 0;
    MergeFlags();
    return;
  }
  items = nullptr;
  level = 0;
  flags = kObjResetFlags;
}

TDShapeItem** TDBaseObject::NewItemArray(int32_t levels) {
  if (levels <= kInlineItems) {
    std::fill(std::begin(inlineItems_), std::end(inlineItems_), nullptr);
    return inlineItems_;
  }
  return new TDShapeItem*[static_cast<size_t>(levels)]();
}

void TDBaseObject::MergeNewFlags() {
  if (!items) return;
  if (items != mergedItems_) {
    mergedItems_ = items;
    mergedBits_ = 0;
  }
  const uint32_t fresh = flags & ~mergedBits_;
  if (fresh == 0) return;
  for (int32_t i = 0; i < count; ++i)
    if (items[i]) items[i]->MergeFlags(fresh);
  mergedBits_ |= fresh;
}

void TDBaseObject::SetPosition(const Vector3& p) {
  position = p;
  if (!items) return;
  for (int32_t i = 0; i < count; ++i)
    if (items[i]) items[i]->worldPos = p;
}

int32_t TDBaseObject::GetRadius() {
  TDShapeItem* item = GetCurrentItem();
  return item ? item->GetRadius() : 0;
}

void TDBaseObject::RemapMaterials(TDShapeItem* item) {
  QVMaterialList* list = item ? item->materialList : nullptr;
  if (!list) return;
  for (int32_t i = 0; i < list->materialsPerRow; ++i)
    if (QVMaterial* m = list->Face(i)) RemapMaterial(m);
}

uint32_t TDBaseObject::LoadShapes(int32_t bindAll) {
  if (id == 0) return 0;
  if (Loaded()) return kObjLoaded;
  flags &= ~kObjQueued;
  items = NewItemArray(count);
  uint32_t c = ClassCode(), t = TypeCode();
  dotColor = ObjDotColor(c, t);
  int32_t dotRange = ObjRangeWorld(c, t, 4);
  for (int32_t L = 0; L + 1 < count; ++L) {
    TDShapeItem* item = new TDShapeItem(this);
    items[L] = item;
    if (!item) continue;
    char shapeFile[16], listFile[16];
    ShapeFileName(c, t, L, shapeFile);
    MaterialListFileName(c, t, L, listFile);
    item->Load(shapeFile, listFile, 0, 0);
    RemapMaterials(item);
    if (L == count - 2 || bindAll) item->BindTextures();
    item->MergeFlags(flags);
    item->dotColor = dotColor;
    item->dotRange = dotRange;
  }
  int32_t size = count >= 2 && items[count - 2] ? items[count - 2]->GetRadius() : 0;
  TDPointItem* dot = new TDPointItem(this, size, dotColor);
  items[count - 1] = dot;
  if (dot) {
    dot->MergeFlags(flags);
    dot->dotColor = dotColor;
    dot->dotRange = dotRange;
  }
  SetFlags(kObjLoaded);
  return kObjLoaded;
}

// Only this file asks, so it may be inline here.
inline bool TDBaseObject::InQueue() const { return prev != nullptr || gHead == this; }

void TDBaseObject::Unlink() {
  if (!InQueue()) return;
  std::vector<TDBaseObject*>& queued = Queued();
  if (queueSlot_ < queued.size() && queued[queueSlot_] == this) queued[queueSlot_] = nullptr;
  if (prev) prev->next = next;
  if (next) next->prev = prev;
  if (gHead == this) gHead = next;
  if (gTail == this) gTail = prev;
  next = prev = nullptr;
  flags &= ~kObjQueued;
}

void TDBaseObject::DropItems() {
  Unlink();
  if (items) {
    for (int32_t i = 0; i < count; ++i) delete items[i];
    if (items == inlineItems_)
      std::fill(std::begin(inlineItems_), std::end(inlineItems_), nullptr);
    else
      delete[] items;
  }
  items = nullptr;
  mergedItems_ = nullptr;  // a new array may come at the same address
  kindsFor_ = nullptr;
  mergedBits_ = 0;
  rangesRead_ = false;
  flags &= ~kObjLoaded;
}

int32_t TDBaseObject::Unload() {
  if (id == 0 || !Loaded()) return 0;
  DropItems();
  id = 0;
  return 1;
}

void TDBaseObject::QueueForDraw() {
  // Still linked after drawing (the bit is gone, the links stay until the queue is cleared).
  if (!Loaded() || (flags & kObjQueued) || InQueue()) return;
  prev = gTail;
  next = nullptr;
  if (gTail)
    gTail->next = this;
  else
    gHead = this;
  gTail = this;
  std::vector<TDBaseObject*>& queued = Queued();
  queueSlot_ = static_cast<uint32_t>(queued.size());
  queued.push_back(this);
  SetFlags(kObjQueued);
}

void TDBaseObject::ClearDrawQueue() {
  // The array holds the queue's members (and nulls for those that left): no link chasing.
  std::vector<TDBaseObject*>& queued = Queued();
  for (TDBaseObject* o : queued) {
    if (!o) continue;
    o->flags &= ~kObjQueued;
    o->MergeFlags();
    o->next = o->prev = nullptr;
  }
  queued.clear();
  gHead = gTail = nullptr;
}

TDBaseObject* TDBaseObject::DrawQueueHead() { return gHead; }
int32_t TDBaseObject::DrawQueueLength() {
  int32_t n = 0;
  for (TDBaseObject* o = gHead; o; o = o->next) ++n;
  return n;
}

// Drawing ends the object's turn in this frame; the queue links stay for the walker.
void TDBaseObject::AfterRender(int32_t) { ClearFlags(kObjQueued); }

void TDBaseObject::RenderCurrent(int32_t code) {
  if (TDShapeItem* item = GetCurrentItem()) item->Render(code);
}

void TDBaseObject::CopyPoseToCurrent() { CopyPoseTo(GetCurrentItem(), *this, CurrentCamera(), CurrentShift()); }

void TDBaseObject::ReadRanges() {
  float largest = -std::numeric_limits<float>::infinity();
  for (int32_t column = 0; column < 5; ++column) {
    ranges_[column] = static_cast<float>(ObjRangeWorld(ClassCode(), TypeCode(), column));
    largest = std::max(largest, ranges_[column]);
    reach_[column] = column < count ? largest : std::numeric_limits<float>::infinity();
  }
  rangesRead_ = true;
}

void TDBaseObject::SelectDetail() { SelectDetailIn(CurrentCamera(), CurrentShift()); }

void TDBaseObject::TraceDetail(int32_t visible) const {
  platform::Trace("detail %08x depth %.1f level %d range %d visible %d", id, static_cast<double>(cameraPos.y), level,
                  (flags & kObjInRange) ? 1 : 0, visible);
}

int32_t TDBaseObject::PrepareDraw() {
  QVCamera* camera = CurrentCamera();
  if (!camera) return 0;
  LoadIdentityObjectTransform(*camera);
  base_object_detail::ToCamera(position, camera->worldToCamera, cameraPos);
  // Subclasses may choose their detail differently: the virtual step.
  SelectDetail();
  const int32_t visible = ItemVisible(GetCurrentItem(), *camera, CurrentShift());
  if (platform::TraceEnabled("detail")) TraceDetail(visible);
  return visible;
}

TDBaseObject* TDBaseObject::QueuedAt(int32_t slot) {
  const std::vector<TDBaseObject*>& queued = Queued();
  return slot >= 0 && static_cast<size_t>(slot) < queued.size() ? queued[static_cast<size_t>(slot)] : nullptr;
}

int32_t TDBaseObject::QueueSlots() { return static_cast<int32_t>(Queued().size()); }

namespace {

// What the batch pass reads of the camera once per frame: the perspective projection's factors,
// the near distance and the viewport the rectangles are met against.
struct Lens {
  float xScale, yScale, xCentre, yCentre, nearDistance;
  int32_t shift;
  ViewportRect viewport;

  explicit Lens(const QVCamera& camera, int32_t s)
      : xScale(camera.xScale),
        yScale(camera.yScale),
        xCentre(camera.xCentre),
        yCentre(camera.yCentre),
        nearDistance(camera.nearDistance),
        shift(s),
        viewport(camera.viewport) {}
  // ProjectAtDepth's arithmetic for one coordinate at 1/depth w, shifted to pixels.
  int32_t X(float x, float w) const { return RoundToInt32(x * w * xScale + xCentre) >> shift; }
  int32_t Y(float z, float w) const { return RoundToInt32(yCentre - z * w * yScale) >> shift; }
  bool Meets(const ViewportRect& rect) const {
    if (object_seams_detail::gSeams.intersectRects) {
      ViewportRect out;
      return object_seams_detail::gSeams.intersectRects(rect, viewport, &out);
    }
    // ObjIntersectRects' own answer, its four comparisons taken together.
    const int across = std::max(rect.left, viewport.left) <= std::min(rect.right, viewport.right);
    const int down = std::max(rect.top, viewport.top) <= std::min(rect.bottom, viewport.bottom);
    return (across & down) != 0;
  }
};

// The far dot's extent and visibility at camera position c (depth above the near distance and
// above 0): TDPointItem's ExtentIn and VisibleIn with the camera's values in hand.
inline int32_t DotVisible(TDPointItem& dot, const Vector3& c, const Lens& lens) {
  const float w = 1.0f / c.y;
  const int32_t sx = lens.X(c.x, w), sy = lens.Y(c.z, w);
  ViewportRect rect{sx, sy, sx, sy};
  if (dot.size != 1) {
    const int32_t side = sx - lens.X(c.x - static_cast<float>(dot.size), w);
    const int32_t d = side < 0 ? -side : side;
    const int32_t a = d / 2;
    const int32_t grow = d > 3 ? a : 0;
    rect = {sx - grow, sy - grow, sx + a, sy + a};
  }
  dot.rect = rect;
  const bool inRange = (dot.flags & kObjNoCulling) != 0 || !(c.y > static_cast<float>(dot.dotRange));
  return static_cast<int32_t>(inRange) & static_cast<int32_t>(lens.Meets(rect));
}

// A placed shape's visibility (ShapeVisibleIn) at camera position c, depth above 0.
inline int32_t ShapeVisible(TDShapeItem& item, const Vector3& c, const Lens& lens) {
  if (lens.nearDistance >= c.y) return 0;
  if (!(item.flags & kObjNoCulling) && static_cast<float>(item.dotRange) < c.y) return 0;
  const float r = static_cast<float>(item.ShapeRadius());
  const float w = 1.0f / c.y;
  const int32_t x0 = lens.X(c.x - r, w), y0 = lens.Y(c.z + r, w), x1 = lens.X(c.x + r, w), y1 = lens.Y(c.z - r, w);
  item.rect = {x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, x0 < x1 ? x1 : x0, y0 < y1 ? y1 : y0};
  return lens.Meets(item.rect) ? 1 : 0;
}

}  // namespace

void TDBaseObject::ReadItemKinds() {
  plainDots_ = plainShapes_ = 0;
  for (int32_t L = 0; L < count && L < 32; ++L) {
    const TDShapeItem* item = items[L];
    if (!item) continue;
    if (base_object_detail::IsPlainPoint(*item)) plainDots_ |= 1u << L;
    if (base_object_detail::IsPlainShape(*item)) plainShapes_ |= 1u << L;
  }
  kindsFor_ = items;
}

// Inlined into the pass, whose loop it is.
template <class Self>
[[gnu::always_inline]] inline int32_t TDBaseObject::PrepareBatched(DrawFrame& frame, const void* lensPointer,
                                                                    float heading) {
  const Lens& lens = *static_cast<const Lens*>(lensPointer);
  Self& self = static_cast<Self&>(*this);
  base_object_detail::ToCamera(position, frame.camera->worldToCamera, cameraPos);
  const Vector3 c = cameraPos;
  // Points at or behind the eye, or of no depth, take the object's own steps.
  if (!(c.y > 0.0f) || !items || !Loaded()) return PrepareAfterCamera<Self>(frame);
  if constexpr (std::is_same_v<Self, TDInfantryObject>)
    TDBaseObject::SetSequenceFrame(0, InfantryFrame(angles.z, heading, self.walkPhase));
  if constexpr (std::is_same_v<Self, TDProjectileObject>) {
    level = 0;
  } else {
    flags &= ~kObjInRange;
    if (!rangesRead_) ReadRanges();
    if ((flags & kObjNoCulling) || ranges_[0] == 0) {
      level = 0;
    } else {
      // The first of the object's ranges (up to five) that reaches the depth, else the last
      // level and no range bit: counted from the largest ranges so far, without a branch.
      const float d = c.y;
      const int32_t first = (reach_[0] < d) + (reach_[1] < d) + (reach_[2] < d) + (reach_[3] < d) + (reach_[4] < d);
      const bool hit = first < (count < 5 ? count : 5);
      flags |= hit ? kObjInRange : 0u;
      level = hit ? first : count - 1;
      if (level == 0 && count > 1 && frame.HighDetail() == 0) level = 1;
    }
    MergeFlags();
  }
  if (kindsFor_ != items) ReadItemKinds();
  TDShapeItem* item = items[level];
  int32_t visible = 0;
  if (item) {
    item->SetPose(position, angles, c);
    const uint32_t bit = level < 32 ? 1u << level : 0u;
    if (plainDots_ & bit) {
      auto* dot = static_cast<TDPointItem*>(item);
      if (c.y <= lens.nearDistance)
        dot->rect = {};
      else
        visible = DotVisible(*dot, c, lens);
    } else if (plainShapes_ & bit) {
      visible = ShapeVisible(*item, c, lens);
    } else {
      item->UpdateScreenExtent();
      visible = item->IsVisible() ? 1 : 0;
    }
  }
  if constexpr (std::is_same_v<Self, TDArtifactObject>) {
    if ((flags & kObjShadowKind) && self.shadow && level != count - 2)
      SetFlags(kObjDrawShadow);
    else
      flags &= ~kObjDrawShadow;
  }
  if (frame.trace) TraceDetail(visible);
  return visible;
}

int32_t TDBaseObject::PrepareDrawQueue(PreparedObject* out, int32_t room) {
  const std::vector<TDBaseObject*>& queued = Queued();
  if (room <= 0 || queued.empty()) return 0;
  DrawFrame frame;
  frame.camera = CurrentCamera();
  frame.shift = CurrentShift();
  frame.trace = platform::TraceEnabled("detail");
  QVCamera* camera = frame.camera;
  int32_t n = 0;
  // Without a camera nothing is prepared; another kind of camera projects through its own calls.
  // By index: an object queued while the pass runs is prepared too, as the links would reach it.
  if (!camera || &typeid(*camera) != &typeid(QVPerspectiveCamera)) {
    for (size_t i = 0; i < queued.size(); ++i) {
      TDBaseObject* o = queued[i];
      if (!o || !o->PrepareDraw()) continue;
      out[n++] = {o->cameraPos.y, static_cast<int32_t>(i)};
      if (n == room) break;
    }
    return n;
  }
  const Lens lens(*camera, frame.shift);
  const float heading = CameraHeading(*camera);
  LoadIdentityObjectTransform(*camera);
  for (size_t i = 0; i < queued.size(); ++i) {
    TDBaseObject* o = queued[i];
    if (!o) continue;
    int32_t visible = 0;
    switch (o->drawKind_) {
      case DrawKind::kCycle: visible = o->PrepareBatched<TDCycleObject>(frame, &lens, heading); break;
      case DrawKind::kInfantry: visible = o->PrepareBatched<TDInfantryObject>(frame, &lens, heading); break;
      case DrawKind::kProjectile: visible = o->PrepareBatched<TDProjectileObject>(frame, &lens, heading); break;
      case DrawKind::kArtifact: visible = o->PrepareBatched<TDArtifactObject>(frame, &lens, heading); break;
      default:
        visible = o->PrepareDraw();
        // Whatever object transform it left, the next object projects from none.
        LoadIdentityObjectTransform(*camera);
        break;
    }
    // Written whether or not it counts: whether an object shows is as good as random.
    out[n] = {o->cameraPos.y, static_cast<int32_t>(i)};
    n += visible != 0;
    if (n == room) break;
  }
  return n;
}
