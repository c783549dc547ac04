// Shape-library chunks from arbitrary bytes: shapes (both tags), part lists, materials and
// material lists, nested as the bytes say. A part tree that loads must take every query
// without harm, store back to its announced size and load again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "services/class_item.h"
#include "services/stream_io.h"
#include "render3d/shapes/part.h"
#include "render3d/shapes/shape.h"
#include "render3d/shapes/shape_classes.h"

namespace {

std::vector<uint8_t> Store(ClassItem& item) {
  const int32_t size = item.GetChunkSize();
  std::vector<uint8_t> bytes(static_cast<size_t>(size > 0 ? size : 0) + 8);
  MemRWStream m(static_cast<int32_t>(bytes.size()), bytes.data());
  int32_t version = 1;
  StoreClassItem(&item, m, &version);
  bytes.resize(static_cast<size_t>(m.GetPosition()));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    RegisterShapeClasses();
    return true;
  }();
  (void)registered;
  if (size > (1u << 16) || size < 4) return 0;
  // The first word is the version handed in (as a shape or BSP part hands theirs down).
  int32_t version = data[0] & 1;
  std::vector<uint8_t> bytes(data + 4, data + size);
  MemRWStream m(static_cast<int32_t>(bytes.size()), bytes.data());
  std::unique_ptr<ClassItem> item(LoadClassItem(m, &version));
  if (CurrentChunkFrame() != nullptr) __builtin_trap();
  auto* part = dynamic_cast<QVPartBase*>(item.get());
  if (!part) return 0;
  part->ComputeBounds();
  CollectList found;
  part->Collect(found);
  if (found.count > kCollectRoom) __builtin_trap();
  part->FindPart(static_cast<int32_t>(size));
  part->FindPartSlot(0);
  const Transform3 identity;
  part->HitTest(identity, *part);
  part->SegmentHitsBox(identity, Segment{{-1, -2, -3}, {4, 5, 6}});
  Segment out;
  SegmentBoxHitPoints(*part, identity, Segment{{0, 0, 0}, {1e3f, -1e3f, 7}}, &out);
  // A version-0 tree stores back in version 1, so only the second pass must repeat exactly.
  const std::vector<uint8_t> once = Store(*item);
  int32_t again = 1;
  MemRWStream m2(static_cast<int32_t>(once.size()), const_cast<uint8_t*>(once.data()));
  std::unique_ptr<ClassItem> reread(LoadClassItem(m2, &again));
  if (!reread) __builtin_trap();
  if (Store(*reread) != once) __builtin_trap();
  return 0;
}
