// Display objects: every visible thing owns one. An object maps its class and type to one shape
// file per detail level, keeps one detail item per level (the last one a far dot), picks the
// level from its depth in front of the camera and queues itself on the frame's draw queue.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/trace.h"
#include "render3d/math/camera.h"
#include "render3d/math/rounding.h"
#include "render3d/math/vector3.h"
#include "render3d/objects/object_seams.h"
#include "render3d/shapes/render_context.h"
#include "render3d/shapes/shape.h"
#include "render3d/shapes/shape_instance.h"

class BlockPool;
class ObjShadow;
class GFXBitmap;
class QVMaterial;
class TDBaseObject;

// Flag bits of an object (and the items' copies).
constexpr uint32_t kObjQueued = 0x4;
constexpr uint32_t kObjLoaded = 0x8;
constexpr uint32_t kObjInRange = 0x10;
constexpr uint32_t kObjShadowKind = 0x20;
constexpr uint32_t kObjOwnsShadow = 0x40;
constexpr uint32_t kObjDrawShadow = 0x80;
constexpr uint32_t kObjHazed = 0x100;
constexpr uint32_t kObjNoCulling = 0x200;
constexpr uint32_t kObjResetFlags = 0x500;

// Render code of a placed shape: visible, may cross the near plane and the viewport's edges.
constexpr int32_t kObjectRenderCode = 6;

// "%08x.dts" and "%08x.dml" of a detail level: class, type, 8 (shape) or 9 (list), level, 00.
void ShapeFileName(uint32_t entityClass, uint32_t type, int32_t level, char out[16]);
void MaterialListFileName(uint32_t entityClass, uint32_t type, int32_t level, char out[16]);

// A detail level drawn as a placed shape.
class TDShapeItem : public QVShapeInstance {
 public:
  explicit TDShapeItem(TDBaseObject* owner) : owner(owner) {}
  ~TDShapeItem() override;

  void Render(int32_t code) override;
  virtual void BindTextures();
  virtual int32_t Load(const char* shapeName, const char* listName, int32_t bindNow, int32_t privateCopy);
  virtual void UpdateScreenExtent() {}
  virtual int32_t Unload();
  virtual int32_t GetRadius();
  virtual bool IsVisible();

  void MergeFlags(uint32_t bits) { flags |= bits; }
  // IsVisible of this class against a camera, fixed-point shift and radius the caller holds.
  bool ShapeVisibleIn(const QVCamera& camera, int32_t shift, int32_t radius);
  int32_t ShapeRadius() const { return shape ? static_cast<int32_t>(shape->fRadius) : 0; }
  void SetPose(const Vector3& world, const Vector3& a, const Vector3& camera) {
    worldPos = world;
    angles = a;
    cameraPos = camera;
  }

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);
  static void FreePool();

  char shapeName[21] = {};
  char materialListName[21] = {};
  int32_t bound = 0;
  TDBaseObject* owner = nullptr;
  QVMaterialList* privateList = nullptr;  // owned when privateCopy was asked
  int32_t privateCopy = 0;
  int32_t dotColor = 0;
  // What the frame's pass reads and writes comes last and together, with the dot's size (the
  // point item's first field) right behind it: one cache line (the pools start items on one).
  alignas(64) Vector3 worldPos;
  Vector3 angles, cameraPos;
  uint32_t flags = 0;
  int32_t dotRange = 0;
  // The screen rectangle the last extent update found (pixels), for the dot and the square.
  ViewportRect rect;
};

// The far dot: a point or a small filled square in one palette colour.
class TDPointItem : public TDShapeItem {
 public:
  TDPointItem(TDBaseObject* owner, int32_t size, int32_t colour) : TDShapeItem(owner), size(size), colour(colour) {}
  void Render(int32_t code) override;
  void BindTextures() override { bound = 1; }
  int32_t Load(const char*, const char*, int32_t, int32_t) override { return 1; }
  void UpdateScreenExtent() override;
  int32_t Unload() override { return 1; }
  int32_t GetRadius() override { return size; }
  bool IsVisible() override;
  // UpdateScreenExtent and IsVisible against a camera (and shift) the caller already holds.
  void ExtentIn(const QVCamera& camera, int32_t shift);
  bool VisibleIn(const QVCamera& camera) const;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);
  static void FreePool();

  int32_t size = 1;
  int32_t colour = 0;
};

