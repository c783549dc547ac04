// Random polygons through the polygon entry on a small surface: every flag combination, vertex
// counts beyond the limit, raw floats (NaN, infinities, huge values), sub-pixel shifts, masked and
// consuming span lists, and textures of every size. Nothing may be written outside the surface's
// clip rectangle (the parent around it is checked) or read outside a texture.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "gfx/color_span_list.h"
#include "gfx/draw_polygon.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return v;
  }
  uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  float Float() {
    const uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // Mostly small coordinates near the surface, sometimes anything.
  int32_t Coord() {
    const uint8_t kind = Byte();
    if (kind < 200) return static_cast<int8_t>(Byte()) * ((kind & 1) ? 8 : 1);
    return static_cast<int32_t>(U32());
  }
};

struct World {
  GFXPalette palette;
  std::unique_ptr<GFXBitmap> page{GFXBitmap::Create(256, 256, 8)};
  std::unique_ptr<GFXBitmap> small{GFXBitmap::Create(64, 32, 8)};
  World() {
    for (int i = 0; i < 256; ++i) palette.entries[i] = GFXPaletteEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    palette.AllocShadeTable(3, 2);
    for (int i = 0; i < (1 << 13); ++i) palette.shadeTable[i] = static_cast<uint8_t>(i * 7);
    palette.AllocTranslucencyTables(8, 32, 4);
    for (int i = 0; i < 65536; ++i) palette.translucencyTables[i] = static_cast<uint8_t>(i >> 3);
    const GFXPixelFormat f{5, 11, 6, 5, 5, 0};
    palette.Build16BitTable(f);
    palette.BuildTranslucencyTables16(f);
    for (int i = 0; i < 65536; ++i) page->pixels[i] = static_cast<uint8_t>(i * 13 >> 4);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  Reader in{data, size};
  const uint8_t setup = in.Byte();
  const bool wide = (setup & 0x80) != 0;
  constexpr int32_t kW = 24, kH = 16, kBorder = 8;
  std::unique_ptr<GFXMemSurface> parent(GFXMemSurface::CreateWithBitmap(kW + 2 * kBorder, kH + 2 * kBorder, wide ? 16 : 8));
  if (!parent) return 0;
  LockSurface(parent.get());
  const int32_t bytes = parent->stride * parent->height;
  std::memset(parent->pixels, 0xA5, bytes);
  GFXSubSurface* sub = nullptr;
  const ScreenRect r{kBorder, kBorder, kBorder + kW, kBorder + kH};
  if (GFXSubSurface::Create(&sub, parent.get(), &r) != 1) return 0;
  LockSurface(sub);
  sub->palette = &world.palette;
  ScreenRect clip{in.Byte() % kW, in.Byte() % kH, 0, 0};
  clip.right = clip.left + in.Byte() % kW;
  clip.bottom = clip.top + in.Byte() % kH;
  if (clip.right >= kW) clip.right = kW - 1;
  if (clip.bottom >= kH) clip.bottom = kH - 1;
  sub->clip = clip;
  if (setup & 1) sub->flags &= ~kSurfaceClip;
  ColorSpanList list(kH, 64);
  if (setup & 2) {
    // See-through runs where the fuzzer's bytes say so.
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) sub->pixels[y * sub->stride + x * (wide ? 2 : 1)] = (in.Byte() & 3) ? 9 : 0;
    list.Build(sub, 0);
    sub->spanList = &list;
    sub->flags |= kSurfaceMasked;
  }
  sub->forcedPolygonFlags = (setup & 4) ? in.U32() : 0;
  if (wide) sub->forcedPolygonFlags &= ~kPolyOutline;
  sub->allowedPolygonFlags = (setup & 8) ? in.U32() : 0xffffffffu;
  world.palette.hazeLevel = static_cast<int8_t>(in.Byte());
  world.palette.SetTranslucencyLevel(in.Byte() % 5);

  std::unique_ptr<uint8_t[]> before(new uint8_t[bytes]);
  std::memcpy(before.get(), parent->pixels, bytes);
  const bool clips = (sub->flags & kSurfaceClip) != 0;

  for (int polygons = 0; polygons < 8 && in.n > 0; ++polygons) {
    RasterVertex v[16];
    RasterTexCoord t[16];
    RasterVertexColour c[16];
    const RasterVertex* vp[16];
    const RasterTexCoord* tp[16];
    const RasterVertexColour* cp[16];
    RasterPolygon p;
    p.count = in.Byte() % 16;
    p.flags = in.U32();
    // The outline's lines write one byte per pixel column, also on 16-bit surfaces; they are
    // tested on 8-bit ones.
    if (wide) p.flags = (p.flags | kPolyWide) & ~kPolyOutline;
    p.colour = static_cast<int32_t>(in.U32());
    p.subPixelShift = static_cast<int8_t>(in.Byte());
    const uint8_t tex = in.Byte() % 3;
    p.texture = tex == 0 ? world.page.get() : tex == 1 ? world.small.get() : nullptr;
    for (int i = 0; i < 16; ++i) {
      v[i] = RasterVertex{in.Coord(), in.Coord(), static_cast<int32_t>(in.U32()), (in.Byte() & 1) ? in.Float() : 1.0f};
      t[i] = RasterTexCoord{in.Float(), in.Float()};
      c[i] = RasterVertexColour{0, static_cast<int32_t>(in.U32()), static_cast<int32_t>(in.U32()),
                                static_cast<int32_t>(in.U32()), static_cast<int32_t>(in.U32()),
                                static_cast<int8_t>(in.Byte())};
      vp[i] = &v[i];
      tp[i] = &t[i];
      cp[i] = &c[i];
    }
    p.positions = vp;
    p.texCoords = tp;
    p.colours = cp;
    sub->GetDrawTable()->polygon(sub, &p);
    if (setup & 0x10) {
      const ScreenRect fill{static_cast<int8_t>(in.Byte()), static_cast<int8_t>(in.Byte()),
                            static_cast<int8_t>(in.Byte()), static_cast<int8_t>(in.Byte())};
      sub->GetDrawTable()->fillRect(sub, &fill, in.Byte());
    }
  }
  // Outside the sub-surface nothing changed; inside it, nothing outside the clip rectangle
  // (lines of the outline mode included) when the surface clips.
  const int32_t bpp = wide ? 2 : 1;
  for (int32_t y = 0; y < parent->height; ++y)
    for (int32_t x = 0; x < parent->width; ++x) {
      const int32_t sx = x - kBorder, sy = y - kBorder;
      const bool inSub = sx >= 0 && sx < kW && sy >= 0 && sy < kH;
      const bool inClip = sx >= clip.left && sx <= clip.right && sy >= clip.top && sy <= clip.bottom;
      if (inSub && (inClip || !clips)) continue;
      for (int32_t b = 0; b < bpp; ++b) {
        const int32_t i = y * parent->stride + x * bpp + b;
        if (parent->pixels[i] != before[i]) __builtin_trap();
      }
    }
  UnlockSurface(sub);
  delete sub;
  UnlockSurface(parent.get());
  return 0;
}
