// The sample sector the 3D benchmarks fly over: its terrain volume and the material lists beside
// it, read from the data folder the bench built, through the terrain scene's hooks.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "datakit/datakit.h"
#include "gfx/gfx_palette.h"
#include "gfx/texture_bitmap.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/shape_classes.h"
#include "render3d/terrain/terrain_data.h"
#include "render3d/terrain/terrain_scene.h"
#include "services/class_item.h"
#include "services/resource_locator.h"

namespace bench {

// The built data folder, and the palette the lists bind their textures through.
inline std::filesystem::path g_data;
inline const GFXPalette* g_listPalette = nullptr;

inline int OpenSector(TerrainData& t, int32_t) { return OpenTerrainVolume(t, (g_data / "vorel1.ted").string()); }

inline QVMaterialList* ListBeside(const char* key) {
  std::ifstream in(g_data / key, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  QVMaterialList* list = bytes.empty() ? nullptr : ParseMaterialList(bytes.data(), bytes.size());
  if (!list) return nullptr;
  const std::string before = GetSearchDir();
  SetSearchDir(g_data.string().c_str());
  list->BindAll(g_listPalette);
  SetSearchDir(before.c_str());
  return list;
}

// Builds the sample data set into dir and makes its data folder the one the game's files come
// from: the class registry with the shapes, bitmaps as resources, vo.vol open. False when the
// build fails.
inline bool BuildSampleData(const std::filesystem::path& dir) {
  if (!datakit::RunBuild(dir)) return false;
  g_data = dir / "data";
  InitClassRegistry();
  RegisterShapeClasses();
  InstallBitmapResourceTypes();
  SetExtraSearchDir(g_data.string().c_str());
  std::error_code ec;
  OpenVolumeInSlot(2, std::filesystem::relative(g_data / "vo.vol", ec).string().c_str());
  return true;
}

// Loads map 1 in summer through the terrain scene, its lists bound through `listPalette`.
inline bool LoadSampleSector(const GFXPalette* listPalette) {
  g_listPalette = listPalette;
  TerrainScene& scene = GetTerrainScene();
  scene.UnloadTerrain(true);
  scene.SetVolumeOpener(&OpenSector);
  scene.SetListLoader(&ListBeside);
  scene.season = 0;
  scene.mapToLoad = 1;
  return scene.LoadTerrain() != 0;
}

}  // namespace bench
