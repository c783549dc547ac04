/*
 * Packs polygons into one shared raster record and hands it to the polygon function of the current
 * context's surface. Activate locks a context's surface and makes the context current; until then
 * submissions return false. The named entry points below all go through one template, whose mode
 * number, 1 to 9, settles shading, texturing and flags at compile time. Lines and bitmap quads go
 * to the same surface but leave the shared record alone.
 */
#include "render3d/shapes/render_context.h"

#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_surface.h"
#include "gfx/texture_page.h"
#include "platform/trace.h"
#include "render3d/shapes/material.h"

namespace {

// One record and its light records serve every submission: nothing is allocated per polygon,
// and a submission's data is consumed before it returns.
struct FrontEnd {
  RenderContext* current = nullptr;
  RasterPolygon record;
  RasterVertexColour lights[kLightRecords];
  // The record reaches its colours through this table of pointers. Both point into this same
  // object, so a copied FrontEnd would still refer to the original's lights.
  const RasterVertexColour* lightTable[kLightRecords];
  FrontEnd() {
    for (int32_t i = 0; i < kLightRecords; ++i) lightTable[i] = &lights[i];
    record.colours = lightTable;
  }
};

// Built on first use, so a context created during static initialisation finds it ready. The whole
// process shares it and nothing here locks it, so submissions from different threads must not
// overlap.
FrontEnd& F() {
  static FrontEnd f;
  return f;
}

enum class Shade { kUnlit, kFlat, kSmooth };

// A mode's shading, texturing and the flags it adds to the context's.
struct ModeInfo {
  Shade shade;
  bool textured;
  uint32_t flags;
};

// Indexed by mode number. Rows 7 to 9 repeat rows 4 to 6 with 0x4 added to the flags, so 0x12
// becomes 0x16.
constexpr ModeInfo kModes[10] = {
    {Shade::kUnlit, false, 0},       {Shade::kUnlit, false, 0},      {Shade::kFlat, false, kPolyFlatLit},
    {Shade::kSmooth, false, kPolyLit}, {Shade::kUnlit, true, 0x2},   {Shade::kFlat, true, 0x12},
    {Shade::kSmooth, true, 0x3},     {Shade::kUnlit, true, 0x6},     {Shade::kFlat, true, 0x16},
    {Shade::kSmooth, true, 0x7},
};

void TraceSubmission(int32_t mode, const QVMaterial& m, const RasterPolygon& r) {
  if (kModes[mode].textured)
    platform::Trace("submit mode %d n %d flags %x texture %s", mode, r.count, r.flags, m.textureName.c_str());
  else
    platform::Trace("submit mode %d n %d flags %x colour %d", mode, r.count, r.flags, r.colour);
}

// Unlit modes never read lights and untextured ones never read uv, so those may be null. False
// means the record was left untouched; true means only that the polygon was handed over.
template <int32_t Mode>
bool Submit(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* lights, int32_t n) {
  constexpr ModeInfo info = kModes[Mode];
  FrontEnd& f = F();
  RenderContext* rc = f.current;
  // The upper limit also guards the smooth loop, which writes n light records: kLightRecords must
  // not be smaller than kMaxPolygonVertices.
  if (!rc || !rc->surface || n < 3 || n > kMaxPolygonVertices) return false;
  RasterPolygon& r = f.record;
  r.count = n;
  r.flags = rc->flags | info.flags;
  if constexpr (info.textured) {
    if (m.flags & QVMaterial::kTransparent) r.flags |= kPolyTransparent;
    if (m.flags & QVMaterial::kTranslucent) {
      r.flags |= kPolyTranslucent;
      f.lights[0].level = 1;
    }
    // A material without a texture is still submitted, with a null bitmap.
    r.texture = m.texture ? m.texture->pageBitmap : nullptr;
    r.texCoords = uv;
  } else {
    r.colour = m.colorIndex;
    // Cleared because the record still holds the bitmap and coordinates of the last textured
    // submission.
    r.texture = nullptr;
    r.texCoords = nullptr;
  }
  // A flat quad needs one light, a smooth one four. Only red, green and blue are copied, so the
  // level set for a translucent material stays.
  if constexpr (info.shade == Shade::kFlat) {
    f.lights[0].red = lights[0].red;
    f.lights[0].green = lights[0].green;
    f.lights[0].blue = lights[0].blue;
  } else if constexpr (info.shade == Shade::kSmooth) {
    for (int32_t i = 0; i < n; ++i) {
      f.lights[i].red = lights[i].red;
      f.lights[i].green = lights[i].green;
      f.lights[i].blue = lights[i].blue;
    }
  }
  r.positions = v;
  if (platform::TraceEnabled("submit")) TraceSubmission(Mode, m, r);
  rc->surface->GetDrawTable()->polygon(rc->surface, &r);
  return true;
}

}  // namespace

