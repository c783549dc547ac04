// The ground alone at 640x480, as the flight's world view sets it up (62 degree window, sub-pixel
// positions): a flyover of the sample sector at 300 m and at 1,500 m over the ground (7,874 and
// 39,370 world units of 1/8 ft), 16 poses each; and, in the same run, the very polygons each frame
// handed to the rasterizer replayed through Mesa's software OpenGL (llvmpipe, one thread). Ours is
// the terrain walk, the grid and the rasterizing; Mesa only rasterizes what ours worked out.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "datakit/datakit.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"
#include "gfx/palette_manager.h"
#include "gfx/texture_bitmap.h"
#include "gl_replay.h"
#include "ratio_report.h"
#include "sample_sector.h"
#include "render3d/math/camera.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/render_context.h"
#include "render3d/shapes/shape_classes.h"
#include "render3d/terrain/ground_query.h"
#include "render3d/terrain/terrain_renderer.h"
#include "render3d/terrain/terrain_scene.h"
#include "render3d/terrain/terrain_seams.h"
#include "render3d/view/sky_manager.h"
#include "render3d/view/world_view.h"
#include "services/class_item.h"
#include "services/resource_locator.h"

namespace {

constexpr int32_t kW = 640, kH = 480, kPoses = 16;
// A unit is an eighth of a foot and a foot is 0.3048 m, which makes about 26.25 units to the
// metre.
constexpr float kUnitsPerMetre = 8.0f / 0.3048f;
// These values are also the benchmark arguments, and main spells them out in its names (/300 and
// /1500), so a change here has to be made there as well.
constexpr int32_t kHeights[2] = {300, 1500};  // metres over the ground

// Kept at file scope because the palette seam is a lambda without captures. It points at a palette
// obtained from Ground's palette manager.
const GFXPalette* g_reference = nullptr;

// The constructor does the whole set-up and returns early at a failed step, which leaves ok false
// for the benchmarks to check. The surface is declared ahead of the render context that draws into
// it, so the context is destroyed first.
struct Ground {
  std::filesystem::path dir;
  std::unique_ptr<GFXMemSurface> surface{GFXMemSurface::CreateWithBitmap(kW, kH, 8)};
  PaletteManager palette;
  std::unique_ptr<QVPerspectiveCamera> camera;
  std::unique_ptr<RenderContext> rc;
  Vector3 positions[2][kPoses], angles[kPoses];
  std::vector<bench::RecordedFrame> recorded[2] = {std::vector<bench::RecordedFrame>(kPoses),
                                                   std::vector<bench::RecordedFrame>(kPoses)};
  int32_t tiles[2] = {}, polygons[2] = {};
  bool ok = false;

