// Shape-library chunks from arbitrary bytes: shapes (both tags), part lists, meshes (all three
// forms), materials and material lists, nested as the bytes say. A part tree that loads must
// take every query and a draw from a few places without harm, store back to its announced size
// and load again to the same bytes. Bytes in memory load as they do through any other stream.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "services/class_item.h"
#include "services/stream_io.h"
#include "gfx/gfx_mem_surface.h"
#include "render3d/math/camera.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/part.h"
#include "render3d/shapes/render_context.h"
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

// Draws the part from a few places into a small picture with colour, lit and smooth
// materials in the first row (a mesh's faces name any of them, or none).
void Draw(QVPartBase& part) {
  static GFXMemSurface* surface = GFXMemSurface::CreateWithBitmap(64, 48, 8);
  static QVMaterialList* list = [] {
    auto* l = new QVMaterialList(4, 1);
    for (int32_t i = 0; i < 3; ++i) {
      l->materials[size_t(i)]->type = QVMaterial::kPalette;
      l->materials[size_t(i)]->shading = i;
      l->materials[size_t(i)]->colorIndex = 5 + i;
      l->materials[size_t(i)]->UpdateRasterMode();
    }
    return l;
  }();
  if (!surface) return;
  QVPerspectiveCamera camera{ViewportRect{0, 0, 64, 48}, WindowRect{-1, 0.75f, 1, -0.75f}, 1, 1, 0};
  camera.Update();
  RenderContext rc(surface);
  rc.materialList = list;
  rc.Activate();
  const Vector3 places[] = {{0, 20, 0}, {0, 0.5f, 0}, {3, -2, 1}};
  for (const Vector3& at : places) {
    Transform3 t;
    TransformFromEuler(Vector3{0.3f, 0.2f, at.x}, t);
    t.translation = at;
    camera.SetObjectTransform(t);
    part.Render(kClipUntested);
  }
  rc.Deactivate();
  SetCurrentCamera(nullptr);
}

// The bytes as a memory stream of another class: read through its calls, never in place.
class CalledStream final : public MemRWStream {
 public:
  using MemRWStream::MemRWStream;
};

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
  {
    // Read in place or through the stream's calls, the bytes give the same object and leave the
    // stream alike.
    std::vector<uint8_t> copy(data + 4, data + size);
    CalledStream c(static_cast<int32_t>(copy.size()), copy.data());
    int32_t calledVersion = data[0] & 1;
    std::unique_ptr<ClassItem> called(LoadClassItem(c, &calledVersion));
    if ((called == nullptr) != (item == nullptr) || c.GetPosition() != m.GetPosition() ||
        (c.GetStatus() == StreamStatus::Ok) != (m.GetStatus() == StreamStatus::Ok))
      __builtin_trap();
    if (item && Store(*called) != Store(*item)) __builtin_trap();
  }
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
  Draw(*part);
  // A version-0 tree stores back in version 1, so only the second pass must repeat exactly.
  const std::vector<uint8_t> once = Store(*item);
  int32_t again = 1;
  MemRWStream m2(static_cast<int32_t>(once.size()), const_cast<uint8_t*>(once.data()));
  std::unique_ptr<ClassItem> reread(LoadClassItem(m2, &again));
  if (!reread) __builtin_trap();
  if (Store(*reread) != once) __builtin_trap();
  return 0;
}
