// The kind of ground under a point: the texture of the cell's material, the texel there, the
// surface class read from the texture's thumbnail (0-4, 4 being water), the ground type of the
// texture's record in "GRNDINFO.DAT", its ground factor and whether wheels raise dust.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/gfx_bitmap.h"
#include "render3d/terrain/terrain_data.h"

class StreamIO;

// One "GRNDINFO.DAT" record: 28 bytes.
struct GroundInfoRecord {
  int32_t thumbnail = 0;  // 0-20, selects "THB%02d.BMP"
  int32_t groundType = 0;
  char textureName[20] = {};  // zero-terminated
};
template <class Io>
void Layout(Io& io, GroundInfoRecord& r) {
  io.Field(r.thumbnail);
  io.Field(r.groundType);
  io.Bytes(r.textureName, sizeof r.textureName);
}
constexpr int32_t kGroundInfoRecordSize = 28;
constexpr int32_t kGroundThumbnails = 21;
constexpr int32_t kWaterClass = 4;

// The records sorted by texture name (case folded) and the thumbnails they select.
class GroundInfoTable {
 public:
  // Reads "GRNDINFO.DAT" and "THB00.BMP".."THB20.BMP" through the locator. A record whose name
  // has no zero within its field is dropped; a missing thumbnail stays none. 0 when the table
  // cannot be read (the table is then empty).
  int Load();
  // The same from an open record file's stream and thumbnails given by the caller.
  int LoadFrom(StreamIO* stream);
  void SetThumbnail(int32_t number, GFXBitmap* bitmap);  // takes ownership; out of range frees it
  void Clear();

  const GroundInfoRecord* Find(const char* textureName) const;
  const GFXBitmap* Thumbnail(int32_t number) const;

  std::vector<GroundInfoRecord> records;

 private:
  std::unique_ptr<GFXBitmap> thumbnails_[kGroundThumbnails];
};

struct GroundInfo {
  std::string textureName;
  uint8_t texel = 0;  // the colour index of the texture at the point
  const GFXBitmap* bitmap = nullptr;
  int32_t surfaceClass = 0;
  int32_t groundType = 0;
  float factor = 1.0f;
  int32_t dust = 0;
};

// Ground factor by surface class; a class outside 0-4 keeps 1.0.
float GroundFactorOfClass(int32_t surfaceClass);
// 1 for the pairs (13, 4), (4, 2), (5, 4) and (11, 4).
int32_t DustOf(int32_t groundType, int32_t surfaceClass);

// Fills out for the point: the located cell when one is given, else the first cell with a
// material from the leaf toward the top. Defaults (class 0, type 0, factor 1, no dust) when no
// cell has a material or it is not a texture with a bitmap.
void GetGroundInfo(TerrainData* terrain, const GroundInfoTable& table, int32_t x, int32_t y, GroundInfo* out,
                   const LocatedCell* located = nullptr);
int32_t GetGroundTypeAt(TerrainData* terrain, const GroundInfoTable& table, int32_t x, int32_t y,
                        const LocatedCell* located = nullptr);
int32_t GetGroundInfoTypeAt(TerrainData* terrain, const GroundInfoTable& table, int32_t x, int32_t y,
                            const LocatedCell* located = nullptr);

// The first cell of the point's path, from the leaf toward the top, whose material is a texture
// in its block's list; the top-level cell when none is. False (out untouched) when the point
// has no path.
bool FindTexturedCell(TerrainData* terrain, int32_t x, int32_t y, LocatedCell* out);
