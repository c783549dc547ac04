#include "render3d/objects/base_object.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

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
// array instead of chasing links. The first `size` of the slots are in use; there are room for
// the world view's 1,500 from the start, so frames allocate nothing, and the array only grows.
// A few slots past the room stay readable (null or an earlier frame's), so that the pass may
// read the one it fetches ahead without asking where the queue ends.
constexpr size_t kSlotsAhead = 8;
struct DrawQueueSlots {
  std::vector<TDBaseObject*> slots = std::vector<TDBaseObject*>(1500 + kSlotsAhead);
  size_t size = 0;
  size_t room = slots.size() - kSlotsAhead;
  bool Holds(size_t slot) const { return slot < size; }
};
DrawQueueSlots gQueued;
DrawQueueSlots& Queued() { return gQueued; }

// Out of the queue's quick path: a full array doubles.
[[gnu::noinline, gnu::cold]] void GrowQueue() {
  DrawQueueSlots& q = Queued();
  q.slots.resize(q.slots.size() * 2);
  q.room = q.slots.size() - kSlotsAhead;
}

// Tests start from an empty queue; the pools are left to whoever still holds objects.
const bool kRegistered = RegisterStateReset([] {
  gHead = gTail = nullptr;
  Queued().size = 0;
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
  // Objects and items start on a cache line, so the fields the draw pass reads take as few lines as they can.
  if (!pool) pool = new BlockPool(100, 50, static_cast<int32_t>(elementSize), 64);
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
  rangeLevels_ = 0;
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
    ReadItemKinds();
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
  DrawQueueSlots& queued = Queued();
  if (queued.Holds(queueSlot_) && queued.slots[queueSlot_] == this) queued.slots[queueSlot_] = nullptr;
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
  mergedBits_ = 0;
  rangeLevels_ = 0;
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
  if ((flags & (kObjLoaded | kObjQueued)) != kObjLoaded || InQueue()) return;
  prev = gTail;
  next = nullptr;
  if (gTail)
    gTail->next = this;
  else
    gHead = this;
  gTail = this;
  DrawQueueSlots& queued = Queued();
  if (queued.size == queued.room) GrowQueue();
  queueSlot_ = static_cast<uint32_t>(queued.size);
  queued.slots[queued.size++] = this;
  SetFlags(kObjQueued);
}

void TDBaseObject::ClearDrawQueue() {
  // The array holds the queue's members (and nulls for those that left): no link chasing.
  DrawQueueSlots& queued = Queued();
  TDBaseObject* const* slots = queued.slots.data();
  for (size_t i = 0; i < queued.size; ++i) {
    TDBaseObject* o = slots[i];
    if (!o) continue;
    o->flags &= ~kObjQueued;
    o->MergeFlags();
    o->next = o->prev = nullptr;
  }
  queued.size = 0;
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
  rangeLevels_ = ranges_[0] == 0 ? int8_t{-1} : static_cast<int8_t>(std::min(std::max(count, 1), 5));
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
  const DrawQueueSlots& queued = Queued();
  return slot >= 0 && queued.Holds(static_cast<size_t>(slot)) ? queued.slots[static_cast<size_t>(slot)] : nullptr;
}

int32_t TDBaseObject::QueueSlots() { return static_cast<int32_t>(Queued().size); }

namespace {

// How many of four lanes a comparison set, by its mask.
constexpr int8_t kLanesSet[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// What the batch pass reads of the camera once per frame: the perspective projection's factors,
// the near distance, the viewport the rectangles are met against and world-to-camera. With SSE2
// the sums run four lanes at a time, each lane in the scalar code's order, so every answer is
// the same to the bit.
struct Lens {
  float xScale, yScale, xCentre, yCentre, nearDistance;
  int32_t shift;
  ViewportRect viewport;
  bool (*intersect)(const ViewportRect&, const ViewportRect&, ViewportRect*);
  Transform3 toCamera;
#if defined(__SSE2__)
  __m128 column[3], move;
  // Lanes x, y, x, y of the projection; the y lanes are negated before the centre is added,
  // which is the subtraction from the centre.
  __m128 scale, centre, flip;
  __m128i shiftCount;
  // What MeetsLanes compares with: right, bottom (the other lanes can never lie beyond), and
  // left, top in the last two lanes. An empty viewport's right and bottom are the least
  // integer, which every rectangle lies beyond.
  __m128i farSides, nearSides;
  // The same sides one to a vector, for four rectangles at once, and the projection's factors.
  __m128i farRight, farBottom, nearLeft, nearTop;
  __m128 xScales, yScales, xCentres, yCentres;
  // Screen's constants, held here rather than made again for every object.
  __m128 magnitude, quickLimit, roundAdd, negateFirst;
  __m128i roundBits, three;
#endif

  explicit Lens(const QVCamera& camera, int32_t s)
      : xScale(camera.xScale),
        yScale(camera.yScale),
        xCentre(camera.xCentre),
        yCentre(camera.yCentre),
        nearDistance(camera.nearDistance),
        shift(s),
        viewport(camera.viewport),
        intersect(object_seams_detail::gSeams.intersectRects),
        toCamera(camera.worldToCamera) {
#if defined(__SSE2__)
    const Rotation3& r = toCamera.rotation;
    column[0] = _mm_setr_ps(r.r00, r.r10, r.r20, 0);
    column[1] = _mm_setr_ps(r.r01, r.r11, r.r21, 0);
    column[2] = _mm_setr_ps(r.r02, r.r12, r.r22, 0);
    move = _mm_setr_ps(toCamera.translation.x, toCamera.translation.y, toCamera.translation.z, 0);
    scale = _mm_setr_ps(xScale, yScale, xScale, yScale);
    centre = _mm_setr_ps(xCentre, yCentre, xCentre, yCentre);
    flip = _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f);
    shiftCount = _mm_cvtsi32_si128(s);
    constexpr int32_t kMost = std::numeric_limits<int32_t>::max(), kLeast = std::numeric_limits<int32_t>::min();
    const bool filled = viewport.left <= viewport.right && viewport.top <= viewport.bottom;
    farSides = filled ? _mm_setr_epi32(viewport.right, viewport.bottom, kMost, kMost)
                      : _mm_setr_epi32(kLeast, kLeast, kMost, kMost);
    nearSides = _mm_setr_epi32(kLeast, kLeast, viewport.left, viewport.top);
    farRight = _mm_set1_epi32(filled ? viewport.right : kLeast);
    farBottom = _mm_set1_epi32(filled ? viewport.bottom : kLeast);
    nearLeft = _mm_set1_epi32(viewport.left);
    nearTop = _mm_set1_epi32(viewport.top);
    xScales = _mm_set1_ps(xScale);
    yScales = _mm_set1_ps(yScale);
    xCentres = _mm_set1_ps(xCentre);
    yCentres = _mm_set1_ps(yCentre);
    magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    quickLimit = _mm_set1_ps(4194304.0f);
    roundAdd = _mm_set1_ps(12582912.0f);
    negateFirst = _mm_setr_ps(-0.0f, 0, 0, 0);
    roundBits = _mm_set1_epi32(0x4B400000);
    three = _mm_set1_epi32(3);
#endif
  }
  // ProjectAtDepth's arithmetic for one coordinate at 1/depth w, shifted to pixels.
  int32_t X(float x, float w) const { return RoundToInt32(x * w * xScale + xCentre) >> shift; }
  int32_t Y(float z, float w) const { return RoundToInt32(yCentre - z * w * yScale) >> shift; }
  bool Meets(const ViewportRect& rect) const {
    if (intersect) {
      ViewportRect out;
      return intersect(rect, viewport, &out);
    }
    // ObjIntersectRects' own answer, its four comparisons taken together.
    const int across = std::max(rect.left, viewport.left) <= std::min(rect.right, viewport.right);
    const int down = std::max(rect.top, viewport.top) <= std::min(rect.bottom, viewport.bottom);
    return (across & down) != 0;
  }

#if defined(__SSE2__)
  // Camera space of a point in lanes x, y, z: ToCamera's sums.
  // The point is read as four floats: the one behind it is a field of the same object.
  __m128 ToCamera(const Vector3& p) const {
    const __m128 q = _mm_loadu_ps(&p.x);
    const __m128 x = _mm_shuffle_ps(q, q, _MM_SHUFFLE(0, 0, 0, 0)), y = _mm_shuffle_ps(q, q, _MM_SHUFFLE(1, 1, 1, 1)),
                 z = _mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 2, 2, 2));
    return _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(column[0], x), _mm_mul_ps(column[1], y)), _mm_mul_ps(column[2], z)), move);
  }
  // Camera x and z coordinates (lanes x, z, x, z of `c` plus `offset`) at 1/depth w to shifted
  // pixels in `out`: X and Y of each. True when every lane of `lanes` (a mask) lay in
  // RoundToInt32's quick range, so that the sums of the pixels cannot overflow.
  bool Screen(__m128 c, __m128 offset, float w, int lanes, __m128i* out) const {
    const __m128 at = _mm_add_ps(_mm_shuffle_ps(c, c, _MM_SHUFFLE(2, 0, 2, 0)), offset);
    const __m128 v = _mm_add_ps(_mm_xor_ps(_mm_mul_ps(_mm_mul_ps(at, _mm_set1_ps(w)), scale), flip), centre);
    // RoundToInt32's one add, four at once.
    const __m128 size = _mm_and_ps(v, magnitude);
    const int quick = _mm_movemask_ps(_mm_cmplt_ps(size, quickLimit));
    if ((lanes == 15 ? quick : quick & lanes) == lanes) {
      const __m128i bits = _mm_castps_si128(_mm_add_ps(v, roundAdd));
      *out = _mm_sra_epi32(_mm_sub_epi32(bits, roundBits), shiftCount);
      return true;
    }
    float f[4];
    _mm_storeu_ps(f, v);
    *out = _mm_setr_epi32(RoundToInt32(f[0]) >> shift, RoundToInt32(f[1]) >> shift, RoundToInt32(f[2]) >> shift,
                          RoundToInt32(f[3]) >> shift);
    return false;
  }
  // Meets for a rectangle in lanes left, top, right, bottom, without the hook: no lane lies
  // beyond the far side it is compared with, and neither rectangle is empty (the rectangle's
  // lanes come from Screen's quick range, so none is the least integer).
  bool MeetsLanes(__m128i rect) const {
    const __m128i beyond = _mm_or_si128(
        _mm_or_si128(_mm_cmpgt_epi32(rect, farSides), _mm_cmpgt_epi32(nearSides, rect)),
        _mm_cmpgt_epi32(rect, _mm_shuffle_epi32(rect, _MM_SHUFFLE(3, 2, 3, 2))));
    return _mm_movemask_epi8(beyond) == 0;
  }
