// Build step 456: the ground of the sample sector for each season. The world material lists
// svorel.dml, fvorel.dml and wvorel.dml (three rows: textured near, textured farther, a plain
// colour far off), the town's lists and the coast lists of the multiplayer map beside them,
// the ground textures they name, GRNDINFO.DAT (texture -> thumbnail and ground type) and the
// thumbnails THB00.BMP-THB20.BMP whose pixels are surface classes 0-4 (4 is water).
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datakit/art_canvas.h"
#include "datakit/datakit.h"
#include "datakit/flight_palettes.h"
#include "datakit/ground_textures.h"
#include "datakit/record_file_writer.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "render3d/shapes/material.h"
#include "render3d/terrain/ground_info.h"
#include "gfx/chunk_file.h"

namespace datakit {
namespace {

float Grain(int x, int y, int seed) {
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^ static_cast<uint32_t>(seed) * 83492791u;
  h = (h ^ (h >> 15)) * 2246822519u;
  h = (h ^ (h >> 13)) * 3266489917u;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// The sector's ground kinds, in the order of its material indices.
struct GroundKind {
  const char* stem;
  int32_t thumbnail, groundType;
  Color summer, autumn, winter;
  int rows;  // furrows or strips across the texture; 0 for none
};
const GroundKind kKinds[] = {
    {"pastr", 1, 4, {96, 132, 62}, {118, 126, 66}, {214, 218, 222}, 0},
    {"plogh", 2, 5, {120, 90, 60}, {104, 76, 52}, {200, 204, 210}, 10},
    {"wheat", 5, 11, {180, 160, 86}, {150, 120, 64}, {222, 224, 228}, 16},
    {"river", 4, 13, {60, 84, 106}, {56, 76, 98}, {150, 170, 186}, 0},
    {"scrub", 6, 2, {104, 110, 64}, {126, 98, 58}, {190, 194, 198}, 0},
    {"woods", 3, 3, {40, 62, 32}, {92, 70, 38}, {120, 128, 130}, 0},
};
constexpr char kSeasons[] = "sfw";

Color Tone(Color c, float k) { return {c.r * k, c.g * k, c.b * k}; }

void DrawGround(Canvas& c, const GroundKind& kind, Color base, int season) {
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      float k = 0.88f + 0.2f * Grain(x / 3, y / 3, kind.thumbnail * 7 + season);
      if (kind.rows && (y * kind.rows / c.height()) % 2 == 0) k *= 0.9f;
      if (kind.thumbnail == 4) k = 0.92f + 0.1f * std::sin(x * 0.4f + std::sin(y * 0.3f) * 2.0f);
      if (kind.thumbnail == 3 && Grain(x / 4, y / 4, 31) > 0.55f) k *= 1.25f;  // crowns
      c.Set(x, y, Tone(base, k), true);
    }
  // Hedgerows along two edges of the fields, so neighbouring tiles read as enclosures.
  if (kind.rows)
    for (int i = 0; i < c.width(); ++i) {
      c.Set(i, 0, season == 2 ? Color{150, 150, 150} : Color{52, 72, 36});
      c.Set(0, i, season == 2 ? Color{150, 150, 150} : Color{52, 72, 36});
    }
}

std::string TextureName(int season, const GroundKind& k) { return std::string(1, kSeasons[season]) + k.stem + ".bmp"; }

QVMaterialList WorldList(int season) {
  const int32_t n = static_cast<int32_t>(std::size(kKinds));
  QVMaterialList list(n, 3);
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t i = 0; i < n; ++i) {
      QVMaterial& m = *list.materials[static_cast<size_t>(row * n + i)];
      const GroundKind& k = kKinds[i];
      const Color c = season == 0 ? k.summer : season == 1 ? k.autumn : k.winter;
      m.shading = QVMaterial::kFlat;
      if (row < 2) {
        m.type = QVMaterial::kTexture;
        m.textureName = TextureName(season, k);
      } else {
        m.type = QVMaterial::kRgb;
        m.rgb[0] = static_cast<uint8_t>(c.r), m.rgb[1] = static_cast<uint8_t>(c.g), m.rgb[2] = static_cast<uint8_t>(c.b);
      }
    }
  return list;
}

// Cobbles, roofs and gardens of the town, a little whiter in winter.
QVMaterialList TownList(int season) {
  QVMaterialList list(3, 1);
  const uint8_t rgb[3][3] = {{118, 108, 92}, {150, 74, 52}, {84, 112, 60}};
  for (int i = 0; i < 3; ++i) {
    QVMaterial& m = *list.materials[static_cast<size_t>(i)];
    m.type = QVMaterial::kRgb;
    m.shading = QVMaterial::kFlat;
    for (int j = 0; j < 3; ++j) m.rgb[j] = static_cast<uint8_t>(season == 2 ? (rgb[i][j] + 200) / 2 : rgb[i][j]);
  }
  return list;
}

// The coast of the multiplayer map: dry sand, wet shingle and the sea, greyer in winter.
QVMaterialList CoastList(int season) {
  QVMaterialList list(3, 1);
  const uint8_t rgb[3][3] = {{198, 182, 138}, {132, 126, 112}, {58, 92, 118}};
  for (int i = 0; i < 3; ++i) {
    QVMaterial& m = *list.materials[static_cast<size_t>(i)];
    m.type = QVMaterial::kRgb;
    m.shading = QVMaterial::kFlat;
    for (int j = 0; j < 3; ++j)
      m.rgb[j] = static_cast<uint8_t>(season == 2 ? (rgb[i][j] * 3 + 150) / 4 : season == 1 ? rgb[i][j] * 9 / 10 : rgb[i][j]);
  }
  return list;
}

// Thumbnail classes: 0 road, 1 meadow, 2 field, 3 woods, 4 water; the higher numbers mix them
// (banks, fords, orchards) in quarters and halves.
uint8_t ThumbnailClass(int32_t n, int x, int y) {
  if (n <= 4) return static_cast<uint8_t>(n);
  const bool left = x < 4, low = y < 4;
  switch (n % 4) {
    case 0: return left ? 4 : 1;  // a bank: water on the left
    case 1: return low ? 2 : 3;   // field below a wood
    case 2: return (left != low) ? 1 : 2;
    default: return (x + y) % 5 == 0 ? 0 : 2;  // a field with tracks
  }
}

bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  if (bytes.empty() || !chunkio::WriteWholeFile(path.string().c_str(), bytes)) return Fail("cannot write " + path.string()), false;
  return true;
}

}  // namespace

