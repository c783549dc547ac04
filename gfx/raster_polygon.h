// The polygon record handed to the polygon entry of the drawing tables, its vertex records and
// its flag bits.
#pragma once
#include <cstdint>

class GFXBitmap;

// A screen vertex: x and y in pixels, or in 2^-shift pixels with kPolySubPixel; z is read only
// under kPolyZ; w is 1/depth, used for perspective.
struct RasterVertex {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  float w = 1.0f;
};

// Texture coordinates: 1.0 spans the 256 texels of a texture page.
struct RasterTexCoord {
  float u = 0.0f;
  float v = 0.0f;
};

// Light is 16.16 (65536 = full light); the translucency level is read from the first vertex.
struct RasterVertexColour {
  int32_t shade = 0;  // written by the preparation
  int32_t haze = 0;
  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
  int32_t level = 0;
};

// Polygon flags.
constexpr uint32_t kPolyLit = 0x1;            // per-vertex light (smooth shading)
constexpr uint32_t kPolyTextured = 0x2;
constexpr uint32_t kPolyPerspective = 0x4;
constexpr uint32_t kPolyTransparent = 0x8;    // texel 0 keeps the pixel
constexpr uint32_t kPolyFlatLit = 0x10;       // one light for the whole polygon
constexpr uint32_t kPolyTranslucent = 0x20;
constexpr uint32_t kPolyHaze = 0x40;
constexpr uint32_t kPolyZ = 0x100;
constexpr uint32_t kPolyHazeShading = 0x200;
constexpr uint32_t kPolyWide = 0x400;         // 16-bit destination
constexpr uint32_t kPolySubPixel = 0x800;
constexpr uint32_t kPolyTestMask = 0x20000000u;
constexpr uint32_t kPolyConsumeMask = 0x40000000u;
constexpr uint32_t kPolyOutline = 0x80000000u;

// Vertex count limit of a polygon handed to the entry.
constexpr int32_t kMaxPolygonVertices = 12;

struct RasterPolygon {
  const RasterVertex* const* positions = nullptr;
  const RasterTexCoord* const* texCoords = nullptr;
  const RasterVertexColour* const* colours = nullptr;
  int32_t count = 0;
  uint32_t flags = 0;               // requested; the entry writes the effective flags back
  int32_t colour = 0;               // palette index of untextured polygons
  const GFXBitmap* texture = nullptr;  // the texture page of textured polygons
  int32_t subPixelShift = 0;        // fraction bits of the positions under kPolySubPixel
};