#endif
};

// The far dot's extent and visibility at camera position c (depth above the near distance and
// above 0): TDPointItem's ExtentIn and VisibleIn with the camera's values in hand.
#if defined(__SSE2__)
inline int32_t DotVisible(TDPointItem& dot, __m128 lanes, float depth, const Lens& lens) {
  const float w = 1.0f / depth;
  const int32_t size = dot.size;
  const bool inRange = (dot.flags & kObjNoCulling) != 0 || !(depth > static_cast<float>(dot.dotRange));
  // Lanes: centre x, centre y, the side's x, centre y again. A point's side is its centre (x
  // plus -0 is x), so that its half side and growth below come out 0 without a test of their own.
  // Converted and negated in lane 0 (as static_cast<float> rounds), then moved to lane 2.
  const __m128 side = _mm_xor_ps(_mm_cvtepi32_ps(_mm_cvtsi32_si128(size == 1 ? 0 : size)), lens.negateFirst);
  const __m128 offset = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(side), 8));
  __m128i s;
  // The quick lanes' rectangle meets the viewport in lanes too, unless the seam's own test is set
  // (as the program sets it), which every answer must then go through.
  if (lens.Screen(lanes, offset, w, 15, &s) && !lens.intersect) {
    // The square's half side a, and the amount it grows up and left (a from 4 pixels on). The
    // numbers are small, so no sum overflows.
    const __m128i across = _mm_sub_epi32(_mm_shuffle_epi32(s, _MM_SHUFFLE(0, 0, 0, 0)), _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 2, 2, 2)));
    const __m128i sign = _mm_srai_epi32(across, 31);
    const __m128i d = _mm_sub_epi32(_mm_xor_si128(across, sign), sign);
    const __m128i a = _mm_srai_epi32(d, 1);
    const __m128i grow = _mm_and_si128(a, _mm_cmpgt_epi32(d, lens.three));
    // Lanes 0 and 1 of s are the centre.
    const __m128i rect = _mm_unpacklo_epi64(_mm_sub_epi32(s, grow), _mm_add_epi32(s, a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&dot.rect), rect);
    return static_cast<int32_t>(inRange) & static_cast<int32_t>(lens.MeetsLanes(rect));
  }
  int32_t p[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), s);
  const int32_t sx = p[0], sy = p[1];
  ViewportRect rect{sx, sy, sx, sy};
  if (size != 1) {
    const int32_t across = sx - p[2];
    const int32_t d = across < 0 ? -across : across;
    const int32_t a = d / 2;
    const int32_t grow = d > 3 ? a : 0;
    rect = {sx - grow, sy - grow, sx + a, sy + a};
  }
  dot.rect = rect;
  return static_cast<int32_t>(inRange) & static_cast<int32_t>(lens.Meets(rect));
}
#else
inline int32_t DotVisible(TDPointItem& dot, const Vector3& c, float depth, const Lens& lens) {
  const float w = 1.0f / depth;
  const int32_t size = dot.size;
  const int32_t sx = lens.X(c.x, w), sy = lens.Y(c.z, w);
  ViewportRect rect{sx, sy, sx, sy};
  if (size != 1) {
    const int32_t side = sx - lens.X(c.x - static_cast<float>(size), w);
    const int32_t d = side < 0 ? -side : side;
    const int32_t a = d / 2;
    const int32_t grow = d > 3 ? a : 0;
    rect = {sx - grow, sy - grow, sx + a, sy + a};
  }
  dot.rect = rect;
  const bool inRange = (dot.flags & kObjNoCulling) != 0 || !(depth > static_cast<float>(dot.dotRange));
  return static_cast<int32_t>(inRange) & static_cast<int32_t>(lens.Meets(rect));
}
#endif

