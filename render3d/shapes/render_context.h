// The shape library's drawing front end: a render context binds a surface and is the current one
// while a view draws; the submitters fill one shared polygon record from a material and the
// caller's vertices and hand it to the surface's polygon entry.
#pragma once
#include <cstdint>

#include "gfx/raster_polygon.h"

class GFXSurface;
class GFXBitmap;
class QVMaterial;
class QVMaterialList;

// One vertex's (or one polygon's) light, three channels on the 0-65535 scale, as the lighting
// computes them (16.16, 65536 is full light, for the polygon entry).
struct VertexLight {
  int32_t red = 0, green = 0, blue = 0;
};

// The light records the submitters fill: as many as a polygon may have vertices for lighting.
constexpr int32_t kLightRecords = 20;

class RenderContext {
 public:
  explicit RenderContext(GFXSurface* surface);
  ~RenderContext();
  RenderContext(const RenderContext&) = delete;
  RenderContext& operator=(const RenderContext&) = delete;

  // Counted on the surface: only the outermost pair locks and unlocks it. Deactivate clears the
  // current context whatever the count.
  void Activate();
  void Deactivate();
  // Sets the shift here and in the shared record.
  void SetShift(int32_t bits);

  static RenderContext* Current();

  GFXSurface* surface = nullptr;
  QVMaterialList* materialList = nullptr;
  int32_t shift = 0;    // fraction bits of projected screen coordinates
  uint32_t flags = 0;   // ORed into every submission (kPolySubPixel with a shift)
};

// The shared record and its light records (the callers that fill haze values reach them here).
RasterPolygon& SharedRasterPolygon();
RasterVertexColour* SharedLightRecords();

// A line between two screen vertices in a palette colour, their coordinates brought back from
// the context's sub-pixel units to pixels. False without a current context.
bool DrawLine3D(int32_t colour, const RasterVertex& from, const RasterVertex& to);

// The submitters of raster modes 1-9: the polygon goes to the current context's surface. They
// refuse (false) without a current context or surface, and an n-gon of fewer than 3 or more
// than kMaxPolygonVertices vertices (the polygon entry's limit, below the light records').
// Flat-lit members take one light, smooth members one per vertex.
using Vertices = const RasterVertex* const*;
using TexCoords = const RasterTexCoord* const*;

bool SubmitFlat3(const QVMaterial& m, Vertices v);
bool SubmitFlat4(const QVMaterial& m, Vertices v);
bool SubmitFlatN(const QVMaterial& m, Vertices v, int32_t n);
bool SubmitFlatLit3(const QVMaterial& m, Vertices v, const VertexLight* light);
bool SubmitFlatLit4(const QVMaterial& m, Vertices v, const VertexLight* light);
bool SubmitFlatLitN(const QVMaterial& m, Vertices v, const VertexLight* light, int32_t n);
bool SubmitSmooth3(const QVMaterial& m, Vertices v, const VertexLight* lights);
bool SubmitSmooth4(const QVMaterial& m, Vertices v, const VertexLight* lights);
bool SubmitSmoothN(const QVMaterial& m, Vertices v, const VertexLight* lights, int32_t n);
bool SubmitTextured3(const QVMaterial& m, Vertices v, TexCoords uv);
bool SubmitTextured4(const QVMaterial& m, Vertices v, TexCoords uv);
bool SubmitTexturedN(const QVMaterial& m, Vertices v, TexCoords uv, int32_t n);
bool SubmitTexturedFlat3(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* light);
bool SubmitTexturedFlat4(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* light);
bool SubmitTexturedFlatN(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* light, int32_t n);
bool SubmitTexturedSmooth3(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* lights);
bool SubmitTexturedSmooth4(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* lights);
bool SubmitTexturedSmoothN(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* lights, int32_t n);
bool SubmitPerspective3(const QVMaterial& m, Vertices v, TexCoords uv);
bool SubmitPerspective4(const QVMaterial& m, Vertices v, TexCoords uv);
bool SubmitPerspectiveN(const QVMaterial& m, Vertices v, TexCoords uv, int32_t n);
bool SubmitPerspectiveFlat3(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* light);
bool SubmitPerspectiveFlat4(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* light);
bool SubmitPerspectiveFlatN(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* light, int32_t n);
bool SubmitPerspectiveSmooth3(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* lights);
bool SubmitPerspectiveSmooth4(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* lights);
bool SubmitPerspectiveSmoothN(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* lights, int32_t n);

// The member of a material's raster mode for callers that choose once per material: every
// mode's n-gon submitter behind one signature (the unused arguments are ignored). Null for
// mode 0 and unknown modes (not drawn).
using SubmitFn = bool (*)(const QVMaterial& m, Vertices v, TexCoords uv, const VertexLight* lights, int32_t n);
SubmitFn SubmitterOfMode(int32_t rasterMode);

// A bitmap on a screen quadrilateral (four points in pixels, in order), textured over the
// whole bitmap page, translucency level 1, through the current context's surface (by draw when
// given, else the surface's polygon entry). False without one.
bool DrawQuadPolygon(const GFXBitmap* bitmap, const int32_t points[8],
                     void (*draw)(GFXSurface*, RasterPolygon*) = nullptr);
