// Polygons, texture pages and shade tables for the rasterizer tests.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "gfx/draw_polygon.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "gfx/raster_polygon.h"

namespace polygon_fixture {

// A polygon record with its own vertex, texture and colour records.
struct TestPolygon {
  std::vector<RasterVertex> v;
  std::vector<RasterTexCoord> t;
  std::vector<RasterVertexColour> c;
  std::vector<const RasterVertex*> vp;
  std::vector<const RasterTexCoord*> tp;
  std::vector<const RasterVertexColour*> cp;
  RasterPolygon poly;

  TestPolygon(std::initializer_list<RasterVertex> verts, uint32_t flags, int32_t colour = 0) : v(verts) {
    t.resize(v.size());
    c.resize(v.size());
    poly.flags = flags;
    poly.colour = colour;
  }
  TestPolygon& Tex(std::initializer_list<RasterTexCoord> tc) {
    t.assign(tc);
    return *this;
  }
  TestPolygon& Light(int32_t r, int32_t g, int32_t b) {
    for (auto& x : c) x.red = r, x.green = g, x.blue = b;
    return *this;
  }
  RasterPolygon* Get() {
    vp.clear();
    tp.clear();
    cp.clear();
    for (auto& x : v) vp.push_back(&x);
    for (auto& x : t) tp.push_back(&x);
    for (auto& x : c) cp.push_back(&x);
    poly.positions = vp.data();
    poly.texCoords = tp.data();
    poly.colours = cp.data();
    poly.count = static_cast<int32_t>(v.size());
    return &poly;
  }
};

// A 256 x 256 page whose texel (u, v) is f(u, v).
template <class F>
std::unique_ptr<GFXBitmap> MakePage(F&& f) {
  std::unique_ptr<GFXBitmap> b(GFXBitmap::Create(256, 256, 8));
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) b->pixels[y * b->stride + x] = static_cast<uint8_t>(f(x, y));
  return b;
}

// A palette with 8 shade rows in each of 4 haze blocks; entry (block, row, c) is f(block, row, c).
template <class F>
std::unique_ptr<GFXPalette> MakeShadePalette(F&& f) {
  auto p = std::make_unique<GFXPalette>();
  for (int i = 0; i < 256; ++i) p->entries[i] = GFXPaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  p->AllocShadeTable(3, 2);
  for (int b = 0; b < 4; ++b)
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 256; ++c) p->shadeTable[((b << 3 | r) << 8) | c] = static_cast<uint8_t>(f(b, r, c));
  return p;
}

}  // namespace polygon_fixture