// A placed shape's visibility (ShapeVisibleIn) at camera position c, depth above 0.
#if defined(__SSE2__)
inline int32_t ShapeVisible(TDShapeItem& item, __m128 lanes, float depth, const Lens& lens) {
#else
inline int32_t ShapeVisible(TDShapeItem& item, const Vector3& c, float depth, const Lens& lens) {
#endif
  if (lens.nearDistance >= depth) return 0;
  if (!(item.flags & kObjNoCulling) && static_cast<float>(item.dotRange) < depth) return 0;
  const float r = static_cast<float>(item.ShapeRadius());
  const float w = 1.0f / depth;
#if defined(__SSE2__)
  // x - r, z + r, x + r, z - r: the two corners.
  __m128i corners;
  lens.Screen(lanes, _mm_setr_ps(-r, r, r, -r), w, 15, &corners);
  int32_t s[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(s), corners);
  const int32_t x0 = s[0], y0 = s[1], x1 = s[2], y1 = s[3];
#else
  const int32_t x0 = lens.X(c.x - r, w), y0 = lens.Y(c.z + r, w), x1 = lens.X(c.x + r, w), y1 = lens.Y(c.z - r, w);
#endif
  item.rect = {x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, x0 < x1 ? x1 : x0, y0 < y1 ? y1 : y0};
  return lens.Meets(item.rect) ? 1 : 0;
}

// A window of the batch pass's objects whose answers wait until their far dots (most objects
// of a view) are worked four at a time, each lane in DotVisible's order; the answers then go
// out in queue order. The dots are worked before anything outside the pass runs, so no other
// code sees a dot's square late.
class DotBatch {
 public:
  static constexpr int32_t kWindow = 64;
  DotBatch(const Lens& lens, PreparedObject* out) : lens_(lens), out_(out) {}

  // A dot in front of the near distance, of the object Add takes next. Its pose is set: the
  // four-dot work reads the camera position, range and size from the item itself.
  void AddDot(TDPointItem* dot) {
    const int32_t k = dots_++;
    dot_[k] = dot;
    entry_[k] = objects_;
  }
  // An object's answer (below 0: its dot's, added just before). Its pair waits in the output
  // at its place in the window, behind those already out: the output has room for every queued
  // object while the window is used, and Flush only moves pairs towards the front.
  void Add(size_t slot, float depth, int32_t visible) {
    out_[first_ + objects_] = {depth, static_cast<int32_t>(slot)};
    shown_[objects_] = visible > 0 ? 1 : 0;
    ++objects_;
  }
  // The pass wrote an answer itself (the window being empty): later pairs wait from the count n.
  void Restart(int32_t n) { first_ = n; }
  bool Full() const { return objects_ == kWindow; }
  void WorkDots();
  // Works the dots and sends the window's answers out after the n already out; the new count.
  int32_t Flush(int32_t n) {
    WorkDots();
    const PreparedObject* waiting = out_ + first_;
    for (int32_t e = 0; e < objects_; ++e) {
      out_[n] = waiting[e];
      n += shown_[e];
    }
    objects_ = 0;
    first_ = n;
    return n;
  }

 private:
#if defined(__SSE2__)
  void WorkFour(int32_t k, int32_t live);
#endif

  const Lens& lens_;
  PreparedObject* out_;
  int32_t objects_ = 0, dots_ = 0;
  // Where the window's pairs start in the output (the count out before them).
  int32_t first_ = 0;
  int32_t shown_[kWindow];
  // The dots, with room to pad the last four.
  TDPointItem* dot_[kWindow + 3];
  int32_t entry_[kWindow + 3];
};

#if defined(__SSE2__)
// Four dots from k (the first `live` real, the rest copies of the last).
void DotBatch::WorkFour(int32_t k, int32_t live) {
  const Lens& lens = lens_;
  TDPointItem* const* dots = dot_ + k;
  // Each dot's camera position and flags as four lanes (the flags lie right behind the
  // position), turned into one coordinate to a vector; the range and size beside them.
  __m128 x = _mm_loadu_ps(&dots[0]->cameraPos.x), depth = _mm_loadu_ps(&dots[1]->cameraPos.x);
  __m128 z = _mm_loadu_ps(&dots[2]->cameraPos.x), flagBits = _mm_loadu_ps(&dots[3]->cameraPos.x);
  _MM_TRANSPOSE4_PS(x, depth, z, flagBits);
  const __m128i range = _mm_setr_epi32(dots[0]->dotRange, dots[1]->dotRange, dots[2]->dotRange, dots[3]->dotRange);
  const __m128i size = _mm_setr_epi32(dots[0]->size, dots[1]->size, dots[2]->size, dots[3]->size);
  // A point's side is its centre (see DotVisible): size 1 counts as 0.
  const __m128i sideBits = _mm_andnot_si128(_mm_cmpeq_epi32(size, _mm_set1_epi32(1)), size);
  // In range: the no-culling bit, or not beyond the dot's range (a NaN depth is not beyond).
  const __m128i noCulling = _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(flagBits), _mm_set1_epi32(kObjNoCulling)),
                                            _mm_set1_epi32(kObjNoCulling));
  const __m128i inRange = _mm_or_si128(noCulling, _mm_castps_si128(_mm_cmpngt_ps(depth, _mm_cvtepi32_ps(range))));
  const __m128 w = _mm_div_ps(_mm_set1_ps(1.0f), depth);
  const __m128 sign = _mm_set1_ps(-0.0f), zero = _mm_setzero_ps();
  // Screen's lanes, one coordinate to a vector: x + 0, z + 0 and x + the negated side.
  const __m128 ax = _mm_add_ps(x, zero), az = _mm_add_ps(z, zero);
  const __m128 as = _mm_add_ps(x, _mm_xor_ps(_mm_cvtepi32_ps(sideBits), sign));
  const __m128 xScale = lens.xScales, yScale = lens.yScales, xCentre = lens.xCentres, yCentre = lens.yCentres;
  const __m128 vx = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(ax, w), xScale), xCentre);
  const __m128 vy = _mm_add_ps(_mm_xor_ps(_mm_mul_ps(_mm_mul_ps(az, w), yScale), sign), yCentre);
  const __m128 vs = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(as, w), xScale), xCentre);
  const __m128 limit = lens.quickLimit;
  const int quick = _mm_movemask_ps(_mm_and_ps(_mm_and_ps(_mm_cmplt_ps(_mm_and_ps(vx, lens.magnitude), limit),
                                                          _mm_cmplt_ps(_mm_and_ps(vy, lens.magnitude), limit)),
                                               _mm_cmplt_ps(_mm_and_ps(vs, lens.magnitude), limit)));
  if (quick != 15) {
    // Past the quick rounding somewhere: each dot its own way.
    for (int32_t j = 0; j < live; ++j) {
      TDPointItem& dot = *dots[j];
      const Vector3& c = dot.cameraPos;
      shown_[entry_[k + j]] = DotVisible(dot, _mm_setr_ps(c.x, c.y, c.z, 0), c.y, lens);
    }
    return;
  }
  auto round = [&lens](__m128 v) {
    return _mm_sra_epi32(_mm_sub_epi32(_mm_castps_si128(_mm_add_ps(v, lens.roundAdd)), lens.roundBits),
                         lens.shiftCount);
  };
  const __m128i sx = round(vx), sy = round(vy), ss = round(vs);
  const __m128i across = _mm_sub_epi32(sx, ss);
  const __m128i acrossSign = _mm_srai_epi32(across, 31);
  const __m128i d = _mm_sub_epi32(_mm_xor_si128(across, acrossSign), acrossSign);
  const __m128i a = _mm_srai_epi32(d, 1);
  const __m128i grow = _mm_and_si128(a, _mm_cmpgt_epi32(d, lens.three));
  const __m128i left = _mm_sub_epi32(sx, grow), top = _mm_sub_epi32(sy, grow);
  const __m128i right = _mm_add_epi32(sx, a), bottom = _mm_add_epi32(sy, a);
  // Left, top, right, bottom of each dot.
  const __m128i lt01 = _mm_unpacklo_epi32(left, top), lt23 = _mm_unpackhi_epi32(left, top);
  const __m128i rb01 = _mm_unpacklo_epi32(right, bottom), rb23 = _mm_unpackhi_epi32(right, bottom);
  const __m128i rects[4] = {_mm_unpacklo_epi64(lt01, rb01), _mm_unpackhi_epi64(lt01, rb01),
                            _mm_unpacklo_epi64(lt23, rb23), _mm_unpackhi_epi64(lt23, rb23)};
  for (int32_t j = 0; j < live; ++j) _mm_storeu_si128(reinterpret_cast<__m128i*>(&dots[j]->rect), rects[j]);
  if (lens.intersect) {
    const int inRangeLanes = _mm_movemask_ps(_mm_castsi128_ps(inRange));
    for (int32_t j = 0; j < live; ++j)
      shown_[entry_[k + j]] = ((inRangeLanes >> j) & 1) & static_cast<int32_t>(lens.Meets(dots[j]->rect));
    return;
  }
  // MeetsLanes, four rectangles at once.
  const __m128i beyond = _mm_or_si128(
      _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(left, lens.farRight), _mm_cmpgt_epi32(top, lens.farBottom)),
                   _mm_or_si128(_mm_cmpgt_epi32(lens.nearLeft, right), _mm_cmpgt_epi32(lens.nearTop, bottom))),
      _mm_or_si128(_mm_cmpgt_epi32(left, right), _mm_cmpgt_epi32(top, bottom)));
  const int shown = _mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(beyond, inRange)));
  for (int32_t j = 0; j < live; ++j) shown_[entry_[k + j]] = (shown >> j) & 1;
}
#endif

