// "scene3d render --terrain": a picture of the terrain, written as a PNG.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render3d/math/vector3.h"

class GFXBitmap;
class GFXPalette;

namespace scene3d {

struct TerrainPicture {
  std::string terrain;  // the .ted; its lists, textures and palette are read beside it
  int32_t year = 1917, month = 7, day = 1;
  Vector3 position, angles;
  int32_t width = 640, height = 480;
  // With the sky: the flight's world view (62 degrees, projection distance 5) draws the terrain
  // under the sky of the weather, the sun, moon and stars of the time and place, and the
  // daylight; without it, the terrain alone on background 0.
  bool sky = false;
  int32_t weather = 1;
  int32_t hour = 12, minute = 0;
  float latitude = 50.85f, longitude = 2.88f;
};

struct TerrainPictureStats {
  int32_t tiles = 0, polygons = 0, background = 0;  // background: pixels left at index 0
};

// Draws the picture of each pose into `frame` (8-bit, cleared to 0 before each), calling
// `shot` after each; false with a reason when the terrain or its lists cannot be read.
bool RenderTerrainPoses(const TerrainPicture& picture, const std::vector<Vector3>& positions,
                        const std::vector<Vector3>& angles,
                        void (*shot)(void* user, int32_t index, const GFXBitmap& frame, const GFXPalette& palette,
                                     const TerrainPictureStats& stats),
                        void* user, std::string* error);

// True when the arguments ask for the terrain.
bool WantsTerrain(const std::vector<std::string>& args);
int RenderTerrainCommand(const std::vector<std::string>& args);

}  // namespace scene3d