bool BuildSampleGround(const std::filesystem::path& out) {
  // The flight draws with the clear-weather palette set, so the ground is matched to it.
  std::unique_ptr<GFXPalette> palette(MakeFlightPaletteSet(1, false));
  if (!palette) return Fail("out of memory for the palette") == 0;
  const std::filesystem::path data = out / "data";
  std::error_code ec;
  std::filesystem::create_directories(data, ec);
  std::vector<GroundInfoRecord> records;
  for (int season = 0; season < 3; ++season) {
    for (const GroundKind& k : kKinds) {
      Canvas c(64, 64, {0, 0, 0});
      DrawGround(c, k, season == 0 ? k.summer : season == 1 ? k.autumn : k.winter, season);
      std::unique_ptr<GFXBitmap> b(c.Quantise(*palette));
      const std::string path = (data / TextureName(season, k)).string();
      if (!b || !GFXBitmap::SaveFile(b.get(), path.c_str(), 0)) return Fail("cannot write " + path) == 0;
      GroundInfoRecord r;
      r.thumbnail = k.thumbnail;
      r.groundType = k.groundType;
      const std::string name = TextureName(season, k);
      name.copy(r.textureName, sizeof r.textureName - 1);
      records.push_back(r);
    }
    QVMaterialList world = WorldList(season);
    if (!Write(data / (std::string(1, kSeasons[season]) + "vorel.dml"), StoreMaterialList(world))) return false;
    QVMaterialList town = TownList(season);
    if (!Write(data / (std::string(1, kSeasons[season]) + "vorel1t.dml"), StoreMaterialList(town))) return false;
    QVMaterialList coast = CoastList(season);
    if (!Write(data / (std::string(1, kSeasons[season]) + "coast.dml"), StoreMaterialList(coast))) return false;
  }
  if (!Write(data / "GRNDINFO.DAT", BuildRecordTable(records, kGroundInfoRecordSize))) return false;
  for (int32_t n = 0; n < kGroundThumbnails; ++n) {
    std::unique_ptr<GFXBitmap> t(GFXBitmap::Create(8, 8, 8));
    if (!t) return Fail("out of memory for a thumbnail") == 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) t->Row(7 - y)[x] = ThumbnailClass(n, x, y);
    char name[16];
    std::snprintf(name, sizeof name, "THB%02d.BMP", n);
    const std::string path = (data / name).string();
    if (!GFXBitmap::SaveFile(t.get(), path.c_str(), 0)) return Fail("cannot write " + path) == 0;
  }
  return true;
}

DATAKIT_BUILD_STEP(456, "ground of the seasons", BuildSampleGround);

}  // namespace datakit
