// A shape is a tree of parts: each part can be drawn, hit-tested and stored as a chunk. The part
// base carries the identity, the bounding sphere and box; the part list owns its children in
// drawing order and hands every operation on to them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "services/class_item.h"
#include "render3d/math/transform.h"
#include "render3d/math/vector3.h"

constexpr uint32_t kPartListTag = MakeClassTag(kShapeLibrary, 60);

// How a part's sphere lies in the view volume: 1 outside (not drawn), 0 inside, bit 2 crosses
// the near plane, bit 4 crosses a side plane, 8 not tested yet.
constexpr int32_t kClipOutside = 1;
constexpr int32_t kClipInside = 0;
constexpr int32_t kClipCrossesNear = 2;
constexpr int32_t kClipCrossesSide = 4;
constexpr int32_t kClipUntested = 8;

struct Sphere {
  Vector3 centre;
  float radius = 0.0f;
};
struct Box {
  Vector3 minimum, maximum;
};
struct Segment {
  Vector3 start, end;
};

// The stored form's version travels through the class registry's argument: a pointer to an
// int32 (null is version 0, the integer form).
inline int32_t ShapeVersionOf(const void* argument) { return argument ? *static_cast<const int32_t*>(argument) : 0; }

class QVPartBase;

// The blocks parts are made in: free ones by size in steps of 16 bytes up to 512, a list keeping
// at most 4096, so a burst of parts costs no more memory for long than its own peak. Inline, so a
// part's class is worked out where its size is known.
namespace part_blocks {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeep = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kKeep = false;
#else
constexpr bool kKeep = true;
#endif
#else
constexpr bool kKeep = true;
#endif
constexpr std::size_t kStep = 16;
constexpr std::size_t kClasses = 32;
constexpr int32_t kMaxKept = 4096;

struct FreeBlock {
  FreeBlock* next;
};
struct Lists {
  FreeBlock* head[kClasses] = {};
  int32_t count[kClasses] = {};
};
extern thread_local constinit Lists t_lists;

constexpr std::size_t ClassOf(std::size_t size) { return (size + kStep - 1) / kStep - 1; }

inline void* Take(std::size_t size) {
  const std::size_t c = ClassOf(size);
  if (kKeep && c < kClasses) {
    Lists& lists = t_lists;
    if (FreeBlock* b = lists.head[c]) {
      lists.head[c] = b->next;
      --lists.count[c];
      return b;
    }
    return std::malloc((c + 1) * kStep);
  }
  return std::malloc(size ? size : 1);
}

inline void Give(void* block, std::size_t size) {
  const std::size_t c = ClassOf(size);
  if (kKeep && c < kClasses) {
    Lists& lists = t_lists;
    if (lists.count[c] < kMaxKept) {
      FreeBlock* b = static_cast<FreeBlock*>(block);
      b->next = lists.head[c];
      lists.head[c] = b;
      ++lists.count[c];
      return;
    }
  }
  std::free(block);
}
}  // namespace part_blocks

// The small arrays a part makes while it is read (a BSP's nodes, a detail part's sizes...) come
// from one part block the part keeps and frees with itself; an array set from outside is a
// new[] of its own, freed with delete[]. FreePartArray frees an array whichever it is.
class PartArrayBlock {
 public:
  PartArrayBlock() = default;
  PartArrayBlock(const PartArrayBlock&) = delete;
  PartArrayBlock& operator=(const PartArrayBlock&) = delete;
  ~PartArrayBlock() { Release(); }
  // bytes (more than 0) for the part's arrays; the block taken before is given back first.
  void* Take(std::size_t bytes) {
    Release();
    block_ = part_blocks::Take(bytes);
    if (!block_) throw std::bad_alloc();
    bytes_ = bytes;
    return block_;
  }
  bool Holds(const void* p) const {
    const auto at = reinterpret_cast<std::uintptr_t>(p), from = reinterpret_cast<std::uintptr_t>(block_);
    return block_ && at >= from && at < from + bytes_;
  }
  void Release() {
    if (block_) part_blocks::Give(block_, bytes_);
    block_ = nullptr;
    bytes_ = 0;
  }

