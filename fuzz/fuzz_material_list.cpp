// Material lists (".dml") from arbitrary bytes. A list that loads must store back to its
// announced size and load again to the same bytes, bind and unbind without a texture loader,
// and submit one triangle per bound material.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_surface.h"
#include "gfx/texture_page.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/render_context.h"
#include "render3d/shapes/shape_classes.h"

namespace {
GFXBitmap* NoTexture(const char*) { return nullptr; }
void NoRelease(GFXBitmap*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GFXMemSurface* surface = [] {
    RegisterShapeClasses();
    SetTextureSourceHooks(NoTexture, NoRelease);
    return GFXMemSurface::CreateWithBitmap(32, 32, 8);
  }();
  if (size > (1u << 16)) return 0;
  std::unique_ptr<QVMaterialList> list(ParseMaterialList(data, size));
  if (!list) return 0;
  if (int64_t{list->materialsPerRow} * list->rows != list->Count()) __builtin_trap();
  const std::vector<uint8_t> stored = StoreMaterialList(*list);
  if (!stored.empty()) {
    if (stored.size() != static_cast<size_t>(list->GetChunkSize())) __builtin_trap();
    std::unique_ptr<QVMaterialList> again(ParseMaterialList(stored.data(), stored.size()));
    if (!again || StoreMaterialList(*again) != stored) __builtin_trap();
  }
  list->BindAll(nullptr);
  RenderContext rc(surface);
  rc.Activate();
  RasterVertex corners[3] = {{1, 1, 0, 1.0f}, {30, 4, 0, 1.0f}, {12, 28, 0, 1.0f}};
  const RasterVertex* v[3] = {&corners[0], &corners[1], &corners[2]};
  RasterTexCoord uv[3];
  const RasterTexCoord* t[3] = {&uv[0], &uv[1], &uv[2]};
  const VertexLight lights[3] = {{65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}};
  for (const QVMaterial* m : list->materials)
    if (SubmitFn submit = SubmitterOfMode(m->rasterMode)) submit(*m, v, t, lights, 3);
  rc.Deactivate();
  list->UnbindAll();
  return 0;
}