// A bitmap scaled into a square that faces the camera.
class TDBillBoardItem : public TDShapeItem {
 public:
  TDBillBoardItem(TDBaseObject* owner, int32_t size) : TDShapeItem(owner), size(size) {}
  ~TDBillBoardItem() override;
  void Render(int32_t code) override;
  void BindTextures() override { bound = 1; }
  // The bitmap of the first name; the list name is not used.
  int32_t Load(const char* bitmapName, const char*, int32_t, int32_t) override;
  void UpdateScreenExtent() override;
  int32_t Unload() override;
  int32_t GetRadius() override { return size; }
  bool IsVisible() override;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);
  static void FreePool();

  int32_t size = 1;
  GFXBitmap* bitmap = nullptr;  // cached, not owned
  char bitmapName[13] = {};
};

// One object the batch pass found visible: its depth in front of the camera and its slot in the
// draw queue (QueuedAt gives the object back).
struct PreparedObject {
  float depth;
  int32_t slot;
};

// The order the prepared objects of a frame are drawn in, exactly as std::sort leaves them with
// the key's comparison (equal keys and NaNs included), and its memory of the last answer: each
// caller keeps its own, as their queues differ. It starts from the order of the slots it gave
// last time, which a frame seldom changes much, and keeps that start only when it ends strictly
// ordered (the one such order); anything else, or a start that needs many moves, goes to
// std::sort. Allocates only when a count or a slot passes every one before.
class PreparedOrder {
 public:
  enum class Key : uint8_t {
    kDeepestFirst,            // a.depth > b.depth
    kNearestWholeUnitsFirst,  // whole units of depth, nearest first (WholeUnits)
  };
  explicit PreparedOrder(Key key = Key::kDeepestFirst);
  void Sort(PreparedObject* items, int32_t count);
  // A depth truncated to whole units; a NaN and a depth past the 64-bit range give the least
  // value, as the processor's own conversion does.
  static int64_t WholeUnits(float depth) {
    return depth >= -0x1p63f && depth < 0x1p63f ? static_cast<int64_t>(depth) : INT64_MIN;
  }

 private:
  template <class Before>
  void SortBy(PreparedObject* items, size_t n, Before before);
  bool LayOutAsBefore(const PreparedObject* items, size_t n);
  void WriteAnswer(PreparedObject* items, size_t n);
  void GrowRoom(size_t n);

  Key key_;
  // The slots the last input held (in input order), and for each place of the last answer the
  // input place it came from; where each slot of the current input sits (-1: not there); and
  // the depths with their input places to work on. Sized for the world view's 1,500 from the
  // start. A start that failed is not tried again for a while (1, 2, 4, then 8 calls while it
  // keeps failing), so that a view turning fast costs little more than std::sort.
  std::vector<int32_t> slots_, from_;
  size_t remembered_ = 0;
  std::vector<int32_t> at_;
  std::vector<PreparedObject> work_;
  int32_t skip_ = 0, backoff_ = 0;
};

// What one batch pass fetches once instead of per object.
struct DrawFrame {
  QVCamera* camera = nullptr;
  int32_t shift = 0;
  // The high-detail preference, asked the first time an object needs it (-1 until then).
  int32_t highDetail = -1;
  bool trace = false;
  int32_t HighDetail() {
    if (highDetail < 0) highDetail = ObjPref(kPrefHighDetailShapes);
    return highDetail;
  }
};

class TDBaseObject {
 public:
  // Sets the level count and the id, then Reset; nothing loads before LoadShapes.
  TDBaseObject(int32_t count, uint32_t id);
  virtual ~TDBaseObject();
  TDBaseObject(const TDBaseObject&) = delete;
  TDBaseObject& operator=(const TDBaseObject&) = delete;