RenderContext::RenderContext(GFXSurface* s) : surface(s) {
  // Submit never sets colours, so this puts the table back if a user of SharedRasterPolygon
  // pointed it elsewhere.
  F().record.colours = F().lightTable;
  F().record.subPixelShift = shift;
}

RenderContext::~RenderContext() {
  // Keeps later submissions from reaching a destroyed context; another context that is current
  // stays so.
  if (F().current == this) F().current = nullptr;
}

void RenderContext::Activate() {
  // A context without a surface can still become current, but drawing through it returns false.
  if (surface) LockSurface(surface);
  F().current = this;
}

void RenderContext::Deactivate() {
  if (surface && surface->lockCount > 0) UnlockSurface(surface);
  F().current = nullptr;
}

void RenderContext::SetShift(int32_t bits) {
  // Both copies must agree: DrawLine3D shifts by the context's, while polygons carry the record's.
  shift = bits;
  F().record.subPixelShift = bits;
}

RenderContext* RenderContext::Current() { return F().current; }

// This is the live record, not a copy: the next submission overwrites its count, flags, texture
// and positions, but keeps whatever colours and shift a caller left in it.
RasterPolygon& SharedRasterPolygon() { return F().record; }
RasterVertexColour* SharedLightRecords() { return F().lights; }

bool DrawLine3D(int32_t colour, const RasterVertex& from, const RasterVertex& to) {
  RenderContext* rc = F().current;
  if (!rc || !rc->surface) return false;
  // Drops the fraction bits, rounding down: with a shift of 4, 100 becomes 6 and -1 stays -1.
  const IntPoint a{from.x >> rc->shift, from.y >> rc->shift}, b{to.x >> rc->shift, to.y >> rc->shift};
  rc->surface->GetDrawTable()->line(rc->surface, &a, &b, colour);
  return true;
}

