// The flight's whole 3D frame at 640x480: a flyover of the sample sector through the world view,
// under the sky at weather 1 (sun, broken cloud, horizon ring) and weather 4 (overcast), with 200
// ground objects and their box shadows; and, in the same run, the very polygons each frame handed
// to the rasterizer replayed through Mesa's software OpenGL (llvmpipe, one thread) as screen-space
// fans with their textures and colours. Ours is the whole frame (terrain walk and grid, sky,
// objects, rasterizing); Mesa only rasterizes what ours worked out.
//
// The aircraft rows fly the same frames with 16 aircraft of the two sample types ahead of the
// player (propellers turning, ground shadows) and the player's cockpit view (the propeller disc
// and the gunsight); their cost is reported as a share of that frame against the rows without.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gl_replay.h"
#include "datakit/datakit.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"
#include "gfx/palette_manager.h"
#include "gfx/texture_bitmap.h"
#include "ratio_report.h"
#include "sample_sector.h"
#include "render3d/face/player_aircraft.h"
#include "render3d/face/render_face.h"
#include "render3d/objects/base_object.h"
#include "render3d/objects/cockpit_object.h"
#include "render3d/objects/display_factory.h"
#include "render3d/objects/ground_objects.h"
#include "render3d/objects/object_seams.h"
#include "render3d/objects/plane_object.h"
#include "render3d/objects/plane_seams.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/shape_classes.h"
#include "render3d/terrain/ground_query.h"
#include "render3d/terrain/terrain_scene.h"
#include "render3d/terrain/terrain_seams.h"
#include "render3d/view/celestial.h"
#include "render3d/view/sky_manager.h"
#include "render3d/view/view_seams.h"
#include "render3d/view/world_view.h"
#include "services/class_item.h"
#include "services/julian_date.h"
#include "services/resource_locator.h"
#include "services/resource_stream.h"
#include "world/obj_dat.h"

namespace {

constexpr int32_t kW = 640, kH = 480, kPoses = 16, kObjects = 200;


int32_t g_weather = 1;
uint32_t g_seed = 977;
PaletteManager* g_palette = nullptr;

struct World {
  std::filesystem::path dir;
  std::unique_ptr<GFXMemSurface> surface{GFXMemSurface::CreateWithBitmap(kW, kH, 8)};
  PaletteManager palette;
  std::unique_ptr<WorldView> view;
  std::vector<TDBaseObject*> objects;
  Vector3 positions[kPoses], angles[kPoses];
  std::vector<bench::RecordedFrame> recorded[2] = {std::vector<bench::RecordedFrame>(kPoses), std::vector<bench::RecordedFrame>(kPoses)};  // weather 1 and 4
  bool ok = false;