  virtual void Reset();
  virtual void SelectDetail();
  virtual int32_t RemapMaterial(QVMaterial*) { return 1; }
  virtual void SetPosition(const Vector3& p);
  virtual int32_t GetRadius();
  virtual TDShapeItem* GetCurrentItem() { return items && level >= 0 && level < count ? items[level] : nullptr; }
  virtual void SetSequenceFrame(int32_t sequence, int32_t frame) {
    TDShapeItem* item = items ? items[0] : nullptr;
    if (!item || item->frameCounts.empty()) return;
    const int32_t last = static_cast<int32_t>(item->frameCounts.size()) - 1;
    const int32_t s = sequence < 0 ? 0 : sequence > last ? last : sequence;
    const int32_t frames = item->frameCounts[static_cast<size_t>(s)];
    if (frames <= 0) return;
    item->currentFrames[static_cast<size_t>(s)] = frame < 0 ? 0 : frame > frames - 1 ? frames - 1 : frame;
  }
  // Returns the loaded bit (0 for an object with id 0).
  virtual uint32_t LoadShapes(int32_t bindAll);
  virtual int32_t Unload();
  // The same for every kind (no kind has its own), so callers reach it without the table.
  void QueueForDraw();
  virtual void Animate(float) {}
  virtual void BeforeRender(int32_t) {}
  virtual void AfterRender(int32_t code);
  virtual void RenderCurrent(int32_t code);
  // Non-zero when the current item is visible.
  virtual int32_t PrepareDraw();
  // SelectDetail with the camera (null: none) and fixed-point shift already fetched; a final
  // class hides it with its own, which its PrepareDraw then calls directly.
  void SelectDetailIn(const QVCamera* camera, int32_t shift, DrawFrame* frame = nullptr) {
    SelectDetailAs<TDBaseObject>(camera, shift, frame);
  }
  // The ground shadow an aircraft throws on the terrain; none for other kinds.
  virtual ObjShadow* GetObjShadow() { return nullptr; }

  void SetFlags(uint32_t bits) {
    flags |= bits;
    MergeFlags();
  }
  void ClearFlags(uint32_t bits) {
    flags &= ~bits;
    MergeFlags();
  }
  // Gives the items the object's bits they lack (a merge that brings none new visits none).
  void MergeFlags() {
    // Both reasons in one test, as every queued object asks several times a frame (without items
    // MergeNewFlags does nothing).
    if (((reinterpret_cast<uintptr_t>(items) ^ reinterpret_cast<uintptr_t>(mergedItems_)) | (flags & ~mergedBits_)) != 0)
      MergeNewFlags();
  }
  void RemapMaterials(TDShapeItem* item);
  uint32_t ClassCode() const { return id >> 24; }
  uint32_t TypeCode() const { return (id >> 16) & 0xFF; }
  bool Loaded() const { return (flags & kObjLoaded) != 0; }

  // The frame's draw queue, head first.
  static void ClearDrawQueue();
  static TDBaseObject* DrawQueueHead();
  static int32_t DrawQueueLength();
  // The frame's batch pass: every queued object prepared in queue order with the results, state
  // and trace lines its own PrepareDraw gives, the common kinds without a virtual call. The
  // visible ones go to `out` in queue order, and preparing stops once `room` are visible.
  // Returns how many went out.
  static int32_t PrepareDrawQueue(PreparedObject* out, int32_t room);
  // The queued object of a slot (null once it left the queue), and how many slots there are (the
  // most the pass can find visible).
  static TDBaseObject* QueuedAt(int32_t slot);
  static int32_t QueueSlots();

  // The shared pool (clouds among them); its element size is the largest member class's.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);
  // Destroys the shared pool and the item pools.
  static void FreePools();

  // What the queue and the batch pass touch every frame comes first, in 128 bytes, so that it
  // fills as few cache lines as it can (the public and protected fields interleave for that).
  uint32_t flags = 0;
  int32_t level = 0;
  Vector3 position;
  Vector3 angles;
  Vector3 cameraPos;
  int32_t count = 1;
  TDShapeItem** items = nullptr;

 protected:
  // The bits already merged into every item of `mergedItems_`: items only ever gain bits, so a
  // merge that brings none new (the queue and range bits of every frame) need not visit them.
  // `plainDots_` and `plainShapes_` describe the same array (bit L: items[L] is a plain dot, a
  // plain placed shape); the pass reads them again for any other.
  TDShapeItem** mergedItems_ = nullptr;
  uint32_t mergedBits_ = 0;
  // Where the object sits in the queue's member array while queued.
  uint32_t queueSlot_ = 0;

 public:
  TDBaseObject* next = nullptr;
  TDBaseObject* prev = nullptr;

 protected:
  // The object table's ranges as the items were loaded with them (below): the largest of ranges
  // 0..L for each level L the object has (beyond them infinity). The first range that reaches a
  // depth is then the number of these below it.
  float reach_[5] = {};
  uint32_t plainDots_ = 0, plainShapes_ = 0;
  // Which PrepareDraw the batch pass may run without the virtual call (set by the final kinds).
  enum class DrawKind : uint8_t { kVirtual, kCycle, kInfantry, kProjectile, kArtifact };
  DrawKind drawKind_ = DrawKind::kVirtual;
  // Read with them: how many levels the ranges choose among (the fewer of five and the level
  // count, which is at least 1), 0 before they are read, and -1 when range 0 is 0, so that the
  // object shows its finest level at every depth.
  int8_t rangeLevels_ = 0;

