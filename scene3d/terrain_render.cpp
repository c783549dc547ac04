// "scene3d render --terrain FILE.ted --date YYYY-MM-DD --camera x,y,z,ax,ay,az --out OUT.png":
// the terrain of that season seen from the camera, on background 0 with no sky.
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
int OpenGiven(TerrainData& t, int32_t) { return OpenTerrainVolume(t, g_terrainPath); }
// The textures a list names are found beside it too.
QVMaterialList* ListBeside(const char* key) {
  std::ifstream in(g_folder / key, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  QVMaterialList* list = bytes.empty() ? nullptr : ParseMaterialList(bytes.data(), bytes.size());
  if (!list) return nullptr;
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
    if (n == count) return false;
    char* end = nullptr;
    const float v = std::strtof(item.c_str(), &end);
    if (item.empty() || *end != '\0' || !std::isfinite(v)) return false;
    out[n++] = v;
  }
  return n == count;
}

}  // namespace


bool RenderTerrainPoses(const TerrainPicture& pic, const std::vector<Vector3>& positions,
                        const std::vector<Vector3>& angles,
                        void (*shot)(void*, int32_t, const GFXBitmap&, const GFXPalette&, const TerrainPictureStats&),
                        void* user, std::string* error) {
  RegisterShapeClasses();
  g_terrainPath = pic.terrain;
  g_folder = std::filesystem::path(pic.terrain).parent_path();
  // The clear-weather palette set: a file beside the terrain, or packed in vo.vol there.
  std::unique_ptr<GFXPalette> palette(GFXPalette::LoadFile((g_folder / "00000001.spl").string().c_str()));
  if (!palette) {
    VolumeRStream volume;
    if (volume.OpenVolume((g_folder / "vo.vol").string()) && volume.OpenEntryByName("00000001.spl"))
      palette.reset(GFXPalette::Load(volume, 0));
  }
  if (!palette) return *error = "no palette 00000001.spl beside " + pic.terrain, false;
  g_palette = palette.get();
  std::unique_ptr<GFXMemSurface> surface(GFXMemSurface::CreateWithBitmap(pic.width, pic.height, 8));
  if (!surface) return *error = "out of memory for the picture", false;
  surface->SetPalette(palette.get(), 0, 256, 0);
  TerrainScene& scene = GetTerrainScene();
  scene.UnloadTerrain(true);
  scene.SetVolumeOpener(&OpenGiven);
  scene.SetListLoader(&ListBeside);
  scene.season = SeasonOfDate(pic.month, pic.day);
  scene.mapToLoad = 1;
  if (scene.season < 0) return *error = "not a date", false;
  if (!scene.LoadTerrain()) return *error = "not a readable terrain: " + pic.terrain, false;
  QVPerspectiveCamera camera({0, 0, pic.width - 1, pic.height - 1}, {-1.0f, 0.75f, 1.0f, -0.75f}, 8.0f, 1.0f, 1);
  bool ok = true;
  {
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
  scene.UnloadTerrain(true);
  g_palette = nullptr;
  return ok;
}

namespace {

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
    rgb[3 * i] = palette.entries[i].red;
    rgb[3 * i + 1] = palette.entries[i].green;
    rgb[3 * i + 2] = palette.entries[i].blue;
  }
  o->written = platform::WriteIndexedPng(o->path, frame.width, frame.height, frame.pixels, frame.stride, rgb, &o->error);
}

constexpr const char* kUsage =
    "usage: scene3d render --terrain FILE.ted --date YYYY-MM-DD --camera x,y,z,ax,ay,az --out OUT.png";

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
      pic.month = m, pic.day = d, date = true;
    } else if (name == "--camera") {
      if (!ParseNumbers(value, 6, v)) return Fail("--camera wants x,y,z,ax,ay,az (finite numbers)");
      pic.position = {v[0], v[1], v[2]};
      pic.angles = {v[3], v[4], v[5]};
      camera = true;
    } else {
      return Fail(kUsage);
    }
  }
  if (pic.terrain.empty() || out.path.empty() || !date || !camera) return Fail(kUsage);
  std::string error;
  if (!RenderTerrainPoses(pic, {pic.position}, {pic.angles}, &WriteShot, &out, &error)) return Fail(error);
  if (!out.written) return Fail("cannot write " + out.path + (out.error.empty() ? "" : ": " + out.error));
  std::printf("render tiles %d polygons %d background %d\n", out.stats.tiles, out.stats.polygons, out.stats.background);
  return 0;
}

}  // namespace scene3d