void DotBatch::WorkDots() {
  if (dots_ == 0) return;
#if defined(__SSE2__)
  int32_t k = 0;
  for (; k + 4 <= dots_; k += 4) WorkFour(k, 4);
  if (k < dots_) {
    // The last few, padded with copies of the last one (worked the same, written once).
    const int32_t live = dots_ - k, last = dots_ - 1;
    for (int32_t j = dots_; j < k + 4; ++j) {
      dot_[j] = dot_[last];
      entry_[j] = entry_[last];
    }
    WorkFour(k, live);
  }
#else
  for (int32_t k = 0; k < dots_; ++k) shown_[entry_[k]] = DotVisible(*dot_[k], dot_[k]->cameraPos, dot_[k]->cameraPos.y, lens_);
#endif
  dots_ = 0;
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
}

// The object's own steps once the camera position is set, for the kinds the pass knows.
[[gnu::noinline]] int32_t TDBaseObject::PrepareAfterCameraOfKind(DrawFrame& frame) {
  switch (drawKind_) {
    case DrawKind::kCycle: return PrepareAfterCamera<TDCycleObject>(frame);
    case DrawKind::kInfantry: return PrepareAfterCamera<TDInfantryObject>(frame);
    case DrawKind::kProjectile: return PrepareAfterCamera<TDProjectileObject>(frame);
    case DrawKind::kArtifact: return PrepareAfterCamera<TDArtifactObject>(frame);
    default: return PrepareAfterCamera<TDBaseObject>(frame);
  }
}