 public:
  uint8_t dotColor = 0;
  uint32_t id = 0;

 protected:
  // The object table's ranges (columns 0-4) as the items were loaded with them: read once per
  // load, not per frame, like the items' dot range; kept as the floats the depth is compared with.
  float ranges_[5] = {};
  // The items array of an object of up to five levels lives here, beside the fields above.
  static constexpr int32_t kInlineItems = 5;
  TDShapeItem* inlineItems_[kInlineItems] = {};

  void MergeNewFlags();
  void ReadRanges();
  // An empty items array for this many levels: the object's own for up to five, else a new one
  // (DropItems frees either).
  TDShapeItem** NewItemArray(int32_t levels);
  // The base detail choice; the chosen item comes from Self's GetCurrentItem, called directly
  // for a final class (Self = TDBaseObject: the virtual call).
  template <class Self>
  void SelectDetailAs(const QVCamera* camera, int32_t shift, DrawFrame* frame = nullptr);
  // PrepareDraw of the final class Self: its SelectDetailIn and GetCurrentItem called directly,
  // so the common kinds take no virtual call past PrepareDraw itself.
  template <class Self>
  int32_t PrepareAs();
  // The same against a frame the caller fetched (its camera set, the identity transform loaded).
  template <class Self>
  int32_t PrepareIn(DrawFrame& frame);
  // PrepareIn's steps once the camera position is set.
  template <class Self>
  int32_t PrepareAfterCamera(DrawFrame& frame);
  // The batch pass's PrepareIn for the perspective camera: the same state and answer with the
  // projection worked from the frame's camera values (a `Lens`, known to base_object.cpp). With
  // a `DotBatch` (known there too) a far dot in front waits in it, and the answer is -1.
  template <class Self>
  int32_t PrepareBatched(DrawFrame& frame, const void* lens, float heading, void* batch);
  // Whether every level is a plain dot or placed shape (or there are none), whose steps run no
  // code of other classes.
  bool OnlyPlainItems() const {
    return !items ||
           (mergedItems_ == items && count < 32 && (plainDots_ | plainShapes_) == (1u << count) - 1u);
  }
  // PrepareAfterCamera of the final kind drawKind_ names.
  int32_t PrepareAfterCameraOfKind(DrawFrame& frame);
  // Which levels hold a plain dot and which a plain placed shape (the kinds' items are made
  // once per load, so this is read once per items array).
  void ReadItemKinds();
  // The current item's visibility; the plain items' tests run inline.
  static int32_t ItemVisible(TDShapeItem* item, const QVCamera& camera, int32_t shift);
  // The detail trace line of this frame step.
  void TraceDetail(int32_t visible) const;

  // Unlinks from the draw queue, deletes the items and the array, clears the loaded bit.
  void DropItems();
  void Unlink();
  bool InQueue() const;
  void CopyPoseToCurrent();
  static void CopyPoseTo(TDShapeItem* item, const TDBaseObject& from, const QVCamera* camera, int32_t shift);
};

// Element size of the shared pool: the largest class that allocates from it.
constexpr size_t kSharedPoolElementSize = 512;

// A per-class pool: made on first use with 100 elements growing by 50. Null when dry.
void* PoolAlloc(BlockPool*& pool, size_t elementSize, size_t size);
void PoolFree(BlockPool* pool, void* p);
void PoolDestroy(BlockPool*& pool);

// The context's fixed-point shift (0 without a context).
inline int32_t CurrentShift() {
  RenderContext* context = RenderContext::Current();
  return context ? context->shift : 0;
}
// Loads the identity object transform unless it is loaded already.
inline void LoadIdentityObjectTransform(QVCamera& camera) {
  // Every object loads the identity before it projects; the camera's update clears the set flag,
  // so a loaded identity stays good until another object transform replaces it.
  const Transform3& t = camera.objectToWorld;
  const Rotation3& r = t.rotation;
  // All twelve compared without a branch each: the answer is nearly always yes.
  const bool identity = (r.r00 == 1) & (r.r11 == 1) & (r.r22 == 1) & (r.r10 == 0) & (r.r01 == 0) & (r.r20 == 0) &
                        (r.r21 == 0) & (r.r02 == 0) & (r.r12 == 0) & (t.translation.x == 0) & (t.translation.y == 0) &
                        (t.translation.z == 0);
  if (camera.objectTransformSet && identity) return;
  camera.SetObjectTransform(Transform3{});
}
// Whether a rectangle meets the camera's viewport.
inline bool MeetsViewport(const QVCamera& camera, const ViewportRect& rect) {
  ViewportRect out;
  return ObjIntersectRects(rect, camera.viewport, &out);
}