 private:
  void* block_ = nullptr;
  std::size_t bytes_ = 0;
};

template <class T>
void FreePartArray(T*& array, const PartArrayBlock& block) {
  if (!block.Holds(array)) delete[] array;
  array = nullptr;
}

// Room for the parts a collision query gathers; Collect stops when it is full.
constexpr int32_t kCollectRoom = 100;
struct CollectList {
  int32_t count = 0;
  QVPartBase* parts[kCollectRoom] = {};
};

// What the 3D view draws.
class QVRenderItem {
 public:
  virtual ~QVRenderItem() = default;
  virtual void Render(int32_t clip) = 0;
  // Material indices through the table (nothing for a part without faces).
  virtual void RemapMaterials(const int32_t* table) {}
};

// Every part class has a constructor of its own (an empty one, every field having its initial
// value beside it): a factory's new T() then only sets the fields, where a compiler-made one
// would have the whole part cleared first, a slow fill for objects this size.
// What a loaded object answers Interface(&kPartInterface) with when it is a part.
inline constexpr char kPartInterface = 0;

class QVPartBase : public QVRenderItem, public ClassItem {
 public:
  QVPartBase() noexcept {}
  // Parts come and go by the hundred with every shape: freed blocks are kept per size for the
  // next part of the same thread (sanitized builds use the general heap, to see every block).
  static void* operator new(std::size_t size) {
    if (void* b = part_blocks::Take(size)) return b;
    throw std::bad_alloc();
  }
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return part_blocks::Take(size); }
  static void operator delete(void* block, std::size_t size) noexcept {
    if (block) part_blocks::Give(block, size);
  }
  // For a constructor that throws under the nothrow form: every block came from malloc, so one
  // of unknown size simply goes back.
  static void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }

  virtual QVPartBase* FindPart(int32_t id);
  virtual QVPartBase** FindPartSlot(int32_t id) { return nullptr; }
  virtual void ComputeBounds();
  virtual void RenderBounds(int32_t clip);
  // Returns the parts added.
  virtual int32_t Collect(CollectList& list);
  // The transforms carry the argument's coordinates into this part's frame.
  virtual bool HitTest(const Transform3& toThis, const QVPartBase& other) const;
  virtual bool SegmentHitsBox(const Transform3& toThis, const Segment& segment) const;
  virtual bool BoxTest(const Transform3& toThis, const Box& box) const;
  virtual bool SphereTest(const Transform3& toThis, const Sphere& sphere) const;

  // The part itself (every class derived from it is a part).
  void* Interface(const void* kind) override { return kind == &kPartInterface ? this : nullptr; }
  // The base has no class of its own.
  uint32_t GetClassTag() override { return 0; }
  int32_t GetStoredSize() override { return 24; }
  int32_t GetMemorySize() override { return static_cast<int32_t>(sizeof(QVPartBase)); }
  // Refuses a part transform outside -1..49.
  bool Read(StreamIO& stream, void* argument) override;
  // Read's answer from a body in memory (its first 24 bytes): Short when fewer, NoObject for a
  // record Read refuses.
  static BodyRead ReadBody(const uint8_t* body, int32_t size, void* argument, QVPartBase& part);
  void Write(StreamIO& stream, void* argument) override;
  void Dump(int32_t indent) override { Dump(1, indent); }
  virtual void Dump(int32_t level, int32_t indent);

  // Outcode of a point against the box: 1/2 x below/above, 4/8 y, 16/32 z; 0 inside.
  int32_t Outcode(const Vector3& p) const;
  Box Bounds() const { return {boundsMin, boundsMax}; }

  int32_t fTransform = -1;
  int32_t fIDnumber = 0;
  float fRadius = 0.0f;
  Vector3 fCenter;
  Vector3 boundsMin, boundsMax;  // built by ComputeBounds, not stored
};