// Inlined into the pass, whose loop it is.
template <class Self>
[[gnu::always_inline]] inline int32_t TDBaseObject::PrepareBatched(DrawFrame& frame, const void* lensPointer,
                                                                    float heading, void* batchPointer) {
  const Lens& lens = *static_cast<const Lens*>(lensPointer);
  DotBatch* const batch = static_cast<DotBatch*>(batchPointer);
  // Self TDBaseObject: one body for the four kinds, which asks the kind where they differ.
  constexpr bool kAny = std::is_same_v<Self, TDBaseObject>;
  const DrawKind kind = drawKind_;
  const bool infantry = kAny ? kind == DrawKind::kInfantry : std::is_same_v<Self, TDInfantryObject>;
  const bool bullet = kAny ? kind == DrawKind::kProjectile : std::is_same_v<Self, TDProjectileObject>;
  const bool artifact = kAny ? kind == DrawKind::kArtifact : std::is_same_v<Self, TDArtifactObject>;
#if defined(__SSE2__)
  const __m128 lanes = lens.ToCamera(position);
  _mm_storel_pi(reinterpret_cast<__m64*>(&cameraPos.x), lanes);
  _mm_store_ss(&cameraPos.z, _mm_movehl_ps(lanes, lanes));
  const float depth = _mm_cvtss_f32(_mm_shuffle_ps(lanes, lanes, _MM_SHUFFLE(1, 1, 1, 1)));
#else
  base_object_detail::ToCamera(position, lens.toCamera, cameraPos);
  const Vector3 c = cameraPos;
  const float depth = c.y;
#endif
  // Points at or behind the eye, or of no depth, take the object's own steps.
  TDShapeItem** const levels = items;
  // One branch for the three, which nearly always hold.
  if (!(static_cast<int>(depth > 0.0f) & static_cast<int>(levels != nullptr) & static_cast<int>(Loaded()))) {
    // Items of other classes run their own code, which must find the waiting dots worked.
    if (batch && !OnlyPlainItems()) batch->WorkDots();
    if constexpr (kAny)
      return PrepareAfterCameraOfKind(frame);
    else
      return PrepareAfterCamera<Self>(frame);
  }
  if (infantry) {
    // SetSequenceFrame(0, frame) of the base class, where the first sequence needs no clamping
    // and the frame (0-15) none from below.
    const int32_t frame = InfantryFrame(angles.z, heading, static_cast<TDInfantryObject*>(this)->walkPhase);
    TDShapeItem* first = levels[0];
    if (first && !first->frameCounts.empty()) {
      const int32_t frames = first->frameCounts[0];
      if (frames > 0) first->currentFrames[0] = frame > frames - 1 ? frames - 1 : frame;
    }
  }
  int32_t chosen = 0;
  if (bullet) {
    level = 0;
  } else {
    uint32_t bits = flags & ~kObjInRange;
    int32_t limit = rangeLevels_;
    if (limit == 0) {
      ReadRanges();
      limit = rangeLevels_;
    }
    const int32_t levelCount = count;
    if ((bits & kObjNoCulling) || limit < 0) {
      chosen = 0;
    } else {
      // The first of the object's ranges (up to five) that reaches the depth, else the last
      // level and no range bit: counted from the largest ranges so far, without a branch.
#if defined(__SSE2__)
      const int32_t first =
          kLanesSet[_mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(reach_), _mm_set1_ps(depth)))] + (reach_[4] < depth);
#else
      const int32_t first = (reach_[0] < depth) + (reach_[1] < depth) + (reach_[2] < depth) + (reach_[3] < depth) +
                            (reach_[4] < depth);
#endif
      const bool hit = first < limit;
      bits |= hit ? kObjInRange : 0u;
      chosen = hit ? first : levelCount - 1;
      if (chosen == 0 && levelCount > 1 && frame.HighDetail() == 0) chosen = 1;
    }
    flags = bits;
    level = chosen;
    MergeFlags();
  }
  // The kinds go with the merged array (the merge above made this one it, but for a bullet).
  if (mergedItems_ != levels) ReadItemKinds();
  TDShapeItem* item = levels[chosen];
  int32_t visible = 0;
  if (item) {
#if defined(__SSE2__)
    // SetPose in four moves: the position and the angles lie together in both, so 16 bytes take
    // the position and the first angle, 8 the other two; the camera position comes from its lanes.
    assert(reinterpret_cast<uintptr_t>(&angles) == reinterpret_cast<uintptr_t>(&position) + sizeof(Vector3) &&
           reinterpret_cast<uintptr_t>(&item->angles) == reinterpret_cast<uintptr_t>(&item->worldPos) + sizeof(Vector3));
    _mm_storeu_ps(&item->worldPos.x, _mm_loadu_ps(&position.x));
    std::memcpy(&item->angles.y, &angles.y, 2 * sizeof(float));
    _mm_storel_pi(reinterpret_cast<__m64*>(&item->cameraPos.x), lanes);
    _mm_store_ss(&item->cameraPos.z, _mm_movehl_ps(lanes, lanes));
#else
    item->SetPose(position, angles, c);
#endif
    // Levels past the masks' 32 are neither kind.
    const uint32_t at32 = static_cast<uint32_t>(chosen);
    const bool kindKnown = at32 < 32;
#if defined(__SSE2__)
    const __m128& at = lanes;
#else
    const Vector3& at = c;
#endif
    if (kindKnown && ((plainDots_ >> at32) & 1u)) {
      auto* dot = static_cast<TDPointItem*>(item);
      if (depth <= lens.nearDistance) {
        dot->rect = {};
      } else if (batch) {
        batch->AddDot(dot);
        visible = -1;
      } else {
        visible = DotVisible(*dot, at, depth, lens);
      }
    } else if (kindKnown && ((plainShapes_ >> at32) & 1u)) {
      visible = ShapeVisible(*item, at, depth, lens);
    } else {
      if (batch) batch->WorkDots();
      item->UpdateScreenExtent();
      visible = item->IsVisible() ? 1 : 0;
    }
  }
  if (artifact) {
    if ((flags & kObjShadowKind) && static_cast<TDArtifactObject*>(this)->shadow && level != count - 2)
      SetFlags(kObjDrawShadow);
    else
      flags &= ~kObjDrawShadow;
  }
  // The window is not used while tracing, so with one there is no line to write.
  if (!batch && frame.trace) TraceDetail(visible);
  return visible;
}