// ---- the per-frame steps, inline for the final classes' PrepareDraw ----------------------

namespace base_object_detail {
// The two plain item classes, whose extent and visibility tests run without virtual calls; any
// class derived from them keeps its own (and a type not matched, as from another module, only
// takes the virtual path).
inline bool IsPlainPoint(const TDShapeItem& item) { return &typeid(item) == &typeid(TDPointItem); }
inline bool IsPlainShape(const TDShapeItem& item) { return &typeid(item) == &typeid(TDShapeItem); }

// Camera space from world space: TransformPoint's arithmetic in the same order.
inline void ToCamera(const Vector3& v, const Transform3& t, Vector3& out) {
  const Rotation3& r = t.rotation;
  // Worked in locals and stored once: out may not alias the transform, but the compiler cannot
  // tell.
  Vector3 c;
  c.x = r.r00 * v.x + r.r01 * v.y + r.r02 * v.z;
  c.y = r.r10 * v.x + r.r11 * v.y + r.r12 * v.z;
  c.z = r.r20 * v.x + r.r21 * v.y + r.r22 * v.z;
  c.x += t.translation.x;
  c.y += t.translation.y;
  c.z += t.translation.z;
  out = c;
}

// One or two camera-space points of one depth to the screen, as the camera's ProjectPoints gives
// them. The perspective camera's projection (every view's) runs inline with one reciprocal for
// both; any other camera, or points of differing (or no) depth, go through the camera's call.
inline void ProjectAtDepth(const QVCamera& camera, int32_t n, const Vector3* p, ProjectedVertex* out) {
  if (&typeid(camera) != &typeid(QVPerspectiveCamera) || (n == 2 && p[0].y != p[1].y) || !(p[0].y == p[0].y)) {
    camera.ProjectPoints(n, p, out);
    return;
  }
  const float depth = p[0].y;
  const int32_t rounded = RoundToInt32(depth);
  if (!(depth > 0.0f)) {
    // At or behind the eye nothing divides: the points land on the centre with 1/depth 0.
    for (int32_t i = 0; i < n; ++i) out[i] = {RoundToInt32(camera.xCentre), RoundToInt32(camera.yCentre), rounded, 0.0f};
    return;
  }
  const float w = 1.0f / depth;
  for (int32_t i = 0; i < n; ++i)
    out[i] = {RoundToInt32(p[i].x * w * camera.xScale + camera.xCentre),
              RoundToInt32(camera.yCentre - p[i].z * w * camera.yScale), rounded, w};
}
}  // namespace base_object_detail

inline bool TDShapeItem::ShapeVisibleIn(const QVCamera& camera, int32_t shift, int32_t radius) {
  const float depth = cameraPos.y;
  if (camera.nearDistance >= depth) return false;
  if (!(flags & kObjNoCulling) && static_cast<float>(dotRange) < depth) return false;
  const float r = static_cast<float>(radius);
  // Both corners together.
  const Vector3 corners[2] = {{cameraPos.x - r, depth, cameraPos.z + r}, {cameraPos.x + r, depth, cameraPos.z - r}};
  ProjectedVertex p[2];
  base_object_detail::ProjectAtDepth(camera, 2, corners, p);
  const int32_t x0 = p[0].x >> shift, y0 = p[0].y >> shift, x1 = p[1].x >> shift, y1 = p[1].y >> shift;
  rect = {x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, x0 < x1 ? x1 : x0, y0 < y1 ? y1 : y0};
  return MeetsViewport(camera, rect);
}