  World() {
    dir = std::filesystem::temp_directory_path() / ("vorel_bench_world_" + std::to_string(getpid()));
    if (!bench::BuildSampleData(dir)) return;
    ResourceStream objectTable;
    if (objectTable.Open("OBJDAT.DAT") && LoadObjDat(&objectTable)) ComputeObjDatRanges();
    objectTable.Close();
    ObjectSeams seams;
    seams.rangeWorld = [](uint32_t c, uint32_t t, int32_t column) { return GetObjDatRangeWorld(c, t, column); };
    seams.dotColor = [](uint32_t c, uint32_t t) { return GetObjDatDotColor(c, t); };
    seams.shadowKind = [](uint32_t c, uint32_t t) { return GetObjDatShadow(c, t); };
    seams.shadowBox = [](uint32_t c, uint32_t t) { return GetObjDatShadowBox(c, t); };
    seams.palette = []() -> const GFXPalette* { return g_palette ? g_palette->ReferencePalette() : nullptr; };
    SetObjectSeams(seams);
    TerrainSeams ground;
    ground.palette = seams.palette;
    SetTerrainSeams(ground);
    ViewSeams hooks;
    hooks.syncWindLevel = [] { return g_weather; };
    hooks.setWindLevel = [](int32_t level) { g_weather = level; };
    hooks.random = [] {
      g_seed = g_seed * 1103515245u + 12345u;
      return static_cast<float>((g_seed >> 8) & 0xFFFFFF) / 16777216.0f;
    };
    hooks.paletteManager = [] { return g_palette; };
    SetViewSeams(hooks);
    g_palette = &palette;
    UsePaletteOf(1);
    if (!bench::LoadSampleSector(palette.ReferencePalette()) || !surface) return;
    TerrainScene& scene = GetTerrainScene();
    TerrainData* t = scene.GetTerrainData();
    // Low over the fields, looking a little down, turning as it goes.
    for (int32_t i = 0; i < kPoses; ++i) {
      const float x = 3012518.0f + 844.0f * i, y = 2000251.0f + 3908.0f * i;
      positions[i] = {x, y, static_cast<float>(GetGroundHeight(t, x, y)) + 1500.0f};
      angles[i] = {-0.15f, 0.0f, 0.1f * i - 0.6f};
    }
    // Farms, sheds and lorries ahead of the flight, on the ground.
    static constexpr uint32_t kKinds[4][2] = {{9, 1}, {9, 2}, {9, 3}, {6, 0}};
    for (int32_t k = 0; k < kObjects; ++k) {
      const int32_t pose = k % kPoses;
      const float yaw = angles[pose].z, ahead = 1500.0f + 350.0f * static_cast<float>(k / kPoses);
      const float side = (static_cast<float>(k % 5) - 2.0f) * 600.0f;
      const float x = positions[pose].x - std::sin(yaw) * ahead + std::cos(yaw) * side;
      const float y = positions[pose].y + std::cos(yaw) * ahead + std::sin(yaw) * side;
      auto* o = new TDArtifactObject(static_cast<int32_t>(kKinds[k % 4][0]), static_cast<int32_t>(kKinds[k % 4][1]), 0);
      o->LoadShapes(1);
      o->SetPosition({x, y, static_cast<float>(GetGroundHeight(t, x, y))});
      o->angles = {0, 0, 0.3f * static_cast<float>(k)};
      objects.push_back(o);
    }
    this->view.reset(WorldView::Create(surface.get(), nullptr, kFlightFieldOfView, kFlightProjectionDistance, 1));
    if (!this->view || !GetWorldViewSet().Add(this->view.get())) return;
    CreateSunAndMoon();
    SetCelestialTime(50.85f, 2.88f, JulianDate(7, 14, 1917).value + 1, 15 * 3600000);
    UpdateCelestialObjects(0, 0.0f, Vector3{});
    UpdateDaylight(1);
    // The polygons of every pose at both weathers, for the replay.
    {
      bench::PolygonRecorder recorder(surface.get());
      for (int32_t w = 0; w < 2; ++w) {
        SetWeather(w == 0 ? 1 : 4);
        for (int32_t i = 0; i < kPoses; ++i) {
          bench::PolygonRecorder::Into(&recorded[w][static_cast<size_t>(i)]);
          Frame(i);
        }
      }
    }
    ok = true;
  }
  ~World() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  void UsePaletteOf(int32_t weather) {
    palette.LoadSimPalette(PaletteSetForWeather(weather));
    palette.Update();
    if (palette.OutputPalette()) surface->SetPalette(palette.OutputPalette(), 0, 256, 0);
  }
  void SetWeather(int32_t weather) {
    g_weather = weather;
    UsePaletteOf(weather);
    UpdateDaylight(1);
    palette.Update();
  }
  void Frame(int32_t pose) {
    view->position = positions[pose];
    view->angles = angles[pose];
    for (TDBaseObject* o : objects) o->QueueForDraw();
    GetWorldViewSet().RenderAll(1.0f / 60.0f, 0);
    UpdateDaylight(0);
  }
  size_t Polygons(int32_t w) const { return bench::PolygonCount(recorded[w]); }
};

World& W() {
  static World w;
  return w;
}

void BM_OursWorld(benchmark::State& state) {
  World& w = W();
  if (!w.ok) return state.SkipWithError("the sample sector could not be built");
  w.SetWeather(static_cast<int32_t>(state.range(0)));
  GFXBitmap* frame = GFXMemSurface::GetBitmap(w.surface.get());
  int32_t near = 0, far = 0;
  for (auto _ : state) {
    near = far = 0;
    for (int32_t i = 0; i < kPoses; ++i) {
      std::fill_n(frame->pixels, static_cast<size_t>(frame->stride) * kH, uint8_t{0});
      w.Frame(i);
      near += w.view->sky->stats.near;
      far += w.view->sky->stats.far;
    }
    benchmark::ClobberMemory();
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPoses,
                                                      benchmark::Counter::kIsRate);
  state.counters["polygons_per_frame"] = static_cast<double>(w.Polygons(state.range(0) == 1 ? 0 : 1)) / kPoses;
  // Objects drawn a frame: with their tiles, and beyond the terrain's view distance.
  state.counters["objects_near"] = static_cast<double>(near) / kPoses;
  state.counters["objects_far"] = static_cast<double>(far) / kPoses;
}

// One context for every replay: a second would become the current one and take the first's
// draws, with none of its textures.
bench::GLReplay& Replay() {
  static bench::GLReplay gl(kW, kH);
  return gl;
}

void BM_MesaWorld(benchmark::State& state) {
  World& w = W();
  bench::GLReplay& gl = Replay();
  if (!w.ok) return state.SkipWithError("the sample sector could not be built");
  if (!gl.ok()) return state.SkipWithError("no OSMesa context");
  const int32_t k = state.range(0) == 1 ? 0 : 1;
  w.SetWeather(static_cast<int32_t>(state.range(0)));
  const GFXPalette& palette = *w.surface->palette;
  bench::TimeReplay(state, gl, w.recorded[k], palette, kPoses);
}

// ---- the aircraft and the cockpit view

constexpr int32_t kAircraft = 16;
constexpr float kStep = 1.0f / 60.0f;

// The face's cockpit over the cockpit object, as the program's wiring makes it.
class CockpitOnFace : public CockpitDisplay {
 public:
  explicit CockpitOnFace(TDCockpitObject* c) : cockpit_(c) {}
  void Invalidate() override { cockpit_->Invalidate(); }
  void Unload() override { cockpit_->Unload(); }
  void Prepare() override { cockpit_->Prepare(0); }
  void DrawBackLayers() override { cockpit_->DrawBackLayers(0); }
  void DrawFrontLayers() override { cockpit_->DrawFrontLayers(0); }
  void DamageInstrument(float damage) override { cockpit_->DamageRandomInstrument(damage); }
  void ResetInstruments() override { cockpit_->ResetInstruments(); }