int32_t TDBaseObject::PrepareDrawQueue(PreparedObject* out, int32_t room) {
  const DrawQueueSlots& queued = Queued();
  if (room <= 0 || queued.size == 0) return 0;
  DrawFrame frame;
  frame.camera = CurrentCamera();
  frame.shift = CurrentShift();
  frame.trace = platform::TraceEnabled("detail");
  QVCamera* camera = frame.camera;
  int32_t n = 0;
  // Without a camera nothing is prepared; another kind of camera projects through its own calls.
  // By index: an object queued while the pass runs is prepared too, as the links would reach it.
  if (!camera || &typeid(*camera) != &typeid(QVPerspectiveCamera)) {
    for (size_t i = 0; i < queued.size; ++i) {
      TDBaseObject* o = queued.slots[i];
      if (!o || !o->PrepareDraw()) continue;
      out[n++] = {o->cameraPos.y, static_cast<int32_t>(i)};
      if (n == room) break;
    }
    return n;
  }
  const Lens lens(*camera, frame.shift);
  const float heading = CameraHeading(*camera);
  LoadIdentityObjectTransform(*camera);
  // The common kinds' answers wait in a window while their dots are worked four at a time, but
  // only while the queue cannot outgrow the room (the window cannot tell where to stop), and
  // not for the trace, whose lines tell each answer as it comes.
  DotBatch batch(lens, out);
  const size_t batchRoom = frame.trace ? 0 : static_cast<size_t>(room);
  for (size_t i = 0; i < queued.size; ++i) {
    TDBaseObject* o = queued.slots[i];
    // The objects lie apart in their pools: the three lines the pass reads of the one six ahead
    // (its first 128 bytes and the items array behind them) are fetched while these are worked.
    // Past the queue's end (or at a null) the fetch asks for lines no one reads, which costs
    // less than testing for it, and a fetch never faults.
    static_assert(kSlotsAhead >= 6);
    const uintptr_t ahead = reinterpret_cast<uintptr_t>(queued.slots[i + 6]);
    __builtin_prefetch(reinterpret_cast<const void*>(ahead));
    __builtin_prefetch(reinterpret_cast<const void*>(ahead + 64));
    __builtin_prefetch(reinterpret_cast<const void*>(ahead + 128));
    if (!o) continue;
    if (o->drawKind_ != DrawKind::kVirtual && queued.size <= batchRoom) {
      const int32_t shown = o->PrepareBatched<TDBaseObject>(frame, &lens, heading, &batch);
      batch.Add(i, o->cameraPos.y, shown);
      if (batch.Full()) n = batch.Flush(n);
      continue;
    }
    // What waits goes out first; it may fill the room.
    n = batch.Flush(n);
    if (n == room) break;
    int32_t visible = 0;
    if (o->drawKind_ != DrawKind::kVirtual) {
      visible = o->PrepareBatched<TDBaseObject>(frame, &lens, heading, nullptr);
    } else {
      visible = o->PrepareDraw();
      // Whatever object transform it left, the next object projects from none.
      LoadIdentityObjectTransform(*camera);
    }
    // Written whether or not it counts: whether an object shows is as good as random.
    out[n] = {o->cameraPos.y, static_cast<int32_t>(i)};
    n += visible != 0;
    batch.Restart(n);
    if (n == room) break;
  }
  return batch.Flush(n);
}