inline void TDPointItem::ExtentIn(const QVCamera& camera, int32_t shift) {
  rect = {};
  if (cameraPos.y <= camera.nearDistance) return;
  // A camera-space point projects without the object transform (PrepareDraw loaded it anyway).
  if (size == 1) {
    ProjectedVertex centre;
    base_object_detail::ProjectAtDepth(camera, 1, &cameraPos, &centre);
    const int32_t sx = centre.x >> shift, sy = centre.y >> shift;
    rect = {sx, sy, sx, sy};
    return;
  }
  // The centre and the side together.
  const Vector3 points[2] = {cameraPos, {cameraPos.x - static_cast<float>(size), cameraPos.y, cameraPos.z}};
  ProjectedVertex p[2];
  base_object_detail::ProjectAtDepth(camera, 2, points, p);
  const int32_t sx = p[0].x >> shift, sy = p[0].y >> shift;
  const int32_t side = sx - (p[1].x >> shift);
  const int32_t d = side < 0 ? -side : side;
  const int32_t a = d / 2;
  rect = d > 3 ? ViewportRect{sx - a, sy - a, sx + a, sy + a} : ViewportRect{sx, sy, sx + a, sy + a};
}

inline bool TDPointItem::VisibleIn(const QVCamera& camera) const {
  if (cameraPos.y <= camera.nearDistance) return false;
  if (!(flags & kObjNoCulling) && cameraPos.y > static_cast<float>(dotRange)) return false;
  return MeetsViewport(camera, rect);
}

inline void TDBaseObject::CopyPoseTo(TDShapeItem* item, const TDBaseObject& from, const QVCamera* camera,
                                     int32_t shift) {
  if (!item) return;
  item->SetPose(from.position, from.angles, from.cameraPos);
  if (base_object_detail::IsPlainShape(*item)) return;  // its extent is nothing
  if (base_object_detail::IsPlainPoint(*item)) {
    auto* dot = static_cast<TDPointItem*>(item);
    if (camera)
      dot->ExtentIn(*camera, shift);
    else
      dot->rect = {};
    return;
  }
  item->UpdateScreenExtent();
}

template <class Self>
void TDBaseObject::SelectDetailAs(const QVCamera* camera, int32_t shift, DrawFrame* frame) {
  flags &= ~kObjInRange;
  level = count - 1;
  if (!Loaded()) {
    MergeFlags();
    return;
  }
  if (rangeLevels_ == 0) ReadRanges();
  if ((flags & kObjNoCulling) || rangeLevels_ < 0) {
    level = 0;
  } else {
    const float depth = cameraPos.y;
    for (int32_t L = 0; L < count && L < 5; ++L) {
      if (ranges_[L] >= depth) {
        flags |= kObjInRange;
        level = L;
        break;
      }
    }
    // The finest shapes belong to the high-detail preference; a one-level object has no
    // level 1 to fall back to.
    if (level == 0 && count > 1 && (frame ? frame->HighDetail() : ObjPref(kPrefHighDetailShapes)) == 0) level = 1;
  }
  MergeFlags();
  if constexpr (std::is_same_v<Self, TDBaseObject>)
    CopyPoseTo(GetCurrentItem(), *this, camera, shift);
  else
    CopyPoseTo(static_cast<Self*>(this)->Self::GetCurrentItem(), *this, camera, shift);
}

inline int32_t TDBaseObject::ItemVisible(TDShapeItem* item, const QVCamera& camera, int32_t shift) {
  if (!item) return 0;
  if (base_object_detail::IsPlainPoint(*item)) return static_cast<const TDPointItem*>(item)->VisibleIn(camera) ? 1 : 0;
  if (base_object_detail::IsPlainShape(*item)) return item->ShapeVisibleIn(camera, shift, item->ShapeRadius()) ? 1 : 0;
  return item->IsVisible() ? 1 : 0;
}

template <class Self>
int32_t TDBaseObject::PrepareAfterCamera(DrawFrame& frame) {
  QVCamera& camera = *frame.camera;
  Self& self = static_cast<Self&>(*this);
  self.Self::SelectDetailIn(&camera, frame.shift, &frame);
  const int32_t visible = ItemVisible(self.Self::GetCurrentItem(), camera, frame.shift);
  if (frame.trace) TraceDetail(visible);
  return visible;
}

template <class Self>
int32_t TDBaseObject::PrepareIn(DrawFrame& frame) {
  base_object_detail::ToCamera(position, frame.camera->worldToCamera, cameraPos);
  return PrepareAfterCamera<Self>(frame);
}

template <class Self>
int32_t TDBaseObject::PrepareAs() {
  QVCamera* camera = CurrentCamera();
  if (!camera) return 0;
  LoadIdentityObjectTransform(*camera);
  DrawFrame frame;
  frame.camera = camera;
  frame.shift = CurrentShift();
  frame.trace = platform::TraceEnabled("detail");
  return PrepareIn<Self>(frame);
}
