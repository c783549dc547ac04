// The shape library's front end beside what it stands on, in the same run:
// - 1M triangles of 20-100 pixels through the submitters (smooth and perspective flat-lit
//   textured) into a 640x480 surface, against the same polygon records prepared beforehand and
//   handed straight to DrawPolygon;
// - 1M vertices lit by a light set with a sun and four point lights (lit per vertex), one call
//   per vertex and in batches, against a plain loop of the same arithmetic.
// Time ratios (ours over the reference) are printed at the end; interleave repetitions on a
// shared machine: --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "datakit/game_palette.h"
#include "gfx/draw_polygon.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"
#include "gfx/texture_page.h"
#include "ratio_report.h"
#include "render3d/shapes/light_set.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/render_context.h"

namespace {

// Triangle corners are placed against this size, so a smaller surface needs the margins in Scene's
// constructor worked out again.
constexpr int32_t kW = 640, kH = 480;
constexpr int32_t kDistinct = 4096;             // triangles (and vertices) made once
constexpr int32_t kRounds = 256;                // 4096 x 256 = 1M per iteration
// The cast widens the product before it is multiplied further by the iteration count. One
// iteration is 4096 x 256 = 1,048,576 items.
constexpr int64_t kPerIteration = int64_t{kDistinct} * kRounds;

// One sequence feeds both TheScene and TheLights, so whichever is built first takes the first
// numbers. A benchmark filter or a changed order therefore changes the triangles or the vertices.
uint32_t g_seed = 1918;
// Gives lo to hi with both ends included, and needs lo <= hi. The shift drops the low 8 bits,
// which repeat with short periods in a generator of this kind. Random(20, 100) takes the rest
// modulo 81 and adds 20.
int32_t Random(int32_t lo, int32_t hi) {
  g_seed = g_seed * 1664525u + 1013904223u;
  return lo + static_cast<int32_t>((g_seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
}

// The two pointer tables lead to this same object's corner and uv arrays. A copied or moved
// Triangle would still point into the old one, so the vector in Scene gets its full size at once
// and does not grow.
struct Triangle {
  RasterVertex corner[3];
  RasterTexCoord uv[3];
  VertexLight light[3];
  const RasterVertex* positions[3];
  const RasterTexCoord* texCoords[3];
};

// The material textured points at the member texture, which points at page, so a Scene has to stay
// where it was built. The palette is declared ahead of the surface that uses it and is therefore
// destroyed after it.
struct Scene {
  std::unique_ptr<GFXPalette> palette{datakit::MakeGamePalette()};
  std::unique_ptr<GFXMemSurface> surface{GFXMemSurface::CreateWithBitmap(kW, kH, 8)};
  std::vector<Triangle> triangles;
  QVMaterial smooth, textured;
  std::unique_ptr<GFXBitmap> page{GFXBitmap::Create(256, 256, 8)};
  TextureEntry texture;

  Scene() : triangles(kDistinct) {
    surface->SetPalette(palette.get(), 0, 256, 0);
    // With x as the low byte of i and y as the high byte, the index is 171 + (x ^ y) % 16, so it
    // runs from 171 to 186. For x = 5 and y = 3, i is 773, 773 ^ 3 is 774, 774 % 16 is 6, and the
    // texel is 177.
    for (int32_t i = 0; i < 256 * 256; ++i) page->pixels[i] = static_cast<uint8_t>(171 + (i ^ (i >> 8)) % 16);
    texture.pageBitmap = page.get();
    smooth.type = QVMaterial::kPalette;
    smooth.shading = QVMaterial::kSmooth;
    smooth.colorIndex = 140;
    smooth.UpdateRasterMode();
    textured.type = QVMaterial::kTexture;
    textured.shading = QVMaterial::kFlat;
    textured.flags = QVMaterial::kPerspective;
    textured.texture = &texture;
    textured.UpdateRasterMode();
    for (Triangle& t : triangles) {
      // Area 20-100 pixels: a base of 4-14 and the height that gives the area, leaning a little.
      const int32_t area = Random(20, 100), base = Random(4, 14), height = 2 * area / base;
      // The margins leave room for the largest triangle at the right and bottom: 610 + 14 = 624 is
      // under 640, and 420 + 50 = 470 is under 480. The height of 50 comes from area 100 on a base
      // of 4.
      const int32_t x = Random(0, kW - 30), y = Random(0, kH - 60);
      const int32_t lean = Random(-4, 4);
      t.corner[0] = {x, y, 0, 0.01f};
      t.corner[1] = {x + base, y + Random(-2, 2), 0, 0.012f};
      t.corner[2] = {x + base / 2 + lean, y + height, 0, 0.011f};
      for (int k = 0; k < 3; ++k) {
        t.uv[k] = {static_cast<float>(Random(0, 250)) / 256.0f, static_cast<float>(Random(0, 250)) / 256.0f};
        t.light[k] = {Random(20000, 65535), Random(20000, 65535), Random(20000, 65535)};
        t.positions[k] = &t.corner[k];
        t.texCoords[k] = &t.uv[k];
      }
    }
    // The lock is held until the destructor, so the timed loops of both triangle benchmarks
    // contain no locking of their own.
    LockSurface(surface.get());
  }
  // The destructor's body runs before the members are destroyed, so the surface still exists when
  // it is unlocked.
  ~Scene() { UnlockSurface(surface.get()); }
};

// The scene is built at the first call, which both callers make ahead of their timed loop, and
// later calls reuse it. Both sides of the ratio thus draw the same triangles.
Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_SubmitTriangles(benchmark::State& state) {
  Scene& s = TheScene();
  RenderContext rc(s.surface.get());
  // The submitters take no context or surface as an argument, so the context has to be active
  // before the first of them is called.
  rc.Activate();
  for (auto _ : state) {
    for (int32_t r = 0; r < kRounds; ++r)
      for (int32_t i = 0; i < kDistinct; ++i) {
        const Triangle& t = s.triangles[static_cast<size_t>(i)];
        // Odd triangles go out smooth and even ones textured, which changes the material at every
        // call. BM_DrawPolygonRecords splits them by the same test; the ratio compares equal work
        // only while the two agree.
        if (i & 1)
          SubmitSmooth3(s.smooth, t.positions, t.light);
        else
          SubmitPerspectiveFlat3(s.textured, t.positions, t.texCoords, t.light);
      }
    // Makes the compiler treat the written pixels as read, so the drawing cannot be dropped as
    // unused.
    benchmark::ClobberMemory();
  }
  rc.Deactivate();
  state.SetItemsProcessed(state.iterations() * kPerIteration);
}
BENCHMARK(BM_SubmitTriangles)->Unit(benchmark::kMillisecond);

// The same polygons as complete records made beforehand, each with its own light records.
void BM_DrawPolygonRecords(benchmark::State& state) {
  Scene& s = TheScene();
  struct Record {
    RasterPolygon polygon;
    RasterVertexColour colours[3];
    const RasterVertexColour* table[3];
  };
  // The vector is created at its final size because every record holds pointers into itself: table
  // leads to its own colours, and polygon.colours to its own table.
  std::vector<Record> records(kDistinct);
  for (int32_t i = 0; i < kDistinct; ++i) {
    Record& rec = records[static_cast<size_t>(i)];
    const Triangle& t = s.triangles[static_cast<size_t>(i)];
    const bool smooth = i & 1;
    for (int k = 0; k < 3; ++k) {
      rec.colours[k].red = t.light[k].red;
      rec.colours[k].green = t.light[k].green;
      rec.colours[k].blue = t.light[k].blue;
      rec.table[k] = &rec.colours[k];
    }
    // The positions are borrowed from the static scene, not copied, so both benchmarks read the
    // same corner data.
    rec.polygon.positions = t.positions;
    rec.polygon.texCoords = smooth ? nullptr : t.texCoords;
    rec.polygon.colours = rec.table;
    rec.polygon.count = 3;
    // The conditional binds looser than |, so the three flags after the colon belong together as
    // the textured case.
    rec.polygon.flags = smooth ? kPolyLit : kPolyFlatLit | kPolyTextured | kPolyPerspective;
    // 140 repeats smooth.colorIndex from Scene; the two have to be changed together.
    rec.polygon.colour = smooth ? 140 : 0;
    rec.polygon.texture = smooth ? nullptr : s.page.get();
  }
  GFXSurface* surface = s.surface.get();
  for (auto _ : state) {
    for (int32_t r = 0; r < kRounds; ++r)
      for (Record& rec : records) DrawPolygon(surface, &rec.polygon);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPerIteration);
}
BENCHMARK(BM_DrawPolygonRecords)->Unit(benchmark::kMillisecond);

// --- lighting ---

struct Lamp {
  Vector3 position;
  Colour3 colour;
  // Falloff with distance d is 1 / (c0 + c1 d + c2 d^2). With the values used here, d = 200 gives
  // 1 / (1 + 0.4 + 0.4), about 0.56.
  float c0, c1, c2;
};

struct LightScene {
  std::vector<LightVertex> vertices;
  // The direction in which the light travels, about unit length. A normal pointing straight up,
  // (0, 0, 1), gets the share 0.866 after the sign change in the plain loop.
  Vector3 sunDirection{0.3f, 0.4f, -0.866f};
  Colour3 sunColour{0.9f, 0.85f, 0.7f};
  // Ambient is already on the 0 to 65535 scale, at about a fifth of full light, while the sun and
  // lamp colours are fractions that the plain loop multiplies by 65535.
  Colour3 ambient{13107.2f, 13107.2f, 13107.2f};
  Lamp lamps[4];

  LightScene() : vertices(kDistinct) {
    for (LightVertex& v : vertices) {
      v.position = {static_cast<float>(Random(-500, 500)), static_cast<float>(Random(-500, 500)),
                    static_cast<float>(Random(-100, 100))};
      // The z part is at least 1, so the length is not zero and the division below is defined.
      Vector3 n{static_cast<float>(Random(-100, 100)), static_cast<float>(Random(-100, 100)),
                static_cast<float>(Random(1, 100))};
      v.normal = n * (1.0f / n.Length());
    }
    // The lamps stand at x = -300, -100, 100 and 300 and at height 150. Vertices reach 100 at
    // most, so a lamp is at least 50 away from any of them and the plain loop can divide by the
    // distance.
    for (int i = 0; i < 4; ++i)
      lamps[i] = Lamp{{-300.0f + 200 * i, 100.0f * (i & 1), 150}, {0.8f, 0.5f + 0.1f * i, 0.3f}, 1.0f, 0.002f, 0.00001f};
  }
};

LightScene& TheLights() {
  static LightScene scene;
  return scene;
}

// The scene's sun and lamps in a light set, active, prepared for a part that lights every lamp
// per vertex (all within 20 radii).
struct SceneLights {
  // The set is given the addresses of these members. They are declared ahead of it and so outlive
  // it.
  QVLight sun, lamps[4];
  LightSet set;
  explicit SceneLights(const LightScene& sc) {
    sun.type = QVLight::kDirectional;
    sun.worldDirection = sc.sunDirection;
    sun.colour = sc.sunColour;
    set.ambient = sc.ambient;
    set.AddLight(&sun);
    for (int i = 0; i < 4; ++i) {
      lamps[i].type = QVLight::kPoint;
      lamps[i].worldPosition = sc.lamps[i].position;
      lamps[i].colour = sc.lamps[i].colour;
      lamps[i].c0 = sc.lamps[i].c0;
      lamps[i].c1 = sc.lamps[i].c1;
      lamps[i].c2 = sc.lamps[i].c2;
      // Far more than the greatest distance from a lamp to a vertex here, which is about 1,031
      // units.
      lamps[i].range = 5000;
      set.AddLight(&lamps[i]);
    }
    set.Activate();
    set.PreparePart({0, 0, 0}, 500);
  }
  ~SceneLights() { set.Deactivate(); }
};

// One call per vertex, as the meshes light them.
void BM_LightSetVertices(benchmark::State& state) {
  LightScene& sc = TheLights();
  SceneLights lights(sc);
  const LightSet& set = lights.set;
  int64_t sum = 0;
  for (auto _ : state) {
    for (int32_t r = 0; r < kRounds; ++r)
      for (const LightVertex& v : sc.vertices) {
        VertexLight out;
        set.LightVertex(v, out);
        sum += out.red + out.green + out.blue;
      }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPerIteration);
}
BENCHMARK(BM_LightSetVertices)->Unit(benchmark::kMillisecond);

// The same vertices as batches of 4096.
void BM_LightSetBatches(benchmark::State& state) {
  LightScene& sc = TheLights();
  SceneLights lights(sc);
  // Allocated ahead of the timed loop, so the batches are measured without the cost of memory
  // allocation.
  std::vector<VertexLight> out(sc.vertices.size());
  int64_t sum = 0;
  for (auto _ : state) {
    for (int32_t r = 0; r < kRounds; ++r) {
      lights.set.LightVertices(sc.vertices.data(), kDistinct, out.data());
      for (const VertexLight& o : out) sum += o.red + o.green + o.blue;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPerIteration);
}
BENCHMARK(BM_LightSetBatches)->Unit(benchmark::kMillisecond);

// Rounds to the nearest whole number and limits the top end before the cast, since converting a
// float too large for the integer is undefined. 70000.3 gives 65535 and 13107.2 gives 13107. There
// is no lower limit: the callers' sums start at the ambient light and only grow.
int32_t Clamp(float v) {
  const float r = std::nearbyint(v);
  return r > 65534.0f ? 65535 : static_cast<int32_t>(r);
}

void BM_PlainLightingLoop(benchmark::State& state) {
  LightScene& sc = TheLights();
  // Needs 64 bits: one iteration can add up to 3 x 65,535 x 1,048,576, about 2 x 10^11.
  int64_t sum = 0;
  for (auto _ : state) {
    for (int32_t r = 0; r < kRounds; ++r)
      for (const LightVertex& v : sc.vertices) {
        Colour3 c = sc.ambient;
        // The sign is turned because the direction runs from the light to the surface. A negative
        // result means the surface faces away, and the light then adds nothing.
        float t = -Dot(sc.sunDirection, v.normal);
        if (t >= 0.0f) {
          const float k = t * 65535.0f;
          c.r += sc.sunColour.r * k;
          c.g += sc.sunColour.g * k;
          c.b += sc.sunColour.b * k;
        }
        for (const Lamp& l : sc.lamps) {
          const Vector3 delta = v.position - l.position;
          const float d = delta.Length();
          const Vector3 w = delta * (1.0f / d);
          const float a = 1.0f / (l.c0 + d * (l.c1 + d * l.c2));
          t = -Dot(w, v.normal);
          if (t >= 0.0f) {
            const float k = a * t * 65535.0f;
            c.r += l.colour.r * k;
            c.g += l.colour.g * k;
            c.b += l.colour.b * k;
          }
        }
        // The limit is applied after all five lights are added, so a sum may pass 65535 on the
        // way.
        sum += Clamp(c.r) + Clamp(c.g) + Clamp(c.b);
      }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPerIteration);
}
BENCHMARK(BM_PlainLightingLoop)->Unit(benchmark::kMillisecond);

}  // namespace

// Each pair names our benchmark first and its reference second, spelled as the functions
// registered above. Renaming a function means changing its name here too.
int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"BM_SubmitTriangles", "BM_DrawPolygonRecords"},
                               {"BM_LightSetVertices", "BM_PlainLightingLoop"},
                               {"BM_LightSetBatches", "BM_PlainLightingLoop"}});
}