PreparedOrder::PreparedOrder(Key key)
    : key_(key), slots_(1500), from_(slots_), at_(1500, -1), work_(1500) {}

void PreparedOrder::GrowRoom(size_t n) {
  slots_.resize(n);
  from_.resize(n);
  work_.resize(n);
}

// Lays the depths out with their input places into the work in the order of the last answer
// (those it did not have after it, in input order). False when a slot is negative or comes
// twice; either way the memory then holds this input's slots.
bool PreparedOrder::LayOutAsBefore(const PreparedObject* items, size_t n) {
  PreparedObject* work = work_.data();
  if (n == remembered_) {
    // Laid out by the last answer's places while the slots are compared (the places lie within
    // the input, and the rest below writes the work afresh): the queue as it was keeps them.
    bool same = true;
    for (size_t k = 0; k < n; ++k) {
      same &= items[k].slot == slots_[k];
      const int32_t from = from_[k];
      work[k] = {items[from].depth, from};
    }
    if (same) return true;
  }
  bool plain = true;
  size_t marked = 0;
  for (; marked < n; ++marked) {
    const int32_t slot = items[marked].slot;
    if (slot >= 0 && static_cast<size_t>(slot) >= at_.size()) at_.resize(static_cast<size_t>(slot) + 1, -1);
    if (slot < 0 || at_[static_cast<size_t>(slot)] >= 0) {
      plain = false;
      break;
    }
    at_[static_cast<size_t>(slot)] = static_cast<int32_t>(marked);
  }
  size_t w = 0;
  if (plain) {
    for (size_t k = 0; k < remembered_; ++k) {
      const size_t slot = static_cast<size_t>(slots_[static_cast<size_t>(from_[k])]);
      if (slot < at_.size() && at_[slot] >= 0) {
        work[w++] = {items[at_[slot]].depth, at_[slot]};
        at_[slot] = -2;  // placed
      }
    }
  }
  for (size_t i = 0; i < marked; ++i) {
    int32_t& mark = at_[static_cast<size_t>(items[i].slot)];
    if (mark != -2) work[w++] = {items[i].depth, static_cast<int32_t>(i)};
    mark = -1;
  }
  for (size_t i = 0; i < n; ++i) slots_[i] = items[i].slot;
  remembered_ = 0;  // until an answer is written
  return plain;
}