class QVPartList : public QVPartBase {
 public:
  QVPartList() noexcept {}
  QVPartList(const QVPartList&) = delete;
  QVPartList& operator=(const QVPartList&) = delete;
  ~QVPartList() override;

  void Render(int32_t clip) override;
  void RemapMaterials(const int32_t* table) override;
  QVPartBase* FindPart(int32_t id) override;
  QVPartBase** FindPartSlot(int32_t id) override;
  void ComputeBounds() override;
  void RenderBounds(int32_t clip) override;
  int32_t Collect(CollectList& list) override;

  uint32_t GetClassTag() override { return kPartListTag; }
  int32_t GetStoredSize() override;
  int32_t GetMemorySize() override;
  // Refuses a negative count or more children than the chunk could hold. A child of an unknown
  // or obsolete class, or one that is not a part, leaves a null entry that every operation skips.
  bool Read(StreamIO& stream, void* argument) override;
  // A null entry is stored as a null part, so the children keep their indices.
  void Write(StreamIO& stream, void* argument) override;
  using QVPartBase::Dump;
  void Dump(int32_t level, int32_t indent) override;

  // Takes the part (appended at the end).
  void Add(QVPartBase* part);

  int32_t fnParts = 0;
  QVPartBase** parts = nullptr;  // owned, fnParts entries (a few lie in the list itself)

 protected:
  // Room for count slots: the list's own for a few, else a part block; FreeSlots gives back
  // whichever it was.
  QVPartBase** NewSlots(int32_t count) { return count > 0 && count <= kOwnSlots ? ownSlots_ : NewSlotBlock(count); }
  void FreeSlots(QVPartBase** slots) {
    if (slots && slots != ownSlots_) FreeSlotBlock(slots);
  }
  static QVPartBase** NewSlotBlock(int32_t count);
  static void FreeSlotBlock(QVPartBase** slots);
  bool ReadListBody(StreamIO& stream, void* argument);
  void WriteListBody(StreamIO& stream, void* argument);
  int32_t ListStoredSize();
  void DumpList(int32_t level, int32_t indent);

 private:
  // Most lists have a few children: their slots need no block of their own.
  static constexpr int32_t kOwnSlots = 4;
  QVPartBase* ownSlots_[kOwnSlots] = {};
};

// The part transform levels: level 0 is the shape's frame, level n table entry n - 1.
constexpr int32_t kPartTransformLevels = 51;
// Installs the table and caches the current camera's state as level 0, its object-to-world
// transform the base the entries are composed with.
void BeginPartTransforms(const Transform3* table, int32_t count);
void EndPartTransforms();
// Makes the current camera hold the transform of the part's level. A level with no table
// entry (no table, or fTransform past its end) leaves the camera as it is.
void LoadPartTransform(const QVPartBase& part);
int32_t CurrentPartTransformLevel();
// Entry index of the installed table, or null when there is none.
const Transform3* PartTransformEntry(int32_t index);
// Whether the segment crosses the part's box, and then its entry and exit points in the
// segment's own frame.
// SegmentHitsBox without vector instructions, one axis after another (tests compare the two).
bool PortableSegmentHitsBox(const QVPartBase& part, const Transform3& toPart, const Segment& segment);
// Each part's box against its own segment, all carried by one transform, as SegmentHitsBox
// answers each pair; hits[i] (when given) is pair i's answer. Returns the pairs that hit.
int32_t SegmentsHitBoxes(const Transform3& toParts, const QVPartBase* const* parts, const Segment* segments, int32_t count,
                         bool* hits);
bool SegmentBoxHitPoints(const QVPartBase& part, const Transform3& toPart, const Segment& segment, Segment* out);
// No table, level 0, nothing cached (tests); the segment batches' AVX build back where the
// processor has it.
void ResetPartTransformsForTest();
// Lets the segment batches use their AVX build where the processor has it, or not (tests).
void AllowAvxSegmentsForTest(bool allowed);
