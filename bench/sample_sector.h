// The sample sector the 3D benchmarks fly over: its terrain volume and the material lists beside
// it, read from the data folder the bench built, through the terrain scene's hooks.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/gfx_palette.h"
#include "render3d/shapes/material.h"
#include "render3d/terrain/terrain_data.h"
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

}  // namespace bench