  Ground() {
    // The process id keeps two runs at the same time out of each other's folder.
    dir = std::filesystem::temp_directory_path() / ("vorel_bench_terrain_" + std::to_string(getpid()));
    if (!bench::BuildSampleData(dir)) return;
    palette.LoadSimPalette(PaletteSetForWeather(1));
    palette.Update();
    if (!surface || !palette.OutputPalette()) return;
    surface->SetPalette(palette.OutputPalette(), 0, 256, 0);
    // As the flight does: the ground's colours are matched against the palette set as loaded.
    g_reference = palette.ReferencePalette();
    TerrainSeams ground;
    ground.palette = [] { return g_reference; };
    SetTerrainSeams(ground);
    if (!bench::LoadSampleSector(palette.ReferencePalette())) return;
    TerrainScene& scene = GetTerrainScene();
    TerrainData* t = scene.GetTerrainData();
    // Across the fields, looking a little down, turning as it goes.
    for (int32_t i = 0; i < kPoses; ++i) {
      // Each pose moves on by 844 and 3,908 units, about 4,000 units or 152 m along the track.
      const float x = 3012518.0f + 844.0f * i, y = 2000251.0f + 3908.0f * i;
      // The height is added to the ground under that very pose, so the camera follows the terrain
      // and does not keep one altitude.
      for (int32_t h = 0; h < 2; ++h)
        positions[h][i] = {x, y, static_cast<float>(GetGroundHeight(t, x, y)) + kHeights[h] * kUnitsPerMetre};
      // The first angle cycles through -0.15, -0.17, -0.19 and -0.21 every four poses; the third
      // goes from -0.6 to 0.9 over the sixteen.
      angles[i] = {-0.15f - 0.02f * static_cast<float>(i % 4), 0.0f, 0.1f * i - 0.6f};
    }
    const ViewportRect r{0, 0, kW - 1, kH - 1};
    const float d = static_cast<float>(kFlightProjectionDistance);
    camera = std::make_unique<QVPerspectiveCamera>(r, WorldView::WindowFor(r, kFlightFieldOfView, kFlightProjectionDistance),
                                                   d, d, 1);
    rc = std::make_unique<RenderContext>(surface.get());
    // Frame passes the same shift to the camera's update. The two must agree, or corners would be
    // worked out in one scale and drawn in another.
    rc->SetShift(kViewSubPixelShift);
    rc->flags = kViewPolygonFlags;
    rc->Activate();
    {
      // The recorder lives for this block alone, so it is gone before BM_OursTerrain times the
      // same frames. What it collects is the input of BM_MesaTerrain.
      bench::PolygonRecorder recorder(surface.get());
      for (int32_t h = 0; h < 2; ++h)
        for (int32_t i = 0; i < kPoses; ++i) {
          // The target has to be chosen before the frame is drawn, so that each pose's polygons
          // land in their own entry.
          bench::PolygonRecorder::Into(&recorded[h][static_cast<size_t>(i)]);
          Frame(h, i);
          tiles[h] += scene.GetRenderer()->stats.tiles;
          polygons[h] += scene.GetRenderer()->stats.polygons;
        }
    }
    // Set last, so it is true only when every step above has succeeded.
    ok = true;
  }
  ~Ground() {
    // With an error code the removal reports failure without throwing, which matters inside a
    // destructor.
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  // Draws one pose: place the camera, update it, walk the terrain, then draw the tiles found. The
  // recording and the timed loop both go through here, so Mesa replays the polygons of the same
  // poses. The surface is not cleared here; BM_OursTerrain does that itself.
  void Frame(int32_t h, int32_t pose) {
    camera->context.position = positions[h][pose];
    camera->context.angles = angles[pose];
    // The position and angles are written straight into the context, so the change has to be
    // flagged before the update.
    camera->context.dirty = 1;
    camera->Update({kViewSubPixelShift, nullptr, nullptr});
    TerrainScene& scene = GetTerrainScene();
    scene.RenderTerrain(camera->context.position, camera->context.angles, 16);
    scene.DrawTerrainTiles();
  }
};

Ground& G() {
  static Ground g;
  return g;
}

// Any argument other than the first height counts as the second, which is enough for the two
// registered.
int32_t Which(const benchmark::State& state) { return state.range(0) == kHeights[0] ? 0 : 1; }

void BM_OursTerrain(benchmark::State& state) {
  Ground& g = G();
  if (!g.ok) return state.SkipWithError("the sample sector could not be built");
  const int32_t h = Which(state);
  GFXBitmap* frame = GFXMemSurface::GetBitmap(g.surface.get());
  for (auto _ : state) {
    for (int32_t i = 0; i < kPoses; ++i) {
      // Clears by stride, so padding at the end of a row is covered too. The clearing is part of
      // the measured time.
      std::fill_n(frame->pixels, static_cast<size_t>(frame->stride) * kH, uint8_t{0});
      g.Frame(h, i);
    }
    benchmark::ClobberMemory();
  }
  // An iteration is 16 frames, so the count is multiplied by the poses before the library divides
  // it by the time.
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPoses,
                                                      benchmark::Counter::kIsRate);
  state.counters["tiles_per_frame"] = static_cast<double>(g.tiles[h]) / kPoses;
  state.counters["polygons_per_frame"] = static_cast<double>(bench::PolygonCount(g.recorded[h])) / kPoses;
}

void BM_MesaTerrain(benchmark::State& state) {
  Ground& g = G();
  // Static, so one context serves both heights and all repetitions, and its creation stays outside
  // the replay's timing.
  static bench::GLReplay gl(kW, kH);
  if (!g.ok) return state.SkipWithError("the sample sector could not be built");
  if (!gl.ok()) return state.SkipWithError("no OSMesa context");
  const int32_t h = Which(state);
  const GFXPalette& palette = *g.surface->palette;
  bench::TimeReplay(state, gl, g.recorded[h], palette, kPoses);
}

BENCHMARK(BM_OursTerrain)->Arg(kHeights[0])->Arg(kHeights[1])->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MesaTerrain)->Arg(kHeights[0])->Arg(kHeights[1])->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Has to be set before the first GL context is created, because llvmpipe picks its thread count
  // when it starts. The last argument replaces a value already in the environment.
  setenv("LP_NUM_THREADS", "1", 1);
  return bench::RunWithRatios(
      argc, argv, {{"BM_OursTerrain/300", "BM_MesaTerrain/300"}, {"BM_OursTerrain/1500", "BM_MesaTerrain/1500"}});
}
