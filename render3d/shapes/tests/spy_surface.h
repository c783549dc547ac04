// A surface that records what reaches its drawing table: each polygon record as it was handed
// over (with copies of its light records), each line, and its locks.
#pragma once
#include <cstdint>
#include <vector>

#include "gfx/draw_table.h"
#include "gfx/gfx_surface.h"
#include "gfx/raster_polygon.h"

namespace spy {

struct Polygon {
  int32_t count = 0;
  uint32_t flags = 0;
  int32_t colour = 0;
  const GFXBitmap* texture = nullptr;
  int32_t shift = 0;
  const RasterVertex* const* positions = nullptr;
  const RasterTexCoord* const* texCoords = nullptr;
  std::vector<RasterVertexColour> lights;  // the first count records, as they were
  std::vector<RasterTexCoord> uv;          // the coordinates, when given
  std::vector<RasterVertex> at;            // the vertices, as they were
};

struct Line {
  IntPoint a, b;
  int32_t colour = 0;
};

class SpySurface : public GFXSurface {
 public:
  SpySurface() {
    width = 640;
    height = 480;
    clip = ScreenRect{0, 0, 639, 479};
    table_ = DirectDrawTable;
    table_.polygon = &SpySurface::RecordPolygon;
    table_.line = &SpySurface::RecordLine;
  }
  void SetPalette(GFXPalette* p, int32_t, int32_t, int32_t) override { palette = p; }
  void Lock() override { ++locks; }
  void Unlock() override { ++unlocks; }
  void GetDC() override {}
  void ReleaseDC() override {}
  const DrawTable* GetDrawTable() override { return &table_; }
  void Flip() override {}
  void Blit(GFXSurface*, const ScreenRect*, const IntPoint*) override {}

  int32_t locks = 0, unlocks = 0;
  std::vector<Polygon> polygons;
  std::vector<Line> lines;

 private:
  static void RecordPolygon(GFXSurface* s, RasterPolygon* r) {
    Polygon p;
    p.count = r->count;
    p.flags = r->flags;
    p.colour = r->colour;
    p.texture = r->texture;
    p.shift = r->subPixelShift;
    p.positions = r->positions;
    p.texCoords = r->texCoords;
    for (int32_t i = 0; i < r->count; ++i) {
      if (r->colours && r->colours[i]) p.lights.push_back(*r->colours[i]);
      if (r->texCoords && r->texCoords[i]) p.uv.push_back(*r->texCoords[i]);
      if (r->positions && r->positions[i]) p.at.push_back(*r->positions[i]);
    }
    static_cast<SpySurface*>(s)->polygons.push_back(p);
  }
  static void RecordLine(GFXSurface* s, const IntPoint* a, const IntPoint* b, int32_t colour) {
    static_cast<SpySurface*>(s)->lines.push_back({*a, *b, colour});
  }
  DrawTable table_;
};

}  // namespace spy
