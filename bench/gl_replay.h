// The polygons our frame hands the rasterizer, recorded, and replayed through Mesa's software
// OpenGL (OSMesa, llvmpipe on one thread) as screen-space fans with their textures and colours:
// the peer of the 3D frame benches, which rasterizes what ours worked out and nothing else.
#pragma once
#include <benchmark/benchmark.h>
#include <GL/gl.h>
#include <GL/osmesa.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gfx/draw_polygon.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"

namespace bench {

// One polygon as the rasterizer was handed it.
struct RecordedPolygon {
  std::vector<RasterVertex> v;
  std::vector<RasterTexCoord> t;
  const GFXBitmap* texture = nullptr;  // the recorder's copy, as it was when drawn
  int32_t colour = 0;
  float unit = 1.0f;  // pixels per position unit
  bool perspective = false, transparent = false;
};
using RecordedFrame = std::vector<RecordedPolygon>;

// While alive, every polygon drawn on a memory surface is also kept in the frame given to Into,
// with a copy of its texture as it was: the frame frees and reloads some of its bitmaps (the
// cloud layer with the weather, the moon with its phase), so a pointer to the live one would
// dangle, or name another bitmap, by the time the frame is replayed.
class PolygonRecorder {
 public:
  explicit PolygonRecorder(GFXMemSurface* surface) : table_(*surface->GetDrawTable()) {
    table_.polygon = &Record;
    previous_ = GFXMemSurface::SetDrawTable(&table_);
  }
  ~PolygonRecorder() {
    GFXMemSurface::SetDrawTable(previous_);
    Into(nullptr);
  }
  PolygonRecorder(const PolygonRecorder&) = delete;
  PolygonRecorder& operator=(const PolygonRecorder&) = delete;
  static void Into(RecordedFrame* frame) {
    Target() = frame;
    Seen().clear();
  }

 private:
  static RecordedFrame*& Target() {
    static RecordedFrame* target = nullptr;
    return target;
  }
  // The copies of this frame's textures by the live bitmap (a bitmap is not freed and another
  // made in its place within one frame's drawing).
  static std::unordered_map<const GFXBitmap*, const GFXBitmap*>& Seen() {
    static std::unordered_map<const GFXBitmap*, const GFXBitmap*> seen;
    return seen;
  }
  // Every copy made, one per distinct content; they live as long as the program.
  static std::unordered_multimap<uint64_t, std::unique_ptr<GFXBitmap>>& Copies() {
    static std::unordered_multimap<uint64_t, std::unique_ptr<GFXBitmap>> copies;
    return copies;
  }
  static bool SamePixels(const GFXBitmap& a, const GFXBitmap& b, size_t rowBytes) {
    if (a.width != b.width || a.height != b.height || a.bitsPerPixel != b.bitsPerPixel || a.Attribute() != b.Attribute())
      return false;
    for (int32_t y = 0; y < a.height; ++y)
      if (std::memcmp(a.Row(y), b.Row(y), rowBytes) != 0) return false;
    return true;
  }
  static const GFXBitmap* CopyOf(const GFXBitmap* live) {
    if (!live || !live->pixels || live->width <= 0 || live->height <= 0) return nullptr;
    auto seen = Seen().find(live);
    if (seen != Seen().end()) return seen->second;
    const size_t rowBytes = static_cast<size_t>(live->width) * static_cast<size_t>(live->bitsPerPixel / 8);
    uint64_t key = 1469598103934665603ull ^ static_cast<uint64_t>(live->width) << 32 ^ static_cast<uint64_t>(live->height);
    for (int32_t y = 0; y < live->height; ++y)
      for (size_t x = 0; x < rowBytes; ++x) key = (key ^ live->Row(y)[x]) * 1099511628211ull;
    const GFXBitmap* copy = nullptr;
    for (auto [it, end] = Copies().equal_range(key); it != end && !copy; ++it)
      if (SamePixels(*it->second, *live, rowBytes)) copy = it->second.get();
    if (!copy) {
      std::unique_ptr<GFXBitmap> made(GFXBitmap::Create(live->width, live->height, live->bitsPerPixel));
      if (!made) return nullptr;
      for (int32_t y = 0; y < live->height; ++y) std::memcpy(made->Row(y), live->Row(y), rowBytes);
      made->flags = (made->flags & ~GFXBitmap::kAttributeMask) | live->Attribute();
      copy = made.get();
      Copies().emplace(key, std::move(made));
    }
    Seen()[live] = copy;
    return copy;
  }
  static void Record(GFXSurface* s, RasterPolygon* p) {
    if (RecordedFrame* frame = Target(); frame && p->count >= 3) {
      RecordedPolygon r;
      for (int32_t i = 0; i < p->count; ++i) {
        r.v.push_back(*p->positions[i]);
        if ((p->flags & kPolyTextured) && p->texCoords) r.t.push_back(*p->texCoords[i]);
      }
      r.texture = (p->flags & kPolyTextured) ? CopyOf(p->texture) : nullptr;
      r.colour = p->colour;
      r.unit = (p->flags & kPolySubPixel) ? 1.0f / static_cast<float>(1 << p->subPixelShift) : 1.0f;
      r.perspective = (p->flags & kPolyPerspective) != 0;
      r.transparent = (p->flags & kPolyTransparent) != 0;
      frame->push_back(std::move(r));
    }
    DrawPolygon(s, p);
  }
  DrawTable table_;
  const DrawTable* previous_ = nullptr;
};

inline size_t PolygonCount(const std::vector<RecordedFrame>& frames) {
  size_t n = 0;
  for (const RecordedFrame& f : frames) n += f.size();
  return n;
}

// An OSMesa RGBA context of the frame's size drawing in pixel coordinates, llvmpipe on one thread.
class GLReplay {
 public:
  GLReplay(int32_t width, int32_t height) : buffer_(size_t(width) * height * 4) {
    setenv("LP_NUM_THREADS", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    ctx_ = OSMesaCreateContextExt(OSMESA_RGBA, 0, 0, 0, nullptr);
    if (!ctx_ || !OSMesaMakeCurrent(ctx_, buffer_.data(), GL_UNSIGNED_BYTE, width, height)) return;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_DITHER);
    glDisable(GL_CULL_FACE);
    glAlphaFunc(GL_GREATER, 0.5f);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    ok_ = true;
  }
  ~GLReplay() {
    if (ctx_) OSMesaDestroyContext(ctx_);
  }
  GLReplay(const GLReplay&) = delete;
  GLReplay& operator=(const GLReplay&) = delete;
  bool ok() const { return ok_; }