 private:
  TDCockpitObject* cockpit_;
};

// The player's view from the cockpit: the bench places the camera itself.
class CockpitController : public ViewController {
 public:
  void Update(WorldView&) override {}
  int32_t IsCockpitView() const override { return 1; }
};

struct Flight {
  ObjectDisplayFactory factory;
  std::vector<std::unique_ptr<PlaneDisplay>> planes;
  std::unique_ptr<PlaneDisplay> player;
  std::unique_ptr<TDCockpitObject> cockpit;
  std::unique_ptr<CockpitOnFace> face;
  // Lent to the view for the frames with the cockpit.
  std::unique_ptr<ViewController> controller = std::make_unique<CockpitController>();
  std::vector<bench::RecordedFrame> recorded[2] = {std::vector<bench::RecordedFrame>(kPoses), std::vector<bench::RecordedFrame>(kPoses)};
  bool ok = false;

  explicit Flight(World& w) {
    if (!w.ok) return;
    // Shadows meet the sample sector's ground, as the program's wiring answers them.
    ObjectSeams seams = GetObjectSeams();
    seams.groundRay = &TraceSceneGround;
    seams.groundNormal = &SceneGroundNormal;
    SetObjectSeams(seams);
    PlaneSeams planeSeams;
    planeSeams.makeShadow = &MakeGroundPlaneShadow;
    SetPlaneSeams(planeSeams);
    CockpitSeams cockpitSeams;
    cockpitSeams.viewMode = [] { return 0; };
    cockpitSeams.frameSeconds = [] { return kStep; };
    SetCockpitSeams(cockpitSeams);

    // The rotary scouts of squadron 0x60 and the two-seaters of 0x21, alternating.
    for (int32_t k = 0; k < kAircraft; ++k) {
      PlaneDisplay* p = k % 2 ? factory.MakePlane(3, 13, 0x21) : factory.MakePlane(3, 36, 0x60);
      if (!p) return;
      planes.emplace_back(p);
      p->LoadShapes(0);
      // Half of them slow enough to show their blades, half a blurred disc.
      p->SetPropSpeed(k % 4 < 2 ? 6.0f + static_cast<float>(k % 3) : 40.0f + static_cast<float>(k));
    }
    player.reset(factory.MakePlane(3, 36, 0x60));
    if (!player) return;
    player->LoadShapes(0);
    SetPlayerAircraftDisplay(player.get());
    cockpit.reset(new TDCockpitObject(36, 0x60));
    if (!cockpit) return;
    cockpit->LoadShapes(1);
    SetCockpitMirror(cockpit.get());
    player->SetPropSpeed(60.0f);
    face = std::make_unique<CockpitOnFace>(cockpit.get());
    bench::PolygonRecorder recorder(w.surface.get());
    for (int32_t k = 0; k < 2; ++k) {
      w.SetWeather(k == 0 ? 1 : 4);
      for (int32_t i = 0; i < kPoses; ++i) {
        bench::PolygonRecorder::Into(&recorded[k][static_cast<size_t>(i)]);
        Frame(w, i);
      }
    }
    ok = true;
  }
  // The aircraft ahead of the pose, 60 to about 3,500 world units away (the four nearest wider than
  // the screen, the one at about 300 units half of it, the farthest a few pixels), each turned a
  // little off the player's heading;
  // then the frame from the cockpit.
  void Frame(World& w, int32_t pose) {
    const Vector3 at = w.positions[pose], look = w.angles[pose];
    const float yaw = look.z;
    for (int32_t k = 0; k < kAircraft; ++k) {
      const float ahead = 60.0f * std::pow(1.31f, static_cast<float>(k));
      const float side = (static_cast<float>(k % 4) - 1.5f) * 0.12f * ahead;
      const float x = at.x - std::sin(yaw) * ahead + std::cos(yaw) * side;
      const float y = at.y + std::cos(yaw) * ahead + std::sin(yaw) * side;
      PlaneDisplay* p = planes[static_cast<size_t>(k)].get();
      p->SetPosition({x, y, at.z - 0.12f * ahead + 8.0f * static_cast<float>(k % 3)});
      p->SetAngles({0.05f * static_cast<float>(k % 5) - 0.1f, 0.2f * static_cast<float>(k % 3) - 0.2f, yaw + 0.15f * static_cast<float>(k % 7) - 0.45f});
      p->AdvanceAnimation(kStep);
      p->QueueForDraw();
    }
    player->SetPosition(at);
    player->SetAngles(look);
    player->AdvanceAnimation(kStep);
    RenderFace installed = GetRenderFace();
    installed.cockpit = face.get();
    SetRenderFace(installed);
    w.view->controller = std::move(controller);
    w.Frame(pose);
    // The rows without aircraft see the frame as it was.
    controller = std::move(w.view->controller);
    installed.cockpit = nullptr;
    SetRenderFace(installed);
  }
};

Flight& F() {
  static Flight f(W());
  return f;
}

void BM_OursWorldAircraft(benchmark::State& state) {
  World& w = W();
  Flight& f = F();
  if (!f.ok) return state.SkipWithError("the sample sector or the aircraft could not be built");
  w.SetWeather(static_cast<int32_t>(state.range(0)));
  GFXBitmap* frame = GFXMemSurface::GetBitmap(w.surface.get());
  int32_t shadows = 0;
  for (auto _ : state) {
    shadows = 0;
    for (int32_t i = 0; i < kPoses; ++i) {
      std::fill_n(frame->pixels, static_cast<size_t>(frame->stride) * kH, uint8_t{0});
      f.Frame(w, i);
      shadows += w.view->sky->stats.shadows;
    }
    benchmark::ClobberMemory();
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPoses,
                                                      benchmark::Counter::kIsRate);
  state.counters["polygons_per_frame"] =
      static_cast<double>(bench::PolygonCount(f.recorded[state.range(0) == 1 ? 0 : 1])) / kPoses;
  state.counters["shadows"] = static_cast<double>(shadows) / kPoses;
}

void BM_MesaWorldAircraft(benchmark::State& state) {
  World& w = W();
  Flight& f = F();
  bench::GLReplay& gl = Replay();
  if (!f.ok) return state.SkipWithError("the sample sector or the aircraft could not be built");
  if (!gl.ok()) return state.SkipWithError("no OSMesa context");
  const int32_t k = state.range(0) == 1 ? 0 : 1;
  w.SetWeather(static_cast<int32_t>(state.range(0)));
  const GFXPalette& palette = *w.surface->palette;
  bench::TimeReplay(state, gl, f.recorded[k], palette, kPoses);
}

BENCHMARK(BM_OursWorld)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MesaWorld)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursWorldAircraft)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MesaWorldAircraft)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("LP_NUM_THREADS", "1", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios({{"BM_OursWorld/1", "BM_MesaWorld/1"},
                        {"BM_OursWorld/4", "BM_MesaWorld/4"},
                        {"BM_OursWorldAircraft/1", "BM_MesaWorldAircraft/1"},
                        {"BM_OursWorldAircraft/4", "BM_MesaWorldAircraft/4"},
                        {"BM_OursWorldAircraft/1", "BM_OursWorld/1"},
                        {"BM_OursWorldAircraft/4", "BM_OursWorld/4"}});
  // The aircraft and the cockpit as a share of the frame that has them, by wall-clock and by CPU
  // time (which the other work on a shared machine disturbs less).
  std::printf("\naircraft and cockpit share of the frame (aim <= 25 %%), and that frame's rate (aim >= 800/s)\n");
  std::printf("%*s  wall    cpu  frames/s\n", 11, "");
  for (const char* weather : {"1", "4"}) {
    double with = 0, withCpu = 0, without = 0, withoutCpu = 0;
    if (!reporter.Seconds(std::string("BM_OursWorldAircraft/") + weather, &with, &withCpu) ||
        !reporter.Seconds(std::string("BM_OursWorld/") + weather, &without, &withoutCpu) || with <= 0 || withCpu <= 0) {
      std::printf("  weather %s: did not run\n", weather);
      continue;
    }
    std::printf("  weather %s: %4.1f %%  %4.1f %%  %7.0f\n", weather, 100.0 * (with - without) / with,
                100.0 * (withCpu - withoutCpu) / withCpu, kPoses / with);
  }
  benchmark::Shutdown();
  return 0;
}