// Writes the sorted work (depths with input places) back as pairs and remembers the places.
void PreparedOrder::WriteAnswer(PreparedObject* items, size_t n) {
  const PreparedObject* work = work_.data();
  for (size_t k = 0; k < n; ++k) {
    const int32_t place = work[k].slot;
    from_[k] = place;
    items[k] = {work[k].depth, slots_[static_cast<size_t>(place)]};
  }
  remembered_ = n;
}

template <class Before>
void PreparedOrder::SortBy(PreparedObject* items, size_t n, Before before) {
  if (work_.size() < n) GrowRoom(n);
  PreparedObject* work = work_.data();
  if (skip_ > 0) {
    --skip_;
  } else if (LayOutAsBefore(items, n)) {
    // Insertion from the laid-out start, up to a few moves per item (past that std::sort is the
    // quicker), each item strictly after the one it lands behind; else std::sort decides.
    size_t moves = 4 * n;
    bool strict = true;
    for (size_t i = 1; i < n && strict; ++i) {
      // Already strictly after the one before (the usual case): it stays, as the moves below
      // would leave it.
      if (before(work[i - 1], work[i])) continue;
      const PreparedObject v = work[i];
      size_t j = i;
      while (j > 0 && before(v, work[j - 1])) {
        work[j] = work[j - 1];
        --j;
        if (--moves == 0) break;
      }
      work[j] = v;
      // The one behind it now (if any) was not after it only; the ones it passed are after it.
      strict = moves != 0 && (j == 0 || before(work[j - 1], v));
    }
    if (strict) {
      WriteAnswer(items, n);
      backoff_ = 0;
      return;
    }
    backoff_ = backoff_ == 0 ? 1 : std::min(backoff_ * 2, 8);
    skip_ = backoff_;
  }
  // std::sort's own answer: its steps hang on the depths alone, so sorting the depths with their
  // input places moves them exactly as it would move the pairs.
  for (size_t i = 0; i < n; ++i) {
    work[i] = {items[i].depth, static_cast<int32_t>(i)};
    slots_[i] = items[i].slot;
  }
  std::sort(work, work + n, before);
  WriteAnswer(items, n);
}

void PreparedOrder::Sort(PreparedObject* items, int32_t count) {
  if (count <= 1) return;
  const size_t n = static_cast<size_t>(count);
  // Lambdas rather than functions, so that std::sort inlines them.
  if (key_ == Key::kNearestWholeUnitsFirst)
    SortBy(items, n, [](const PreparedObject& x, const PreparedObject& y) { return WholeUnits(x.depth) < WholeUnits(y.depth); });
  else
    SortBy(items, n, [](const PreparedObject& x, const PreparedObject& y) { return x.depth > y.depth; });
}