  // Uploads the pages the frames use, in the palette's colours (once per page: a later palette
  // does not recolour a page already made).
  void Prepare(const std::vector<RecordedFrame>& frames, const GFXPalette& palette) {
    for (const RecordedFrame& frame : frames)
      for (const RecordedPolygon& r : frame)
        if (r.texture) TextureOf(r.texture, palette);
  }
  // Every frame cleared and drawn, then finished.
  void Draw(const std::vector<RecordedFrame>& frames, const GFXPalette& palette) {
    for (const RecordedFrame& frame : frames) {
      glClear(GL_COLOR_BUFFER_BIT);
      for (const RecordedPolygon& r : frame) DrawOne(r, palette);
    }
    glFinish();
  }

 private:
  void DrawOne(const RecordedPolygon& r, const GFXPalette& palette) {
    const bool textured = r.texture && r.t.size() == r.v.size();
    if (textured) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, textures_[r.texture]);
      if (r.transparent) glEnable(GL_ALPHA_TEST);
    } else {
      glDisable(GL_TEXTURE_2D);
      const GFXPaletteEntry& e = palette.entries[r.colour & 255];
      glColor3ub(e.red, e.green, e.blue);
    }
    glBegin(GL_TRIANGLE_FAN);
    for (size_t i = 0; i < r.v.size(); ++i) {
      if (textured) {
        const float q = r.perspective && r.v[i].w > 0 ? r.v[i].w : 1.0f;
        glTexCoord4f(r.t[i].u * q, r.t[i].v * q, 0, q);
      }
      glVertex2f(static_cast<float>(r.v[i].x) * r.unit, static_cast<float>(r.v[i].y) * r.unit);
    }
    glEnd();
    if (textured && r.transparent) glDisable(GL_ALPHA_TEST);
  }
  // A texture page in the colours of the palette; colour 0 is see-through.
  GLuint TextureOf(const GFXBitmap* page, const GFXPalette& palette) {
    auto it = textures_.find(page);
    if (it != textures_.end()) return it->second;
    std::vector<uint8_t> rgba(256 * 256 * 4);
    for (int y = 0; y < 256 && y < page->height; ++y)
      for (int x = 0; x < 256 && x < page->width; ++x) {
        const uint8_t c = page->Row(y)[x];
        uint8_t* p = &rgba[static_cast<size_t>((y * 256 + x) * 4)];
        p[0] = palette.entries[c].red, p[1] = palette.entries[c].green, p[2] = palette.entries[c].blue;
        p[3] = c ? 255 : 0;
      }
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    textures_[page] = id;
    return id;
  }

  std::vector<uint8_t> buffer_;
  OSMesaContext ctx_ = nullptr;
  std::map<const GFXBitmap*, GLuint> textures_;
  bool ok_ = false;
};

// Times the replay of recorded frames (their textures loaded and the shaders compiled before the
// clock runs), counting frames a second at `poses` frames a draw.
inline void TimeReplay(benchmark::State& state, GLReplay& gl, const std::vector<RecordedFrame>& frames,
                       const GFXPalette& palette, int32_t poses) {
  gl.Prepare(frames, palette);
  gl.Draw(frames, palette);
  for (auto _ : state) gl.Draw(frames, palette);
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * poses, benchmark::Counter::kIsRate);
}

}  // namespace bench