// clang-format off
bool SubmitFlat3(const QVMaterial& m, Vertices v) { return Submit<1>(m, v, nullptr, nullptr, 3); }
bool SubmitFlat4(const QVMaterial& m, Vertices v) { return Submit<1>(m, v, nullptr, nullptr, 4); }
bool SubmitFlatN(const QVMaterial& m, Vertices v, int32_t n) { return Submit<1>(m, v, nullptr, nullptr, n); }
// The 3 and 4 forms fix the count, so only the N forms can fail the vertex count check. Flat lit
// forms read just the first light.
bool SubmitFlatLit3(const QVMaterial& m, Vertices v, const VertexLight* l) { return Submit<2>(m, v, nullptr, l, 3); }
bool SubmitFlatLit4(const QVMaterial& m, Vertices v, const VertexLight* l) { return Submit<2>(m, v, nullptr, l, 4); }
bool SubmitFlatLitN(const QVMaterial& m, Vertices v, const VertexLight* l, int32_t n) { return Submit<2>(m, v, nullptr, l, n); }
bool SubmitSmooth3(const QVMaterial& m, Vertices v, const VertexLight* l) { return Submit<3>(m, v, nullptr, l, 3); }
bool SubmitSmooth4(const QVMaterial& m, Vertices v, const VertexLight* l) { return Submit<3>(m, v, nullptr, l, 4); }
bool SubmitSmoothN(const QVMaterial& m, Vertices v, const VertexLight* l, int32_t n) { return Submit<3>(m, v, nullptr, l, n); }
bool SubmitTextured3(const QVMaterial& m, Vertices v, TexCoords uv) { return Submit<4>(m, v, uv, nullptr, 3); }
bool SubmitTextured4(const QVMaterial& m, Vertices v, TexCoords uv) { return Submit<4>(m, v, uv, nullptr, 4); }
bool SubmitTexturedN(const QVMaterial& m, Vertices v, TexCoords uv, int32_t n) { return Submit<4>(m, v, uv, nullptr, n); }
bool SubmitTexturedFlat3(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* l) { return Submit<5>(m, v, uv, l, 3); }
bool SubmitTexturedFlat4(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* l) { return Submit<5>(m, v, uv, l, 4); }
bool SubmitTexturedFlatN(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* l, int32_t n) { return Submit<5>(m, v, uv, l, n); }
bool SubmitTexturedSmooth3(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* l) { return Submit<6>(m, v, uv, l, 3); }
bool SubmitTexturedSmooth4(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* l) { return Submit<6>(m, v, uv, l, 4); }
bool SubmitTexturedSmoothN(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* l, int32_t n) { return Submit<6>(m, v, uv, l, n); }
// These follow the same path as the textured forms above; only the mode's flags differ.
bool SubmitPerspective3(const QVMaterial& m, Vertices v, TexCoords uv) { return Submit<7>(m, v, uv, nullptr, 3); }
bool SubmitPerspective4(const QVMaterial& m, Vertices v, TexCoords uv) { return Submit<7>(m, v, uv, nullptr, 4); }
bool SubmitPerspectiveN(const QVMaterial& m, Vertices v, TexCoords uv, int32_t n) { return Submit<7>(m, v, uv, nullptr, n); }
bool SubmitPerspectiveFlat3(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* l) { return Submit<8>(m, v, uv, l, 3); }
bool SubmitPerspectiveFlat4(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* l) { return Submit<8>(m, v, uv, l, 4); }
bool SubmitPerspectiveFlatN(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* l, int32_t n) { return Submit<8>(m, v, uv, l, n); }
bool SubmitPerspectiveSmooth3(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* l) { return Submit<9>(m, v, uv, l, 3); }
bool SubmitPerspectiveSmooth4(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* l) { return Submit<9>(m, v, uv, l, 4); }
bool SubmitPerspectiveSmoothN(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* l, int32_t n) { return Submit<9>(m, v, uv, l, n); }
// clang-format on

SubmitFn SubmitterOfMode(int32_t mode) {
  static constexpr SubmitFn kByMode[10] = {nullptr,   Submit<1>, Submit<2>, Submit<3>, Submit<4>,
                                           Submit<5>, Submit<6>, Submit<7>, Submit<8>, Submit<9>};
  // Mode 0 and anything outside the table give null, so callers must test the result before
  // calling it.
  return mode >= 1 && mode <= 9 ? kByMode[mode] : nullptr;
}

bool DrawQuadPolygon(const GFXBitmap* bitmap, const int32_t points[8], void (*draw)(GFXSurface*, RasterPolygon*)) {
  RenderContext* rc = F().current;
  if (!rc || !rc->surface || !bitmap) return false;
  RasterVertex corners[4];
  const RasterVertex* positions[4];
  // Corners run round the bitmap in the order of the points. Staying below 1 keeps inside the last
  // texel: scaled by a width of 64, 0.99 falls in column 63, where 1 would give 64.
  static constexpr RasterTexCoord kCorners[4] = {{0, 0}, {0.99f, 0}, {0.99f, 0.99f}, {0, 0.99f}};
  const RasterTexCoord* texCoords[4];
  RasterVertexColour shared;
  shared.level = 1;
  const RasterVertexColour* colours[4];
  for (int i = 0; i < 4; ++i) {
    corners[i].x = points[2 * i];
    corners[i].y = points[2 * i + 1];
    positions[i] = &corners[i];
    texCoords[i] = &kCorners[i];
    colours[i] = &shared;
  }
  // A local record, so the context's flags and shift play no part. It points at locals, so the
  // draw function must not keep it after returning.
  RasterPolygon quad;
  quad.positions = positions;
  quad.texCoords = texCoords;
  quad.colours = colours;
  quad.count = 4;
  quad.flags = kPolyTextured;
  if (bitmap->flags & 1) quad.flags |= kPolyTransparent;
  if (bitmap->flags & 4) quad.flags |= kPolyTranslucent;
  quad.texture = bitmap;
  // With no fraction bits, the points are whole pixels: 10, 20 puts a corner at x 10, y 20.
  quad.subPixelShift = 0;
  (draw ? draw : rc->surface->GetDrawTable()->polygon)(rc->surface, &quad);
  return true;
}
