/*
 * Draws fills and polygons for a ring of 16-bit surfaces through one renderer target, moving
 * pixels between that target and the members' memory blocks when one side needs them. Polygons
 * gather in a batch of vertices, indices and runs; FlushExecuteBuffer draws it, and code that
 * reads, fills or overwrites the target, or frees a texture, flushes first. In g_d3d, targetOwner,
 * targetNewer and pixelsNewer tell which block the target stands for and which copy is current. A
 * scene drops its surface's locks and uploads the pixels; ending it draws the batch and restores
 * the locks, which reads the pixels back.
 */
#include "gfx/gfx_d3d_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "services/resource_locator.h"
#include "services/state_reset.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "gfx/raster_clip.h"
#include "gfx/raster_polygon.h"
#include "gfx/screen_memory.h"
#include "platform/path_resolver.h"
#include "platform/replace_file.h"

using platform::GpuRenderer;
using platform::GpuTextureFormat;
using platform::GpuTextureId;
using platform::GpuVertex;
using platform::kNoGpuTexture;

namespace {

constexpr int32_t kMaxSheets = 49;
// Instruction bytes of the execute-buffer layout the batch keeps count in: a state change is a
// header and one state; a polygon a header and one record per triangle.
constexpr int32_t kInstructionHeader = 4;
constexpr int32_t kStateBytes = 8;
constexpr int32_t kTriangleBytes = 8;
// Steps along each edge of a perspective triangle's grid.
constexpr int kPerspectiveSteps = 4;

// Index range drawn with one texture and blend. Only the start is stored: a run ends where the
// next one starts, or at the end of the indices for the last run.
struct Run {
  GpuTextureId texture = kNoGpuTexture;
  platform::GpuBlend blend = platform::GpuBlend::None;
  size_t firstIndex = 0;
};

// The bitmap is not owned and serves only as the lookup key. A larger stamp means a more recent
// use, and bytes is what FreeEntry gives back to the memory count.
struct CacheEntry {
  const GFXBitmap* bitmap = nullptr;
  GpuTextureId texture = kNoGpuTexture;
  uint32_t stamp = 0;
  int64_t bytes = 0;
};

struct Direct3DState {
  bool open = false;
  GpuTextureFormat textureFormat = GpuTextureFormat::Argb1555;
  Direct3DDevice device;
  // Shared by the whole class: GetDrawTable returns it for each Direct3D surface.
  const DrawTable* table = &Direct3DDrawTable;

  // The scene: the surface between entries 20 and 21 and the locks it had.
  GFXSurface* sceneSurface = nullptr;
  // Lock count taken from the surface by BeginScene and handed back by EndScene, so nested locks
  // survive a scene.
  int32_t sceneLocks = 0;

  // Which chain member's pixels the renderer's target holds, and which side is newer.
  ScreenMemory* targetOwner = nullptr;
  bool targetNewer = false;  // drawn by the renderer since the pixels were read back
  bool pixelsNewer = false;  // written by software since the target was filled

  // The batch.
  std::vector<GpuVertex> vertices;
  std::vector<int> indices;
  std::vector<Run> runs;
  int32_t instructionBytes = 0;
  std::vector<GpuVertex> polygonVertices;  // one polygon's, before it joins the batch
  std::vector<int> polygonIndices;

