// 640x480 triangle scenes drawn by our polygon entry and, in the same run, by Mesa's software
// OpenGL (llvmpipe, one thread, into an RGBA buffer, depth test off): many small triangles of 20
// to 100 pixels, a few that cover the screen, and small quads of 40 to 300 pixels (ours as
// four-sided polygons, Mesa's as their two triangles); flat, Gouraud, affine and perspective
// textured, and affine textured under a flat light (ours through the shade table, Mesa's
// modulating the texture by the colour).
// Prints the benchmark table on stderr and one JSON object on stdout with the pixels per second
// of each, the ratios, and the flat fill of the screen-covering triangles as a fraction of memset.
// Beside them the textured row kernels alone, with the wide vector runs and with the portable
// rows in the same run, and the time ratio of the two (wide / portable) per rule and length.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gfx/draw_polygon.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"
#include "gfx/pixel_kernels.h"
#include "gfx/raster_state.h"
#include "ratio_report.h"

namespace {

constexpr int32_t kW = 640, kH = 480, kShift = 3;

enum Mode { kFlat, kGouraud, kAffine, kPerspective, kLitAffine, kModes };
const char* const kModeNames[kModes] = {"flat", "gouraud", "affine", "perspective", "lit_affine"};
enum SceneKind { kSmall, kScreen, kQuads, kScenes };
const char* const kSceneNames[kScenes] = {"_small", "_screen", "_quads"};

// One triangle in screen pixels (clockwise, y down), with light, texture coordinates and 1/depth.
struct Tri {
  float x[3], y[3], light[3], u[3], v[3], w[3];
};

struct Scene {
  std::vector<Tri> tris;
  double pixels = 0;   // covered pixels of one pass (sum of areas)
  bool quads = false;  // triangles 2k and 2k + 1 are the halves (0, 1, 2) and (0, 2, 3) of quad k
};

Scene SmallTriangles() {
  Scene s;
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> px(8, kW - 8), py(8, kH - 8), ang(0, 6.2831853f), one(0, 1);
  while (s.tris.size() < 20000) {
    Tri t;
    const float cx = px(rng), cy = py(rng), r = 4.0f + 5.0f * one(rng);
    const float a0 = ang(rng);
    for (int i = 0; i < 3; ++i) {
      const float a = a0 + i * 2.0943951f + 0.5f * one(rng);
      t.x[i] = cx + r * std::cos(a);
      t.y[i] = cy + r * std::sin(a);
      t.light[i] = one(rng);
      t.u[i] = (t.x[i] / kW) * 2.0f;
      t.v[i] = (t.y[i] / kH) * 2.0f;
      t.w[i] = 0.5f + 0.5f * one(rng);
    }
    // Clockwise on the screen (y down) means a positive cross product here.
    const float area = 0.5f * ((t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.x[2] - t.x[0]) * (t.y[1] - t.y[0]));
    if (area < 0) {
      std::swap(t.x[1], t.x[2]), std::swap(t.y[1], t.y[2]);
    }
    const float a = std::fabs(area);
    if (a < 20 || a > 100) continue;
    s.tris.push_back(t);
    s.pixels += a;
  }
  return s;
}

// Four times the two triangles of the whole screen, as a floor receding to the top.
Scene ScreenTriangles() {
  Scene s;
  const float X[4] = {0, kW, kW, 0}, Y[4] = {0, 0, kH, kH};
  const float W[4] = {0.25f, 0.25f, 1.0f, 1.0f}, L[4] = {0.1f, 0.4f, 1.0f, 0.7f};
  const int halves[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (int k = 0; k < 4; ++k)
    for (const auto& h : halves) {
      Tri t;
      for (int i = 0; i < 3; ++i) {
        const int c = h[i];
        t.x[i] = X[c], t.y[i] = Y[c], t.light[i] = L[c], t.w[i] = W[c];
        t.u[i] = (X[c] / kW) * 3.0f;
        t.v[i] = (Y[c] / kH) * 3.0f;
      }
      s.tris.push_back(t);
    }
  s.pixels = 4.0 * kW * kH;
  return s;
}

// Convex quads of 40 to 300 pixels: corners a quarter turn apart around a centre, jittered.
Scene SmallQuads() {
  Scene s;
  s.quads = true;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> px(14, kW - 14), py(14, kH - 14), ang(0, 6.2831853f), one(0, 1);
  while (s.tris.size() < 20000) {
    float x[4], y[4], light = one(rng), w[4];
    const float cx = px(rng), cy = py(rng), r = 5.0f + 7.0f * one(rng), a0 = ang(rng);
    for (int i = 0; i < 4; ++i) {
      const float a = a0 + i * 1.5707963f + 0.4f * one(rng);
      x[i] = cx + r * std::cos(a);
      y[i] = cy + r * std::sin(a);
      w[i] = 0.5f + 0.5f * one(rng);
    }
    // Clockwise on the screen (y down): a positive cross product here.
    float area = 0;
    for (int i = 0; i < 4; ++i) area += x[i] * y[(i + 1) & 3] - x[(i + 1) & 3] * y[i];
    area *= 0.5f;
    if (area < 0) std::swap(x[1], x[3]), std::swap(y[1], y[3]), area = -area;
    if (area < 40 || area > 300) continue;
    const int halves[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& h : halves) {
      Tri t;
      for (int k = 0; k < 3; ++k) {
        const int c = h[k];
        t.x[k] = x[c], t.y[k] = y[c], t.light[k] = light, t.w[k] = w[c];
        t.u[k] = (x[c] / kW) * 2.0f;
        t.v[k] = (y[c] / kH) * 2.0f;
      }
      s.tris.push_back(t);
    }
    s.pixels += area;
  }
  return s;
}

const Scene& SceneOf(int kind) {
  static const Scene small = SmallTriangles(), screen = ScreenTriangles(), quads = SmallQuads();
  return kind == kScreen ? screen : kind == kQuads ? quads : small;
}

uint8_t TexelOf(int u, int v) { return static_cast<uint8_t>(32 + ((u >> 4) ^ (v >> 4)) * 5 + (u & 15)); }

// ---- ours ----

struct Ours {
  std::unique_ptr<GFXMemSurface> surface{GFXMemSurface::CreateWithBitmap(kW, kH, 8)};
  std::unique_ptr<GFXBitmap> page{GFXBitmap::Create(256, 256, 8)};
  GFXPalette palette;
  Ours() {
    LockSurface(surface.get());
    palette.AllocShadeTable(5, 2);
    for (int i = 0; i < (1 << 15); ++i) palette.shadeTable[i] = static_cast<uint8_t>((i & 255) * ((i >> 8) & 31) / 31);
    for (int v = 0; v < 256; ++v)
      for (int u = 0; u < 256; ++u) page->pixels[v * 256 + u] = TexelOf(u, v);
    surface->palette = &palette;
  }
};
Ours& OurWorld() {
  static Ours o;
  return o;
}

// The polygon records of a scene in one mode, built once.
struct OurScene {
  std::vector<RasterVertex> v;
  std::vector<RasterTexCoord> t;
  std::vector<RasterVertexColour> c;
  std::vector<const RasterVertex*> vp;
  std::vector<const RasterTexCoord*> tp;
  std::vector<const RasterVertexColour*> cp;
  std::vector<RasterPolygon> polys;
  OurScene(const Scene& s, Mode m) {
    const size_t n = s.tris.size() * 3;  // room for every vertex, so that the pointers stay
    v.reserve(n), t.reserve(n), c.reserve(n), vp.reserve(n), tp.reserve(n), cp.reserve(n);
    uint32_t flags = kPolySubPixel;
    if (m == kGouraud) flags |= kPolyLit;
    if (m == kAffine) flags |= kPolyTextured;
    if (m == kPerspective) flags |= kPolyTextured | kPolyPerspective;
    if (m == kLitAffine) flags |= kPolyTextured | kPolyFlatLit;
    auto vertex = [&](const Tri& tr, int k) {
      v.push_back(RasterVertex{static_cast<int32_t>(tr.x[k] * (1 << kShift)),
                               static_cast<int32_t>(tr.y[k] * (1 << kShift)), 0, m == kPerspective ? tr.w[k] : 1.0f});
      t.push_back(RasterTexCoord{tr.u[k], tr.v[k]});
      const int32_t l = static_cast<int32_t>(tr.light[k] * 65535);
      c.push_back(RasterVertexColour{0, 0, l, l, l, 0});
      vp.push_back(&v.back()), tp.push_back(&t.back()), cp.push_back(&c.back());
    };
    const size_t step = s.quads ? 2 : 1;
    for (size_t i = 0; i < s.tris.size(); i += step) {
      const size_t first = v.size();
      for (int k = 0; k < 3; ++k) vertex(s.tris[i], k);
      if (s.quads) vertex(s.tris[i + 1], 2);
      RasterPolygon p;
      p.positions = &vp[first];
      p.texCoords = &tp[first];
      p.colours = &cp[first];
      p.count = static_cast<int32_t>(v.size() - first);
      p.flags = flags;
      p.colour = 77;
      p.texture = OurWorld().page.get();
      p.subPixelShift = kShift;
      polys.push_back(p);
    }
  }
};

void BM_Ours(benchmark::State& state, Mode m, int scene) {
  Ours& o = OurWorld();
  const Scene& s = SceneOf(scene);
  OurScene polygons(s, m);
  for (auto _ : state) {
    for (RasterPolygon& p : polygons.polys) DrawPolygon(o.surface.get(), &p);
    benchmark::ClobberMemory();
  }
  state.counters["px"] = benchmark::Counter(s.pixels * state.iterations(), benchmark::Counter::kIsRate);
}

// Four times a flat quad as large as the screen: its rows follow on in memory.
void BM_OursFlatQuad(benchmark::State& state) {
  Ours& o = OurWorld();
  const int32_t X[4] = {0, kW, kW, 0}, Y[4] = {0, 0, kH, kH};
  RasterVertex v[4];
  const RasterVertex* vp[4];
  for (int i = 0; i < 4; ++i) {
    v[i] = RasterVertex{X[i] << kShift, Y[i] << kShift, 0, 1.0f};
    vp[i] = &v[i];
  }
  RasterPolygon p;
  p.positions = vp;
  p.count = 4;
  p.flags = kPolySubPixel;
  p.colour = 77;
  p.subPixelShift = kShift;
  for (auto _ : state) {
    for (int k = 0; k < 4; ++k) DrawPolygon(o.surface.get(), &p);
    benchmark::ClobberMemory();
  }
  state.counters["px"] = benchmark::Counter(4.0 * kW * kH * state.iterations(), benchmark::Counter::kIsRate);
}

// ---- the textured row kernels alone ----

// Kernel indices and names of the rules the wide runs cover (affine lit, opaque and see-through),
// and the run lengths compared.
const struct {
  int32_t kernel;
  const char* name;
} kRowRules[] = {{18, "affine_lit"}, {26, "affine_lit_see_through"}};
const int32_t kRowLengths[] = {8, 12, 16, 24, 46, 100, 400};

// 512 rows of n pixels of one kernel, each from another column and texel, with the steps of a
// face seen at an angle (under a texel a pixel); see-through rules over a page with holes.
void BM_Rows(benchmark::State& state, int32_t kernel, int32_t n, bool portable) {
  Ours& o = OurWorld();
  static const std::unique_ptr<GFXBitmap> holes = [] {
    std::unique_ptr<GFXBitmap> b(GFXBitmap::Create(256, 256, 8));
    for (int v = 0; v < 256; ++v)
      for (int u = 0; u < 256; ++u) b->pixels[v * 256 + u] = ((u ^ v) & 7) == 0 ? 0 : TexelOf(u, v);
    return b;
  }();
  constexpr int32_t kRows = 512, kStride = 416;
  std::vector<uint8_t> pixels(size_t{kRows} * kStride, 7);
  UsePortableTexelRuns(portable);
  RasterState& rs = Raster();
  rs.pixels = pixels.data();
  rs.stride = kStride;
  rs.texels = (kernel & 8) ? holes->pixels : o.page->pixels;
  rs.shadeTable = o.palette.shadeTable;
  rs.shadeLevelMask = 31u << 8;
  rs.hRow = o.palette.shadeTable + (20 << 8);
  rs.dudx = 40000, rs.dvdx = -23000;
  rs.dUdx = 40000.0f, rs.dVdx = -23000.0f, rs.dWdx = 1.0e-5f;
  SpanKernelTable[kernel](true);
  for (auto _ : state) {
    for (int32_t r = 0; r < kRows; ++r) {
      const int32_t c0 = r & 15;
      rs.spanRow = r;
      rs.spanX = c0 << 16;
      rs.U = static_cast<float>(r * 300000), rs.V = static_cast<float>(r * 170000 + 5000000), rs.W = 1.0f;
      rs.pixelWorker(c0, c0 + n);
    }
    benchmark::ClobberMemory();
  }
  UsePortableTexelRuns(false);
  state.counters["px"] = benchmark::Counter(double(kRows) * n * state.iterations(), benchmark::Counter::kIsRate);
}

std::string RowsName(int32_t rule, int32_t n, bool portable) {
  return std::string("rows_") + kRowRules[rule].name + "_" + std::to_string(n) + (portable ? "_portable" : "_wide");
}

// ---- Mesa ----

struct Mesa {
  OSMesaContext ctx = nullptr;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(size_t{kW} * kH * 4);
  GLuint texture = 0;
  bool ok = false;
  Mesa() {
    setenv("LP_NUM_THREADS", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    ctx = OSMesaCreateContextExt(OSMESA_RGBA, 0, 0, 0, nullptr);
    if (!ctx || !OSMesaMakeCurrent(ctx, buffer.data(), GL_UNSIGNED_BYTE, kW, kH)) return;
    glViewport(0, 0, kW, kH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kW, kH, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    std::vector<uint8_t> rgba(256 * 256 * 4);
    for (int v = 0; v < 256; ++v)
      for (int u = 0; u < 256; ++u) {
        const uint8_t t = TexelOf(u, v);
        uint8_t* p = &rgba[(v * 256 + u) * 4];
        p[0] = t, p[1] = static_cast<uint8_t>(t * 3), p[2] = static_cast<uint8_t>(255 - t), p[3] = 255;
      }
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    ok = true;
  }
  ~Mesa() {
    if (ctx) OSMesaDestroyContext(ctx);
  }
};
Mesa& MesaWorld() {
  static Mesa m;
  return m;
}

void BM_Mesa(benchmark::State& state, Mode m, int scene) {
  Mesa& g = MesaWorld();
  if (!g.ok) {
    state.SkipWithError("no OSMesa context");
    return;
  }
  const Scene& s = SceneOf(scene);
  // Positions carry the depth as clip w, so that texturing is perspective-correct.
  std::vector<float> pos, tex, col;
  for (const Tri& t : s.tris)
    for (int k = 0; k < 3; ++k) {
      const float d = m == kPerspective ? 1.0f / t.w[k] : 1.0f;
      pos.insert(pos.end(), {t.x[k] * d, t.y[k] * d, 0.0f, d});
      tex.insert(tex.end(), {t.u[k], t.v[k]});
      col.insert(col.end(), {t.light[k], t.light[k] * 0.8f, t.light[k] * 0.6f, 1.0f});
    }
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(4, GL_FLOAT, 0, pos.data());
  if (m == kGouraud) {
    glShadeModel(GL_SMOOTH);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, col.data());
  } else {
    glShadeModel(GL_FLAT);
    glColor4f(0.3f, 0.5f, 0.7f, 1.0f);
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, m == kLitAffine ? GL_MODULATE : GL_REPLACE);
  if (m == kAffine || m == kPerspective || m == kLitAffine) {
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, tex.data());
  }
  const GLsizei n = static_cast<GLsizei>(s.tris.size() * 3);
  glDrawArrays(GL_TRIANGLES, 0, n);  // warm the shader cache
  glFinish();
  for (auto _ : state) {
    glDrawArrays(GL_TRIANGLES, 0, n);
    glFinish();
  }
  glDisable(GL_TEXTURE_2D);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  state.counters["px"] = benchmark::Counter(s.pixels * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Memset(benchmark::State& state) {
  std::vector<uint8_t> dst(size_t{kW} * kH);
  for (auto _ : state) {
    std::memset(dst.data(), 7, dst.size());
    benchmark::ClobberMemory();
  }
  state.counters["px"] = benchmark::Counter(double(dst.size()) * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("LP_NUM_THREADS", "1", 1);
  for (int scene = 0; scene < kScenes; ++scene)
    for (int m = 0; m < kModes; ++m) {
      const std::string tail = std::string(kModeNames[m]) + kSceneNames[scene];
      benchmark::RegisterBenchmark(("ours_" + tail).c_str(), BM_Ours, Mode(m), scene)->Unit(benchmark::kMillisecond)->UseRealTime();
      benchmark::RegisterBenchmark(("mesa_" + tail).c_str(), BM_Mesa, Mode(m), scene)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
  benchmark::RegisterBenchmark("ours_flat_quad_screen", BM_OursFlatQuad)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("memset_screen", BM_Memset)->UseRealTime();
  for (int32_t rule = 0; rule < static_cast<int32_t>(std::size(kRowRules)); ++rule)
    for (int32_t n : kRowLengths)
      for (bool portable : {false, true})
        benchmark::RegisterBenchmark(RowsName(rule, n, portable).c_str(), BM_Rows, kRowRules[rule].kernel, n, portable)
            ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  // The two sides do not do quite the same work; the ratios are no more than this.
  static const char* const kDifferences[] = {
      "pixels: ours 8-bit palette indices, Mesa 32-bit RGBA",
      "vertices: ours arrive transformed to the screen (sub-pixel fixed point), Mesa's go through its vertex stage",
      "perspective: ours corrected every 24 pixels (affine between), Mesa's every pixel",
      "shading: ours one shade channel (a table look-up), Mesa's three colour channels",
      "quads: ours drawn as four-sided polygons, Mesa's as their two triangles",
  };
  std::fprintf(stderr, "what differs from the Mesa side:\n");
  for (const char* d : kDifferences) std::fprintf(stderr, "  %s\n", d);
  // Each benchmark's pixel rate; the console table goes to stderr.
  bench::RateReporter collector("px");
  collector.SetOutputStream(&std::cerr);
  collector.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&collector);
  std::string json = "{";
  bool first = true;
  for (int scene = 0; scene < kScenes; ++scene)
    for (int m = 0; m < kModes; ++m) {
      const std::string tail = std::string(kModeNames[m]) + kSceneNames[scene];
      const double ours = collector.rate["ours_" + tail], mesa = collector.rate["mesa_" + tail];
      char buf[256];
      std::snprintf(buf, sizeof buf, "%s\"%s\": {\"ours_px_per_s\": %.4g, \"llvmpipe_px_per_s\": %.4g, \"ratio\": %.3f}",
                    first ? "" : ", ", tail.c_str(), ours, mesa, mesa > 0 ? ours / mesa : 0.0);
      json += buf;
      first = false;
    }
  // The row kernels: the wide runs' time over the portable rows' (below 1 is faster).
  std::fprintf(stderr, "\nrow kernels, time wide / portable (below 1: the wide runs are faster)\n");
  std::string rows = ", \"rows_wide_over_portable\": {";
  for (int32_t rule = 0; rule < static_cast<int32_t>(std::size(kRowRules)); ++rule) {
    std::fprintf(stderr, "  %-26s", kRowRules[rule].name);
    rows += std::string(rule ? ", \"" : "\"") + kRowRules[rule].name + "\": {";
    for (int32_t n : kRowLengths) {
      const double wide = collector.rate[RowsName(rule, n, false)], portable = collector.rate[RowsName(rule, n, true)];
      const double ratio = wide > 0 && portable > 0 ? portable / wide : 0.0;
      std::fprintf(stderr, " %4d: %5.2f", n, ratio);
      char item[64];
      std::snprintf(item, sizeof item, "%s\"%d\": %.3f", n == kRowLengths[0] ? "" : ", ", n, ratio);
      rows += item;
    }
    std::fprintf(stderr, "\n");
    rows += "}";
  }
  rows += "}";
  if (!WideTexelRunsAvailable()) std::fprintf(stderr, "  (no wide vector instructions here: both are the portable rows)\n");
  const double memsetRate = collector.rate["memset_screen"];
  char buf[200];
  std::snprintf(buf, sizeof buf, ", \"flat_screen_fraction_of_memset\": %.3f, \"flat_quad_screen_fraction_of_memset\": %.3f",
                memsetRate > 0 ? collector.rate["ours_flat_screen"] / memsetRate : 0.0,
                memsetRate > 0 ? collector.rate["ours_flat_quad_screen"] / memsetRate : 0.0);
  json += buf;
  json += rows;
  json += ", \"differences\": [";
  for (const char* d : kDifferences) json += std::string(d == kDifferences[0] ? "\"" : ", \"") + d + "\"";
  json += "]}";
  std::printf("%s\n", json.c_str());
  benchmark::Shutdown();
  return 0;
}
