// "scene3d render --terrain FILE.ted --date YYYY-MM-DD --camera x,y,z,ax,ay,az --out OUT.png":
// the terrain of that season seen from the camera, on background 0 with no sky; with "--sky on"
// through the flight's world view under the sky of the weather, the time and the place.
// "scene3d render --shape ..." goes to the shape side's renderer.
#include "scene3d/terrain_render.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <memory>
#include <sstream>

#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"
#include "platform/png_image.h"
#include "platform/trace.h"
#include "render3d/math/camera.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/render_context.h"
#include "render3d/shapes/shape_classes.h"
#include "render3d/terrain/terrain_scene.h"
#include "render3d/view/celestial.h"
#include "render3d/view/sky_manager.h"
#include "render3d/view/view_seams.h"
#include "render3d/view/world_view.h"
#include "gfx/palette_manager.h"
#include "services/julian_date.h"
#include "services/resource_locator.h"
#include "scene3d/scene3d.h"
#include "services/resource_locator.h"
#include "services/volume_stream.h"

namespace scene3d {
namespace {

// Screen points carry four fraction bits, so shared edges are walked from the same places.
constexpr int32_t kSubPixelShift = 4;

// The scene reads the one terrain and the lists beside it.
std::string g_terrainPath;
std::filesystem::path g_folder;
const GFXPalette* g_palette = nullptr;
// The number the scene passes is ignored, so the mapToLoad of 1 set below still opens the file the
// user named.
int OpenGiven(TerrainData& t, int32_t) { return OpenTerrainVolume(t, g_terrainPath); }
// The textures a list names are found beside it too.
QVMaterialList* ListBeside(const char* key) {
  std::ifstream in(g_folder / key, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  QVMaterialList* list = bytes.empty() ? nullptr : ParseMaterialList(bytes.data(), bytes.size());
  if (!list) return nullptr;
  // The search folder is global, so it is copied, pointed at the terrain's folder while the
  // textures are bound, and then put back for whoever set it.
  const std::string before = GetSearchDir();
  SetSearchDir(g_folder.string().c_str());
  list->BindAll(g_palette);
  SetSearchDir(before.c_str());
  return list;
}

bool ParseNumbers(const std::string& text, int count, float* out) {
  std::stringstream in(text);
  std::string item;
  int n = 0;
  while (std::getline(in, item, ',')) {
    // Refuses a surplus item before it would be written past the end of out; with too few, the
    // final count test fails. An empty item, as in "1,,3", is refused too.
    if (n == count) return false;
    char* end = nullptr;
    const float v = std::strtof(item.c_str(), &end);
    if (item.empty() || *end != '\0' || !std::isfinite(v)) return false;
    out[n++] = v;
  }
  return n == count;
}

// The sky's world: the weather given, a repeatable generator for the stars, and the flight
// palette of the weather's set when one can be read.
struct SkyWorld {
  int32_t weather = 1;
  uint32_t seed = 12345;
  // Borrowed: points at the manager local to RenderSkyPoses, or stays null when the flight palette
  // did not load and the fixed one is used.
  PaletteManager* palette = nullptr;
};
SkyWorld g_sky;

// A linear congruential step that wraps at 32 bits, of which the upper 24 are divided by 2^24,
// giving a result from 0 up to but not including 1. From the seed 12345 the state becomes
// 3554416254, its upper bits 13884438, and the result about 0.8276.
float NextRandom() {
  g_sky.seed = g_sky.seed * 1103515245u + 12345u;
  return static_cast<float>((g_sky.seed >> 8) & 0xFFFFFF) / 16777216.0f;
}

// The callbacks capture nothing and look in g_sky when they are called, so a later change to the
// weather or palette there is seen without installing them again.
void InstallSkySeams() {
  ViewSeams seams;
  seams.syncWindLevel = [] { return g_sky.weather; };
  seams.setWindLevel = [](int32_t level) { g_sky.weather = level; };
  seams.random = &NextRandom;
  seams.paletteManager = [] { return g_sky.palette; };
  SetViewSeams(seams);
}

// Set 1 becomes "00000001.spl", tried first as a loose file and then as an entry of vo.vol, so a
// loose file overrides the packed one. The caller owns the result, which is null when neither
// loads.
GFXPalette* LoadPaletteSet(int32_t id) {
  char name[16];
  std::snprintf(name, sizeof name, "%08x.spl", static_cast<unsigned>(id));
  GFXPalette* palette = GFXPalette::LoadFile((g_folder / name).string().c_str());
  if (!palette) {
    VolumeRStream volume;
    if (volume.OpenVolume((g_folder / "vo.vol").string()) && volume.OpenEntryByName(name))
      palette = GFXPalette::Load(volume, 0);
  }
  return palette;
}

// The flight's way: the palette manager loads the weather's set (beside the terrain or in its
// volume) and the daylight sets its levels and sky colours.
bool LoadFlightPalette(PaletteManager& pm, int32_t id) {
  SetExtraSearchDir(g_folder.string().c_str());
  std::error_code ec;
  const std::filesystem::path volume = std::filesystem::relative(g_folder / "vo.vol", ec);
  const bool mounted = !ec && std::filesystem::exists(g_folder / "vo.vol") && OpenVolumeInSlot(2, volume.string().c_str());
  pm.LoadSimPalette(id);
  if (mounted) CloseVolumeSlot(2);
  return pm.IsLoaded();
}

}  // namespace

namespace {

// Draws the poses through the world view: it prepares the weather, palette, seams and sky bodies
// once, then per pose updates the daylight, hands the surface the resulting palette, clears,
// renders and counts. The steps at the end undo the global setup.
bool RenderSkyPoses(const TerrainPicture& pic, const std::vector<Vector3>& positions, const std::vector<Vector3>& angles,
                    void (*shot)(void*, int32_t, const GFXBitmap&, const GFXPalette&, const TerrainPictureStats&),
                    void* user, GFXMemSurface* surface, GFXPalette* fixed, std::string* error) {
  // Starting from a fresh SkyWorld puts the seed back, so the random numbers, and with them the
  // stars, repeat from one call to the next.
  g_sky = SkyWorld{};
  g_sky.weather = pic.weather;
  PaletteManager manager;
  if (LoadFlightPalette(manager, PaletteSetForWeather(pic.weather))) g_sky.palette = &manager;
  InstallSkySeams();
  std::unique_ptr<WorldView> view(
      WorldView::Create(surface, nullptr, kFlightFieldOfView, kFlightProjectionDistance, 1));
  if (!view) return *error = "out of memory for the view", false;
  GetWorldViewSet().Add(view.get());
  CreateSunAndMoon();
  const JulianDate date(static_cast<uint32_t>(pic.month), static_cast<uint32_t>(pic.day), static_cast<uint32_t>(pic.year));
  // The time is passed in milliseconds of the day: 12:30 gives 750 minutes, or 45,000,000, and
  // 23:59 gives 86,340,000, well inside an int32.
  SetCelestialTime(pic.latitude, pic.longitude, date.value + 1, (pic.hour * 60 + pic.minute) * 60000);
  UpdateCelestialObjects(0, 0.0f, Vector3{});
  GFXBitmap* frame = GFXMemSurface::GetBitmap(surface);
  TerrainScene& scene = GetTerrainScene();
  for (size_t i = 0; i < positions.size(); ++i) {
    view->position = positions[i];
    view->angles = i < angles.size() ? angles[i] : Vector3{};
    // The first picture settles as a flight's second frame would: the night that the first pass
    // brings (the stars) gives the moon its night face on the next.
    if (i == 0) UpdateDaylight(1);
    UpdateDaylight(i == 0 ? 1 : 0);
    // The manager updates after the daylight, which sets its levels, and before the render, so the
    // surface has this pose's colours when drawing starts.
    if (g_sky.palette) {
      manager.Update();
      if (GFXPalette* shown = manager.OutputPalette()) surface->SetPalette(shown, 0, 256, 0);
    }
    for (int32_t y = 0; y < frame->height; ++y) std::fill_n(frame->Row(y), frame->width, uint8_t{0});
    GetWorldViewSet().RenderAll(1.0f / 30.0f, 0);
    TerrainPictureStats stats;
    if (const TerrainRenderer* r = scene.GetRenderer()) stats.tiles = r->stats.tiles, stats.polygons = r->stats.polygons;
    // The frame was cleared to index 0, so what is still 0 counts as background, including a pixel
    // drawn in that index.
    for (int32_t y = 0; y < frame->height; ++y)
      for (int32_t x = 0; x < frame->width; ++x) stats.background += frame->Row(y)[x] == 0;
    // The indices mean colours only through a palette, so the callback gets the same one the
    // surface was given: the manager's output when there is one and the fixed palette otherwise.
    const GFXPalette* shown = g_sky.palette && manager.OutputPalette() ? manager.OutputPalette() : fixed;
    if (shot) shot(user, static_cast<int32_t>(i), *frame, *shown, stats);
  }
  GetWorldViewSet().Remove(view.get());
  view.reset();
  DeleteSunAndMoon();
  DeleteCelestialObjects();
  // The manager dies with this function, so the surface goes back to the caller's palette and the
  // seams that reach the manager are replaced.
  surface->SetPalette(fixed, 0, 256, 0);
  SetViewSeams(ViewSeams{});
  SetExtraSearchDir("");
  return true;
}

}  // namespace

// Loads the terrain once and draws it for each position, passing the frame, its palette and counts
// to shot, which may be null. The same bitmap is cleared and reused for the next pose, so shot has
// to copy or write out what it wants to keep.
bool RenderTerrainPoses(const TerrainPicture& pic, const std::vector<Vector3>& positions,
                        const std::vector<Vector3>& angles,
                        void (*shot)(void*, int32_t, const GFXBitmap&, const GFXPalette&, const TerrainPictureStats&),
                        void* user, std::string* error) {
  RegisterShapeClasses();
  g_terrainPath = pic.terrain;
  g_folder = std::filesystem::path(pic.terrain).parent_path();
  // The clear-weather palette set: a file beside the terrain, or packed in vo.vol there.
  const int32_t set = pic.sky ? PaletteSetForWeather(pic.weather) : 1;
  std::unique_ptr<GFXPalette> palette(LoadPaletteSet(set));
  if (!palette) {
    char name[16];
    std::snprintf(name, sizeof name, "%08x.spl", static_cast<unsigned>(set));
    return *error = std::string("no palette ") + name + " beside " + pic.terrain, false;
  }
  g_palette = palette.get();
  std::unique_ptr<GFXMemSurface> surface(GFXMemSurface::CreateWithBitmap(pic.width, pic.height, 8));
  if (!surface) return *error = "out of memory for the picture", false;
  surface->SetPalette(palette.get(), 0, 256, 0);
  TerrainScene& scene = GetTerrainScene();
  // A terrain kept from an earlier call is dropped first, and the opener, the list loader, the
  // season and the map are set before LoadTerrain, which works from them.
  scene.UnloadTerrain(true);
  scene.SetVolumeOpener(&OpenGiven);
  scene.SetListLoader(&ListBeside);
  scene.season = SeasonOfDate(pic.month, pic.day);
  scene.mapToLoad = 1;
  if (scene.season < 0) return *error = "not a date", false;
  if (!scene.LoadTerrain()) return *error = "not a readable terrain: " + pic.terrain, false;
  QVPerspectiveCamera camera({0, 0, pic.width - 1, pic.height - 1}, {-1.0f, 0.75f, 1.0f, -0.75f}, 8.0f, 1.0f, 1);
  bool ok = true;
  if (pic.sky) {
    ok = RenderSkyPoses(pic, positions, angles, shot, user, surface.get(), palette.get(), error);
  } else {
    RenderContext rc(surface.get());
    rc.SetShift(kSubPixelShift);
    rc.flags |= kPolySubPixel;
    rc.Activate();
    GFXBitmap* frame = GFXMemSurface::GetBitmap(surface.get());
    for (size_t i = 0; i < positions.size(); ++i) {
      camera.context.position = positions[i];
      camera.context.angles = i < angles.size() ? angles[i] : Vector3{};
      camera.context.dirty = 1;
      camera.Update({kSubPixelShift, nullptr, nullptr});
      for (int32_t y = 0; y < frame->height; ++y) std::fill_n(frame->Row(y), frame->width, uint8_t{0});
      scene.RenderTerrain(camera.context.position, camera.context.angles, 16);
      scene.DrawTerrainTiles();
      TerrainPictureStats stats;
      if (const TerrainRenderer* r = scene.GetRenderer()) stats.tiles = r->stats.tiles, stats.polygons = r->stats.polygons;
      for (int32_t y = 0; y < frame->height; ++y)
        for (int32_t x = 0; x < frame->width; ++x) stats.background += frame->Row(y)[x] == 0;
      if (shot) shot(user, static_cast<int32_t>(i), *frame, *palette, stats);
    }
    rc.Deactivate();
  }
  SetCurrentCamera(nullptr);
  // The terrain goes while the palette its lists were bound with still exists; the palette itself
  // is freed on return, so the global pointer to it is cleared.
  scene.UnloadTerrain(true);
  g_palette = nullptr;
  return ok;
}

namespace {

// Travels through the untyped user pointer: WriteShot fills it and RenderTerrainCommand reads it
// once the drawing has returned.
struct Output {
  std::string path;
  bool written = false;
  std::string error;
  TerrainPictureStats stats;
};

void WriteShot(void* user, int32_t, const GFXBitmap& frame, const GFXPalette& palette, const TerrainPictureStats& s) {
  auto* o = static_cast<Output*>(user);
  o->stats = s;
  uint8_t rgb[768];
  for (int i = 0; i < 256; ++i) {
    // The PNG palette is packed red, green, blue, so entry 2 fills bytes 6 to 8 and entry 255 ends
    // at byte 767.
    rgb[3 * i] = palette.entries[i].red;
    rgb[3 * i + 1] = palette.entries[i].green;
    rgb[3 * i + 2] = palette.entries[i].blue;
  }
  o->written = platform::WriteIndexedPng(o->path, frame.width, frame.height, frame.pixels, frame.stride, rgb, &o->error);
}

constexpr const char* kUsage =
    "usage: scene3d render --terrain FILE.ted --date YYYY-MM-DD --camera x,y,z,ax,ay,az --out OUT.png "
    "[--sky on|off] [--weather 0-5] [--time HH:MM] [--lat DEG] [--lon DEG]";

bool Degrees(const std::string& text, float limit, float* out) {
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  // The limits themselves are valid, so 90 passes for a latitude; *out keeps its earlier value
  // when the text is refused.
  if (text.empty() || *end != '\0' || !std::isfinite(v) || v < -limit || v > limit) return false;
  *out = v;
  return true;
}

}  // namespace

bool WantsTerrain(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--terrain") return true;
  return false;
}

int RenderTerrainCommand(const std::vector<std::string>& args) {
  if (const char* topics = std::getenv("VOREL_TRACE")) platform::SetTraceTopics(topics);
  TerrainPicture pic;
  Output out;
  bool date = false, camera = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    // Here each option takes a value, so a name in the last place is an error; the loop steps over
    // the value by advancing i itself.
    if (i + 1 == args.size()) return Fail(kUsage);
    const std::string& value = args[++i];
    float v[6];
    if (name == "--terrain") {
      pic.terrain = value;
    } else if (name == "--out") {
      out.path = value;
    } else if (name == "--date") {
      int y = 0, m = 0, d = 0;
      char tail = 0;
      if (std::sscanf(value.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || m < 1 || m > 12 || d < 1 || d > 31)
        return Fail("--date wants YYYY-MM-DD");
      pic.year = y, pic.month = m, pic.day = d, date = true;
    } else if (name == "--camera") {
      if (!ParseNumbers(value, 6, v)) return Fail("--camera wants x,y,z,ax,ay,az (finite numbers)");
      pic.position = {v[0], v[1], v[2]};
      pic.angles = {v[3], v[4], v[5]};
      camera = true;
    } else if (name == "--sky") {
      if (value != "on" && value != "off") return Fail("--sky wants on or off");
      pic.sky = value == "on";
    } else if (name == "--weather") {
      if (value.size() != 1 || value[0] < '0' || value[0] > '5') return Fail("--weather wants a level 0-5");
      pic.weather = value[0] - '0';
    } else if (name == "--time") {
      int h = -1, m = -1;
      char tail = 0;
      if (std::sscanf(value.c_str(), "%2d:%2d%c", &h, &m, &tail) != 2 || h < 0 || h > 23 || m < 0 || m > 59)
        return Fail("--time wants HH:MM");
      pic.hour = h, pic.minute = m;
    } else if (name == "--lat") {
      if (!Degrees(value, 90.0f, &pic.latitude)) return Fail("--lat wants degrees -90..90");
    } else if (name == "--lon") {
      if (!Degrees(value, 180.0f, &pic.longitude)) return Fail("--lon wants degrees -180..180");
    } else {
      return Fail(kUsage);
    }
  }
  if (pic.terrain.empty() || out.path.empty() || !date || !camera) return Fail(kUsage);
  std::string error;
  if (!RenderTerrainPoses(pic, {pic.position}, {pic.angles}, &WriteShot, &out, &error)) return Fail(error);
  // RenderTerrainPoses can succeed even if WriteShot could not save the picture, so the file's
  // outcome is checked apart.
  if (!out.written) return Fail("cannot write " + out.path + (out.error.empty() ? "" : ": " + out.error));
  std::printf("render tiles %d polygons %d background %d\n", out.stats.tiles, out.stats.polygons, out.stats.background);
  return 0;
}

}  // namespace scene3d