  // The texture cache.
  std::vector<CacheEntry> cache;
  uint32_t useCounter = 0;
  int64_t textureMemory = kDefaultTextureMemory;
  int64_t textureMemoryUsed = 0;
  std::vector<const GFXBitmap*> sheets;
};
Direct3DState g_d3d;

// Forgets what the batch holds without drawing it.
void DropBatch() {
  g_d3d.vertices.clear();
  g_d3d.indices.clear();
  g_d3d.runs.clear();
  g_d3d.instructionBytes = 0;
}

// The member's pixels take what the renderer drew for them since they were last read back.
void ReadBack(ScreenMemory* m) {
  if (m == nullptr || g_d3d.targetOwner != m) return;
  FlushExecuteBuffer();  // pending triangles are drawn for them too
  if (!g_d3d.targetNewer) return;
  GpuRenderer().ReadTarget(reinterpret_cast<uint16_t*>(m->pixels.data()), m->stride);
  g_d3d.targetNewer = false;
}

// The target takes the member's pixels (when it holds others, or older ones).
void FillTarget(ScreenMemory* m) {
  // When the target already stands for this block and software has written nothing since, the
  // upload is skipped.
  if (g_d3d.targetOwner == m && !g_d3d.pixelsNewer) return;
  if (g_d3d.targetOwner != m) ReadBack(g_d3d.targetOwner);  // keep what was drawn for the member it held
  FlushExecuteBuffer();
  GpuRenderer().WriteTarget(reinterpret_cast<const uint16_t*>(m->pixels.data()), m->stride);
  g_d3d.targetOwner = m;
  g_d3d.targetNewer = false;
  g_d3d.pixelsNewer = false;
}

// Light is 16.16 fixed point with 65536 as full: 65536 gives 255 and 32768 gives 127. The product
// is taken in 64 bits so large values cannot overflow before the clamp, and negative light becomes
// 0.
uint8_t To8(int32_t light) { return static_cast<uint8_t>(std::clamp<int64_t>((int64_t{light} * 255) >> 16, 0, 255)); }

void BeginScene(GFXSurface* s);
void EndScene(GFXSurface* s);

// A clip rectangle within the surface; empty when nothing is left.
ScreenRect Viewport(const GFXSurface* s) {
  // Right and bottom are inclusive: a 640 x 480 surface gives {0, 0, 639, 479}.
  ScreenRect r{0, 0, s->width - 1, s->height - 1};
  if (s->flags & kSurfaceClip) IntersectRect(&r, &s->clip);
  return r;
}

void FillPixels(GFXSurface* s, const ScreenRect& r, int32_t colour) {
  // Colours are palette indices, turned into 16-bit pixels by the palette's table16. An unlocked
  // surface has null pixels and is left untouched.
  const uint32_t* t16 = s->palette ? s->palette->table16 : nullptr;
  if (!s->pixels || !t16 || r.Empty()) return;
  const uint16_t v = static_cast<uint16_t>(t16[colour & 0xff]);
  for (int32_t y = r.top; y <= r.bottom; ++y) {
    uint8_t* row = s->pixels + static_cast<intptr_t>(y) * s->stride + static_cast<intptr_t>(r.left) * 2;
    for (int32_t x = r.left; x <= r.right; ++x, row += 2) std::memcpy(row, &v, 2);
  }
}

void FillOnTarget(GFXSurface* s, const ScreenRect& r, int32_t colour) {
  if (r.Empty() || !s->palette) return;
  // Triangles queued earlier must reach the target before the fill, or they would be drawn over it
  // later.
  FlushExecuteBuffer();
  const GFXPaletteEntry& e = s->palette->entries[colour & 0xff];
  GpuRenderer().Fill(r, e.red, e.green, e.blue);
  g_d3d.targetNewer = true;
}

// Entry 0: the viewport to a colour.
void ClearViewport(GFXSurface* s, int32_t colour) {
  const ScreenRect r = Viewport(s);
  if (g_d3d.sceneSurface == s)
    FillOnTarget(s, r, colour);
  else
    FillPixels(s, r, colour);
}

// Entry 3: a filled rectangle, clipped.
void FillRectangle(GFXSurface* s, const ScreenRect* rect, int32_t colour) {
  const ScreenRect v = Viewport(s);
  ScreenRect r = *rect;
  IntersectRect(&r, &v);
  if (r.Empty()) return;
  // Records the rectangle after clipping, not the one the caller asked for.
  s->lastDrawn = r;
  if (g_d3d.sceneSurface == s)
    FillOnTarget(s, r, colour);
  else if (s->pixels)
    FillRect(s, &r, colour);
}

// Entry 11: a polygon into the batch, fanned into triangles.
void DrawPolygonThroughBatch(GFXSurface* s, RasterPolygon* p) {
  // Forced flags are added before the allowed mask is applied, so a flag that is not allowed stays
  // off even when forced: flags 1, forced 2 and allowed 5 give 1. The result is written back, so
  // the caller's polygon keeps the effective flags.
  const uint32_t f = (p->flags | s->forcedPolygonFlags) & s->allowedPolygonFlags;
  p->flags = f;
  const int32_t n = p->count;
  if (!g_d3d.open || n < 3 || n > kMaxPolygonVertices || p->positions == nullptr) return;
  // Checked before BeginScene, so a polygon with a missing position is dropped without touching
  // locks or the target.
  for (int32_t i = 0; i < n; ++i)
    if (p->positions[i] == nullptr) return;
  const bool inScene = g_d3d.sceneSurface == s;
  // BeginScene also ends a scene open on another surface, and that one is not reopened afterwards.
  if (!inScene) BeginScene(s);  // a polygon outside a scene gets one of its own

  GpuTextureId texture = kNoGpuTexture;
  float uScale = 0, vScale = 0;
  const bool textured = (f & kPolyTextured) && p->texture && p->texCoords;
  if (textured) {
    // Has to come before the batch is touched: making a texture may free older ones, which flushes
    // the batch.
    texture = UseTexture(p->texture, s->palette);
    // Texture coordinates count 256 texels to 1.0.
    uScale = 256.0f / static_cast<float>(std::max(p->texture->width, 1));
    // A coordinate of 0.25 on a 64-texel side becomes 0.25 * 256 / 64 = 1.0, the far edge.
    vScale = 256.0f / static_cast<float>(std::max(p->texture->height, 1));
  }
  // A textured polygon whose texture could not be made is left out; an untextured one goes on with
  // kNoGpuTexture and its palette colour.
  if (!textured || texture != kNoGpuTexture) {
    const platform::GpuBlend blend =
        (f & (kPolyTransparent | kPolyTranslucent)) ? platform::GpuBlend::Alpha : platform::GpuBlend::None;
    // The polygon's own vertices first.
    uint8_t baseR = 255, baseG = 255, baseB = 255;
    // Textured polygons keep white as their base, so the light alone sets their vertex colours.
    if (!textured && s->palette) {
      const GFXPaletteEntry& e = s->palette->entries[p->colour & 0xff];
      baseR = e.red;
      baseG = e.green;
      baseB = e.blue;
    }
    const uint8_t alpha = (f & kPolyTranslucent) ? 128 : 255;
    // Sub-pixel positions are fixed point: with a shift of 4, x = 160 becomes 10.0. The clamp
    // keeps the shift of 1u within range.
    const float scale = (f & kPolySubPixel) ? 1.0f / static_cast<float>(1u << std::clamp(p->subPixelShift, 0, 16)) : 1.0f;
    GpuVertex corner[kMaxPolygonVertices];
    float w[kMaxPolygonVertices];
    for (int32_t i = 0; i < n; ++i) {
      GpuVertex& v = corner[i];
      v.x = static_cast<float>(p->positions[i]->x) * scale;
      v.y = static_cast<float>(p->positions[i]->y) * scale;
      // A w of zero or less is replaced by 1, which keeps the divisor sw below above zero.
      w[i] = p->positions[i]->w > 0 ? p->positions[i]->w : 1.0f;
      if (textured && p->texCoords[i]) {
        v.u = p->texCoords[i]->u * uScale;
        v.v = p->texCoords[i]->v * vScale;
      }
      const RasterVertexColour* c = nullptr;
      // Per-vertex light wins when both light flags are set; flat light gives each corner the
      // first colour.
      if (p->colours && (f & kPolyLit)) c = p->colours[i];
      else if (p->colours && (f & kPolyFlatLit)) c = p->colours[0];
      v.r = baseR;
      v.g = baseG;
      v.b = baseB;
      if (c) {
        // Base and light multiply as fractions of 255: base 200 with light 32768 gives 200 * 127 /
        // 255 = 99.
        v.r = static_cast<uint8_t>(baseR * To8(c->red) / 255);
        v.g = static_cast<uint8_t>(baseG * To8(c->green) / 255);
        v.b = static_cast<uint8_t>(baseB * To8(c->blue) / 255);
      }
      v.a = alpha;
    }
    // Fanned into triangles. The renderer maps textures linearly on the screen, so a perspective
    // polygon's triangles are cut into a grid whose corners carry correct texture coordinates.
    std::vector<GpuVertex>& pv = g_d3d.polygonVertices;
    std::vector<int>& pi = g_d3d.polygonIndices;
    pv.clear();
    pi.clear();
    const bool perspective = textured && (f & kPolyPerspective);
    constexpr int k = kPerspectiveSteps;
    if (!perspective) {
      pv.assign(corner, corner + n);
      // Each triangle shares corner 0: five corners give (0,1,2), (0,2,3) and (0,3,4).
      for (int32_t t = 1; t + 1 < n; ++t) pi.insert(pi.end(), {0, t, t + 1});
    }
    // Every fan triangle gets its own grid of 15 vertices and 16 small triangles; vertices on
    // shared edges are stored twice.
    for (int32_t t = 1; perspective && t + 1 < n; ++t) {
      const int32_t abc[3] = {0, t, t + 1};
      const int first = static_cast<int>(pv.size());
      for (int i = 0; i <= k; ++i)
        for (int j = 0; j <= k - i; ++j) {
          // The weights of the three corners, which add up to 1: i = 1, j = 1 gives 2/4, 1/4, 1/4.
          const float b[3] = {static_cast<float>(k - i - j) / k, static_cast<float>(i) / k, static_cast<float>(j) / k};
          GpuVertex v;
          float sw = 0, su = 0, sv = 0, r = 0, g = 0, bl = 0;
          v.x = v.y = 0;
          for (int e = 0; e < 3; ++e) {
            const GpuVertex& c = corner[abc[e]];
            v.x += b[e] * c.x;
            v.y += b[e] * c.y;
            const float we = w[abc[e]];
            // Texture coordinates are weighted by w and divided by the summed w afterwards;
            // positions and colours stay linear. Halfway between u = 0, w = 1 and u = 1, w = 3
            // this gives 1.5 / 2 = 0.75 instead of 0.5.
            sw += b[e] * we;
            su += b[e] * we * c.u;
            sv += b[e] * we * c.v;
            r += b[e] * c.r;
            g += b[e] * c.g;
            bl += b[e] * c.b;
          }
          v.u = su / sw;
          v.v = sv / sw;
          v.r = static_cast<uint8_t>(std::lround(r));
          v.g = static_cast<uint8_t>(std::lround(g));
          v.b = static_cast<uint8_t>(std::lround(bl));
          v.a = alpha;
          pv.push_back(v);
        }
      // Grid vertex (i, j) of the triangle: rows of k + 1 - i.
      auto at = [first](int i, int j) { return first + i * (k + 1) - i * (i - 1) / 2 + j; };
      for (int i = 0; i < k; ++i)
        for (int j = 0; j < k - i; ++j) {
          pi.insert(pi.end(), {at(i, j), at(i + 1, j), at(i, j + 1)});
          // The second triangle of a grid cell. The last cell of a row touches the slanted edge
          // and has only the first, so the rows hold 7, 5, 3 and 1 triangles.
          if (j + 1 < k - i) pi.insert(pi.end(), {at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    const int32_t vertexCount = static_cast<int32_t>(pv.size());
    const int32_t triangles = static_cast<int32_t>(pi.size() / 3);
    // Evaluated after the possible flush below: a flush empties the runs, so the next polygon has
    // to open a new one.
    const auto stateChange = [&] {
      return g_d3d.runs.empty() || g_d3d.runs.back().texture != texture || g_d3d.runs.back().blend != blend;
    };
    // Counts a state change even if none turns out to be needed. One plain triangle reserves 4 + 8
    // + 4 + 8 = 24 bytes, and a perspective one 4 + 8 * 16 + 12 = 144.
    const int32_t bytes = kInstructionHeader + kTriangleBytes * triangles + kInstructionHeader + kStateBytes;
    const int32_t freeVertices = kExecuteVertices - static_cast<int32_t>(g_d3d.vertices.size());
    const int32_t freeBytes = kExecuteInstructionBytes - g_d3d.instructionBytes;
    if (freeVertices < kExecuteMinVertices || freeBytes < kExecuteMinInstructionBytes || freeVertices < vertexCount ||
        freeBytes < bytes)
      FlushExecuteBuffer();
    if (stateChange()) {
      // The run starts at the current end of the indices, so it must be pushed before this
      // polygon's indices are added.
      g_d3d.runs.push_back(Run{texture, blend, g_d3d.indices.size()});
      g_d3d.instructionBytes += kInstructionHeader + kStateBytes;
    }
    // The polygon's indices count from its own first vertex and are shifted here to its place in
    // the shared vertex array.
    const int base = static_cast<int>(g_d3d.vertices.size());
    g_d3d.vertices.insert(g_d3d.vertices.end(), pv.begin(), pv.end());
    for (int index : pi) g_d3d.indices.push_back(base + index);
    g_d3d.instructionBytes += kInstructionHeader + kTriangleBytes * triangles;
    ScreenRect b{p->positions[0]->x, p->positions[0]->y, p->positions[0]->x, p->positions[0]->y};
    for (int32_t i = 1; i < n; ++i) {
      b.left = std::min(b.left, p->positions[i]->x);
      b.top = std::min(b.top, p->positions[i]->y);
      b.right = std::max(b.right, p->positions[i]->x);
      b.bottom = std::max(b.bottom, p->positions[i]->y);
    }
    s->lastDrawn = b;
  }
  if (!inScene) EndScene(s);
}

// Entry 20: the surface's locks are dropped (its pixels go to the target) for the scene.
void BeginScene(GFXSurface* s) {
  // Asking again for the surface already in a scene changes nothing, so its saved lock count is
  // not overwritten.
  if (!g_d3d.open || s->kind != kSurfaceDirect3D || g_d3d.sceneSurface == s) return;
  if (g_d3d.sceneSurface != nullptr) EndScene(g_d3d.sceneSurface);
  g_d3d.sceneLocks = s->lockCount;
  // The count is cleared and Unlock called once, however many locks were held. Unlock marks the
  // pixels newer if the target stands for this block, which makes FillTarget upload what software
  // drew.
  if (s->lockCount > 0) {
    s->lockCount = 0;
    s->Unlock();
  }
  auto* d3d = static_cast<GFXD3DSurface*>(s);
  if (d3d->memory == nullptr) return;
  FillTarget(d3d->memory);
  const ScreenRect v = Viewport(s);
  GpuRenderer().SetClip(&v);
  g_d3d.sceneSurface = s;
  // Room for a full batch up front, so adding polygons up to the limit does not reallocate.
  g_d3d.vertices.reserve(kExecuteVertices);
}

// Entry 21: the batch is drawn and the locks taken again (the pixels come back from the target).
void EndScene(GFXSurface* s) {
  if (g_d3d.sceneSurface != s) return;
  // Drawn while the clip is still set, so the queued triangles are cut to the viewport.
  FlushExecuteBuffer();
  GpuRenderer().SetClip(nullptr);
  g_d3d.sceneSurface = nullptr;
  // The count is restored before Lock, which reads the target back into the pixels. With no locks
  // held the read waits until something needs the pixels.
  s->lockCount = g_d3d.sceneLocks;
  g_d3d.sceneLocks = 0;
  if (s->lockCount > 0) s->Lock();
}

// The empty functions from here to Nothing fill table entries that draw nothing, so a caller can
// go through the table without testing for null.
void NoPoint(GFXSurface*, const IntPoint*, int32_t) {}
void NoLine(GFXSurface*, const IntPoint*, const IntPoint*, int32_t) {}
void NoRect(GFXSurface*, const ScreenRect*, int32_t) {}
void NoBitmap(GFXSurface*, const GFXBitmap*, const IntPoint*, int32_t) {}
void NoBitmapRect(GFXSurface*, const GFXBitmap*, const ScreenRect*, const IntPoint*, int32_t) {}
void NoStretch(GFXSurface*, const GFXBitmap*, const IntPoint*, const IntPoint*, int32_t) {}
void No4(GFXSurface*, int32_t, int32_t, int32_t, int32_t) {}
void NoText(GFXSurface*, const GFXFont*, const IntPoint*, const char*) {}
void NoTextInRect(GFXSurface*, const GFXFont*, const ScreenRect*, const char*) {}
void Nothing(GFXSurface*) {}

// Runs name textures by id, so the batch has to be flushed before this is called; both callers do
// so. Later entries move down one place, which makes indices past i stale.
void FreeEntry(size_t i) {
  GpuRenderer().DestroyTexture(g_d3d.cache[i].texture);
  g_d3d.textureMemoryUsed -= g_d3d.cache[i].bytes;
  g_d3d.cache.erase(g_d3d.cache.begin() + static_cast<std::ptrdiff_t>(i));
}

// Frees the entry used longest ago; false when the cache is empty. Pending triangles may use it,
// so they are drawn first.
bool FreeLeastRecentlyUsed() {
  if (g_d3d.cache.empty()) return false;
  FlushExecuteBuffer();
  size_t oldest = 0;
  for (size_t i = 1; i < g_d3d.cache.size(); ++i)
    if (g_d3d.cache[i].stamp < g_d3d.cache[oldest].stamp) oldest = i;
  FreeEntry(oldest);
  return true;
}

// Keeps first-seen order without duplicates. Once 49 bitmaps are listed, further ones are ignored
// until WriteActiveSheets empties the list.
void NoteSheet(const GFXBitmap* bitmap) {
  if (static_cast<int32_t>(g_d3d.sheets.size()) >= kMaxSheets) return;
  if (std::find(g_d3d.sheets.begin(), g_d3d.sheets.end(), bitmap) == g_d3d.sheets.end())
    g_d3d.sheets.push_back(bitmap);
}

// One alpha bit above three 5-bit channels: opaque pure red is 0x8000 | 31 << 10 = 0xfc00.
uint16_t Texel1555(uint8_t r, uint8_t g, uint8_t b, bool opaque) {
  return static_cast<uint16_t>((opaque ? 0x8000 : 0) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}
// Four bits for each channel, alpha on top: opaque pure green is 0xf0f0.
uint16_t Texel4444(uint8_t r, uint8_t g, uint8_t b, bool opaque) {
  return static_cast<uint16_t>((opaque ? 0xf000 : 0) | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
}

}  // namespace

DrawTable Direct3DDrawTable = {
    ClearViewport, NoPoint, NoLine, FillRectangle, NoRect, NoRect, NoRect, NoBitmap, NoBitmapRect, NoStretch, No4,
    DrawPolygonThroughBatch, NoText, NoTextInRect, {Nothing, Nothing, Nothing, Nothing, Nothing, Nothing},
    BeginScene, EndScene,
};

void FlushExecuteBuffer() {
  if (!g_d3d.indices.empty() && g_d3d.open) {
    for (size_t r = 0; r < g_d3d.runs.size(); ++r) {
      // All runs index the same vertex array; only the index range differs from call to call.
      const size_t end = r + 1 < g_d3d.runs.size() ? g_d3d.runs[r + 1].firstIndex : g_d3d.indices.size();
      const Run& run = g_d3d.runs[r];
      if (end > run.firstIndex)
        GpuRenderer().DrawTriangles(run.texture, run.blend, g_d3d.vertices.data(),
                                    static_cast<int>(g_d3d.vertices.size()), g_d3d.indices.data() + run.firstIndex,
                                    static_cast<int>(end - run.firstIndex));
    }
    g_d3d.targetNewer = true;
  }
  // Emptied even when nothing could be drawn, so no run outlives the textures it names.
  DropBatch();
}

int32_t ExecuteBufferVertices() { return static_cast<int32_t>(g_d3d.vertices.size()); }
int32_t ExecuteBufferInstructionBytes() { return g_d3d.instructionBytes; }

int32_t OpenDirect3D(int32_t width, int32_t height) {
  // Opening again starts from a closed state: the old batch, textures and target owner are gone
  // before the renderer is opened.
  CloseDirect3D();
  std::string error;
  platform::GpuRendererDriver& r = GpuRenderer();
  if (!r.Open(width, height, &error)) return 0;
  if (r.SupportsTextureFormat(GpuTextureFormat::Argb1555)) {
    g_d3d.textureFormat = GpuTextureFormat::Argb1555;
  } else if (r.SupportsTextureFormat(GpuTextureFormat::Argb4444)) {
    g_d3d.textureFormat = GpuTextureFormat::Argb4444;
  } else {
    // CloseDirect3D closes the renderer only once the open flag is set, so this failure has to
    // close it here.
    r.Close();
    return 0;
  }
  g_d3d.device.name = r.Name().substr(0, 30);
  g_d3d.device.description = (r.Accelerated() ? "hardware renderer " : "software renderer ") + r.Name();
  // Either prefix takes 18 characters, which leaves 32 for the renderer's name.
  g_d3d.device.description.resize(std::min<size_t>(g_d3d.device.description.size(), 50));
  g_d3d.device.hardware = r.Accelerated();
  g_d3d.open = true;
  return 1;
}

void CloseDirect3D() {
  if (g_d3d.sceneSurface) {
    g_d3d.sceneSurface->lockCount = g_d3d.sceneLocks;
    g_d3d.sceneSurface = nullptr;
  }
  // Dropped first, so the flush inside FreeTextureCache finds nothing to draw; the textures then
  // go while the renderer is still open.
  DropBatch();
  FreeTextureCache();
  if (g_d3d.open) GpuRenderer().Close();
  g_d3d.open = false;
  g_d3d.targetOwner = nullptr;
  g_d3d.targetNewer = g_d3d.pixelsNewer = false;
  g_d3d.device = Direct3DDevice{};
}

bool Direct3DOpen() { return g_d3d.open; }
GpuTextureFormat Direct3DTextureFormat() { return g_d3d.textureFormat; }
const Direct3DDevice& Direct3DDeviceInfo() { return g_d3d.device; }

void SetTextureMemory(int64_t bytes) {
  // A negative size counts as 0. Shrinking the budget frees the oldest textures until the rest fit
  // or none are left.
  g_d3d.textureMemory = std::max<int64_t>(bytes, 0);
  while (g_d3d.textureMemoryUsed > g_d3d.textureMemory && FreeLeastRecentlyUsed()) {
  }
}

int64_t TextureMemoryUsed() { return g_d3d.textureMemoryUsed; }

void BuildTextureTable(GFXPalette* palette, GpuTextureFormat format) {
  if (palette->textureTableBlock == nullptr) {
    palette->textureTableBlock = new (std::nothrow) uint8_t[2048];
    if (palette->textureTableBlock == nullptr) return;
    // The table needs 1,024 bytes and starts on a 1,024-byte boundary. Rounding up skips at most
    // 1,023 bytes, so 2,048 are enough: a block at 0x1010 puts the table at 0x1400 to 0x17ff. The
    // unrounded pointer is kept in textureTableBlock.
    const uintptr_t at = (reinterpret_cast<uintptr_t>(palette->textureTableBlock) + 1023) & ~uintptr_t{1023};
    palette->textureTable = reinterpret_cast<uint32_t*>(at);
  }
  for (int i = 0; i < 256; ++i) {
    const GFXPaletteEntry& e = palette->entries[i];
    palette->textureTable[i] = format == GpuTextureFormat::Argb1555 ? Texel1555(e.red, e.green, e.blue, i != 0)
                                                                    : Texel4444(e.red, e.green, e.blue, i != 0);
  }
}

GpuTextureId UseTexture(const GFXBitmap* bitmap, GFXPalette* palette) {
  if (!g_d3d.open || bitmap == nullptr || bitmap->pixels == nullptr || bitmap->width <= 0 || bitmap->height <= 0)
    return kNoGpuTexture;
  // Noted before the lookup and the format checks, so bitmaps that end up without a texture are
  // listed too.
  NoteSheet(bitmap);
  for (CacheEntry& e : g_d3d.cache)
    if (e.bitmap == bitmap) {
      e.stamp = ++g_d3d.useCounter;
      return e.texture;
    }
  if (bitmap->bitsPerPixel == 8 && palette == nullptr) return kNoGpuTexture;
  if (bitmap->bitsPerPixel != 8 && bitmap->bitsPerPixel != 16) return kNoGpuTexture;
  const int64_t bytes = int64_t{bitmap->width} * bitmap->height * 2;
  // A texture larger than the whole budget is refused before anything is evicted for it. At 2
  // bytes a texel, 256 x 256 takes 131,072 bytes, so 32 of them fill 4 MiB.
  if (bytes > g_d3d.textureMemory) return kNoGpuTexture;
  // Texels: 8-bit pixels through the texture table, 5-6-5 ones converted.
  std::vector<uint16_t> texels(static_cast<size_t>(bytes / 2));
  if (bitmap->bitsPerPixel == 8) {
    // Rebuilt for each new 8-bit texture, so the texels follow the palette entries as they are
    // now.
    BuildTextureTable(palette, g_d3d.textureFormat);
    if (palette->textureTable == nullptr) return kNoGpuTexture;
  }
  for (int32_t y = 0; y < bitmap->height; ++y) {
    const uint8_t* row = bitmap->Row(y);
    uint16_t* out = texels.data() + static_cast<size_t>(y) * bitmap->width;
    for (int32_t x = 0; x < bitmap->width; ++x) {
      if (bitmap->bitsPerPixel == 8) {
        out[x] = static_cast<uint16_t>(palette->textureTable[row[x]]);
        continue;
      }
      uint16_t p;
      std::memcpy(&p, row + x * 2, 2);
      // Channels are widened by shifting only, so white 0xffff becomes 248, 252, 248. These texels
      // are all opaque; only 8-bit bitmaps have a see-through index.
      const uint8_t r = static_cast<uint8_t>((p >> 11) << 3), g = static_cast<uint8_t>(((p >> 5) & 63) << 2),
                    b = static_cast<uint8_t>((p & 31) << 3);
      out[x] = g_d3d.textureFormat == GpuTextureFormat::Argb1555 ? Texel1555(r, g, b, true) : Texel4444(r, g, b, true);
    }
  }
  while (g_d3d.textureMemoryUsed + bytes > g_d3d.textureMemory && FreeLeastRecentlyUsed()) {
  }
  GpuTextureId id = kNoGpuTexture;
  for (;;) {
    // The renderer may refuse although the budget has room, so the oldest textures are freed one
    // by one until it accepts or the cache is empty.
    id = GpuRenderer().CreateTexture(g_d3d.textureFormat, bitmap->width, bitmap->height);
    if (id != kNoGpuTexture || !FreeLeastRecentlyUsed()) break;  // refused: texture memory ran out
  }
  if (id == kNoGpuTexture) return kNoGpuTexture;
  // On failure the texture is destroyed before it enters the cache, so the memory count needs no
  // correction.
  if (!GpuRenderer().UpdateTexture(id, texels.data(), bitmap->width * 2)) {
    GpuRenderer().DestroyTexture(id);
    return kNoGpuTexture;
  }
  g_d3d.cache.push_back(CacheEntry{bitmap, id, ++g_d3d.useCounter, bytes});
  g_d3d.textureMemoryUsed += bytes;
  return id;
}

std::vector<const GFXBitmap*> CachedTextures() {
  // Sorts a copy; the cache itself stays in creation order.
  std::vector<CacheEntry> sorted = g_d3d.cache;
  std::sort(sorted.begin(), sorted.end(), [](const CacheEntry& a, const CacheEntry& b) { return a.stamp < b.stamp; });
  std::vector<const GFXBitmap*> out;
  for (const CacheEntry& e : sorted) out.push_back(e.bitmap);
  return out;
}

void FreeTextureCache() {
  // Pending triangles are drawn while their textures still exist.
  FlushExecuteBuffer();
  while (!g_d3d.cache.empty()) FreeEntry(g_d3d.cache.size() - 1);
  g_d3d.textureMemoryUsed = 0;
}

bool WriteActiveSheets() {
  std::string text;
  char line[64];
  std::snprintf(line, sizeof line, "Active sheets: %d\n", static_cast<int>(g_d3d.sheets.size()));
  text += line;
  for (const GFXBitmap* b : g_d3d.sheets) {
    std::snprintf(line, sizeof line, "\t%p\n", static_cast<const void*>(b));
    text += line;
  }
  // Cleared before the file is written, so the list starts afresh even when writing fails.
  g_d3d.sheets.clear();
  std::string host, why;
  if (!platform::ResolvePathForCreate(GetWorkDir() + "sheets.act", &host)) return false;
  return platform::ReplaceFile(host, text.data(), text.size(), &why);
}

void ResetDirect3DForTest() {
  // Textures and the renderer have to be released first, since assigning a fresh state would only
  // forget their ids.
  CloseDirect3D();
  g_d3d = Direct3DState{};
}

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&ResetDirect3DForTest);
}  // namespace

// The surfaces.

int32_t GFXD3DSurface::CreateFlipChain(GFXD3DSurface** surfaces, int32_t count) {
  if (count <= 0) return 0;
  for (int32_t i = 0; i < count; ++i) surfaces[i] = nullptr;
  const int32_t w = ScreenBuffer().modeWidth, h = ScreenBuffer().modeHeight;
  if (!g_d3d.open || ScreenBuffer().modeBitsPerPixel != 16 || w <= 0 || h <= 0) return 0;
  return LinkFlipChain(surfaces, count, [&](int32_t i) -> GFXD3DSurface* {
    GFXD3DSurface* s = new (std::nothrow) GFXD3DSurface;
    ScreenMemory* m = s ? new (std::nothrow) ScreenMemory : nullptr;
    // Null here means either allocation failed; deleting a null surface is harmless.
    if (m == nullptr) {
      delete s;
      return nullptr;
    }
    m->Allocate(w, h, 2);
    s->memory = m;
    s->InitChainMember(i, count, w, h, 16);
    return s;
  });
}

const DrawTable* GFXD3DSurface::SetDrawTable(const DrawTable* table) {
  const DrawTable* old = g_d3d.table;
  g_d3d.table = table;
  return old;
}

const DrawTable* GFXD3DSurface::GetDrawTable() { return g_d3d.table; }

GFXD3DSurface::~GFXD3DSurface() {
  // The batch is drawn while this surface still has its scene; afterwards no saved pointer leads
  // to it.
  if (g_d3d.sceneSurface == this) {
    FlushExecuteBuffer();
    g_d3d.sceneSurface = nullptr;
  }
  // The target must forget the block before it is deleted, or a later ReadBack would write into
  // freed memory.
  if (g_d3d.targetOwner == memory) {
    g_d3d.targetOwner = nullptr;
    g_d3d.targetNewer = g_d3d.pixelsNewer = false;
  }
  delete memory;
}

bool GFXD3DSurface::GetPixelFormat(GFXPixelFormat* format) {
  if (ScreenBuffer().modeBitsPerPixel == 8) return false;
  *format = kFormat565;
  return true;
}

void GFXD3DSurface::SetPalette(GFXPalette* newPalette, int32_t first, int32_t count, int32_t) {
  if (!AdoptPalette(newPalette, &first, &count) || palette == nullptr) return;
  if (ScreenBuffer().modeBitsPerPixel == 8) {
    ApplyStaticColorsForDisplay(palette);
    return;
  }
  // A 16-bit display draws palette colours through the palette's 16-bit table.
  // (Built once per format; the entries set now are brought up to date either way.)
  palette->Build16BitTable(kFormat565);
  if (palette->table16 == nullptr || !palette->pixelFormat || !(*palette->pixelFormat == kFormat565)) return;
  for (int32_t i = first; i < first + count; ++i) {
    const GFXPaletteEntry& e = palette->entries[i];
    // Packs 5, 6 and 5 bits: red 255, green 128, blue 0 gives 0xf800 | 32 << 5 = 0xfc00.
    palette->table16[i] = ((e.red >> 3) << 11 | (e.green >> 2) << 5 | (e.blue >> 3)) & 0xffff;
  }
}

void GFXD3DSurface::Lock() {
  if (memory == nullptr) return;
  // The target may hold newer drawing, so it is read back before the pixels are handed out.
  ReadBack(memory);
  pixels = memory->pixels.data();
  stride = memory->stride;
}

void GFXD3DSurface::Unlock() {
  pixels = nullptr;
  stride = 0;
  // Software may have drawn: the target's copy is older now.
  if (memory != nullptr && g_d3d.targetOwner == memory) g_d3d.pixelsNewer = true;
}

void GFXD3DSurface::ShowFront() {
  if (!isPrimary || memory == nullptr || !g_d3d.open || lockCount > 0) return;
  // Whatever the target holds is saved to its block first; otherwise the upload forced below would
  // replace drawing that exists only in the target.
  ReadBack(g_d3d.targetOwner);
  const bool pointer = DrawPointerInBlock(this, nullptr);
  // Forces the upload in FillTarget even when the target already stands for this block, so that
  // the pointer just drawn reaches the screen.
  g_d3d.pixelsNewer = true;
  FillTarget(memory);
  GpuRenderer().Present();
  if (pointer) {
    RestoreSoftwarePointer();
    g_d3d.pixelsNewer = true;  // the target still has the pointer in it
  }
}

void GFXD3DSurface::Flip() {
  if (ringSize >= 2) {
    // The first back buffer's pixels come to the front.
    ReadBack(g_d3d.targetOwner);
    // targetOwner names a memory block rather than a surface, so it stays correct when the blocks
    // change places.
    RotateRingMemory(this);
  }
  ShowFront();
}

void GFXD3DSurface::Present(const ScreenRect* rect) {
  // A surface alone in its ring has no back buffer to copy from and is just shown.
  if (next != this) {
    ScreenRect whole{0, 0, width - 1, height - 1};
    const ScreenRect* r = rect != nullptr ? rect : &whole;
    IntPoint at{r->left, r->top};
    LockSurface(this);
    Blit(next, r, &at);
    // Released before ShowFront, which shows nothing while a lock is held. If the caller holds its
    // own lock, the copy is made but not shown.
    UnlockSurface(this);
  }
  ShowFront();
}

void GFXD3DSurface::Blit(GFXSurface* source, const ScreenRect* rect, const IntPoint* point) {
  const int32_t w = rect->right - rect->left + 1, h = rect->bottom - rect->top + 1;
  if (w <= 0 || h <= 0) return;
  // The fast copy between two chain members, when the rectangle fits both.
  auto* src = source->kind == kSurfaceDirect3D ? static_cast<GFXD3DSurface*>(source) : nullptr;
  if (src != nullptr && BlockCopyFits(this, src, rect, point)) {
    // The source must be current before it is copied. The destination is read back too, because
    // its pixels are uploaded whole later and drawing outside the rectangle would otherwise be
    // lost.
    ReadBack(src->memory);
    ReadBack(memory);
    CopyBlockRows(memory, src->memory, rect, point, 2);
    if (g_d3d.targetOwner == memory) g_d3d.pixelsNewer = true;
    return;
  }
  // The software copy draws with the raster layer's bitmap routine: the Direct3D table has none.
  BlitThroughDrawTable(source, rect, point, true, DrawBitmapRect);
}
