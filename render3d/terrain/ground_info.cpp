/*
 * Tells what ground lies under a terrain point. The point leads to a cell, the cell to its texture
 * material, and the material's name to a record in a sorted table; that record supplies the ground
 * type and the number of a thumbnail bitmap. One pixel of the thumbnail, taken at the point's
 * place in the cell, is the surface class, from which the factor and the dust flag follow. The
 * table has to be loaded before lookups can find records.
 */
#include "render3d/terrain/ground_info.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "render3d/shapes/material.h"
#include "gfx/texture_page.h"
#include "services/resource_stream.h"
#include "services/record_file.h"

namespace {

// A name filling its array without a zero would send strcasecmp past the end, so LoadFrom drops
// such records.
bool NameTerminated(const GroundInfoRecord& r) { return std::memchr(r.textureName, 0, sizeof r.textureName) != nullptr; }

const QVMaterial* MaterialOf(const LocatedCell& c) {
  if (!c.materials || c.cell.material == kNoMaterial) return nullptr;
  return c.materials->Face(c.cell.material);
}

bool IsTexture(const QVMaterial* m) { return m && m->type == QVMaterial::kTexture; }

// The pixel of a bitmap at the point's relative place in a cell of 2^shift units, turned by the
// material's orientation bits, rows counted from the bottom.
uint8_t PixelAt(const GFXBitmap& bm, int64_t dx, int64_t dy, int32_t shift, uint32_t flags) {
  // With a bitmap 64 pixels wide and a cell of 16 units (shift 4), dx = 3 gives 3 x 64 >> 4 =
  // column 12. The 64-bit products leave room for large cells.
  int64_t u = (dx * bm.width) >> shift, v = (dy * bm.height) >> shift;
  // The quarter turn comes before the mirrors, which act on the turned coordinates; another order
  // would pick other pixels.
  if (flags & 0x20) {
    const int64_t t = u;
    u = bm.width - v - 1;
    v = t;
  }
  if (flags & 8) u = bm.width - u - 1;
  if (flags & 0x10) v = bm.height - v - 1;
  u = std::clamp<int64_t>(u, 0, 255);
  v = std::clamp<int64_t>(v, 0, 255);
  // The clamp is to the texel range of the old pages; the bitmap may be smaller still.
  u = std::min<int64_t>(u, bm.width - 1);
  v = std::min<int64_t>(v, bm.height - 1);
  if (bm.bitsPerPixel != 8 || !bm.pixels) return 0;
  return bm.Row(static_cast<int32_t>(bm.height - 1 - v))[u];
}

}  // namespace

int GroundInfoTable::LoadFrom(StreamIO* stream) {
  records.clear();
  RecordFile file;
  if (!stream || !file.Open(stream)) return 0;
  for (const GroundInfoRecord& r : ReadRecordTable<GroundInfoRecord>(file, kGroundInfoRecordSize))
    if (NameTerminated(r)) records.push_back(r);
  // Find does a binary search with this same case-blind comparison, so the order must hold. Equal
  // names keep their file order, and Find returns the first.
  std::stable_sort(records.begin(), records.end(), [](const GroundInfoRecord& a, const GroundInfoRecord& b) {
    return strcasecmp(a.textureName, b.textureName) < 0;
  });
  return records.empty() ? 0 : 1;
}

int GroundInfoTable::Load() {
  Clear();
  RecordFile file;
  int ok = 0;
  if (file.Open("GRNDINFO.DAT")) ok = LoadFrom(file.Stream());
  // The thumbnails load whether or not the table did, and the result speaks only for the table. A
  // bitmap that does not open leaves its slot empty.
  for (int32_t i = 0; i < kGroundThumbnails; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "THB%02d.BMP", i);
    ResourceStream bmp;
    SetThumbnail(i, bmp.Open(name) ? GFXBitmap::Load(bmp, 0) : nullptr);
  }
  return ok;
}

void GroundInfoTable::SetThumbnail(int32_t number, GFXBitmap* bitmap) {
  if (number < 0 || number >= kGroundThumbnails) {
    delete bitmap;
    return;
  }
  thumbnails_[number].reset(bitmap);
}

void GroundInfoTable::Clear() {
  records.clear();
  for (auto& t : thumbnails_) t.reset();
}

const GroundInfoRecord* GroundInfoTable::Find(const char* textureName) const {
  auto it = std::lower_bound(records.begin(), records.end(), textureName,
                             [](const GroundInfoRecord& r, const char* n) { return strcasecmp(r.textureName, n) < 0; });
  return it != records.end() && strcasecmp(it->textureName, textureName) == 0 ? &*it : nullptr;
}

const GFXBitmap* GroundInfoTable::Thumbnail(int32_t number) const {
  return number >= 0 && number < kGroundThumbnails ? thumbnails_[number].get() : nullptr;
}

float GroundFactorOfClass(int32_t c) {
  static constexpr float kFactors[5] = {0.5f, 1.0f, 10.0f, 5.0f, 10.0f};
  return c >= 0 && c <= 4 ? kFactors[c] : 1.0f;
}

int32_t DustOf(int32_t type, int32_t c) {
  return (c == 4 && (type == 13 || type == 5 || type == 11)) || (type == 4 && c == 2) ? 1 : 0;
}

bool FindTexturedCell(TerrainData* terrain, int32_t x, int32_t y, LocatedCell* out) {
  if (!terrain) return false;
  const std::vector<LocatedCell> path = CollectCellPath(*terrain, x, y);
  if (path.empty()) return false;
  // Each step overwrites out, so when no cell is textured it ends up with the first cell of the
  // path and the call still returns true; a caller that needs a texture must check for it.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    *out = *it;
    if (IsTexture(MaterialOf(*it))) return true;
  }
  return true;
}

void GetGroundInfo(TerrainData* terrain, const GroundInfoTable& table, int32_t x, int32_t y, GroundInfo* out,
                   const LocatedCell* located) {
  *out = GroundInfo{};
  if (!terrain) return;
  LocatedCell cell;
  if (located) {
    cell = *located;
  } else {
    const std::vector<LocatedCell> path = CollectCellPath(*terrain, x, y);
    // This stops at the last cell that has a material, textured or not, and an untextured one ends
    // the lookup below. FindTexturedCell would go on to earlier cells.
    auto it = std::find_if(path.rbegin(), path.rend(), [](const LocatedCell& c) { return MaterialOf(c) != nullptr; });
    if (it == path.rend()) return;
    cell = *it;
  }
  const QVMaterial* m = MaterialOf(cell);
  if (!IsTexture(m) || !m->texture || !m->texture->view) return;
  const GFXBitmap& bm = *m->texture->view;
  const int32_t shift = terrain->baseShift + cell.level;
  if (shift < 0 || shift > 30) return;
  // With baseShift 10 and level 2 a cell is 4096 units wide, so cell 3 starts at 12288 and x =
  // 12800 gives dx = 512.
  const int64_t dx = int64_t{x} - (int64_t{cell.x} << shift), dy = int64_t{y} - (int64_t{cell.y} << shift);
  out->bitmap = &bm;
  out->textureName = m->textureName;
  out->texel = PixelAt(bm, dx, dy, shift, m->flags);
  const GroundInfoRecord* r = table.Find(m->textureName.c_str());
  // Without a record the bitmap, name and texel stay filled in and the other results keep their
  // defaults.
  if (!r) return;
  out->groundType = r->groundType;
  // The thumbnail is sampled at the same place and with the same orientation flags as the texture,
  // so the two pixels correspond.
  if (const GFXBitmap* thumb = table.Thumbnail(r->thumbnail)) out->surfaceClass = PixelAt(*thumb, dx, dy, shift, m->flags);
  out->factor = GroundFactorOfClass(out->surfaceClass);
  out->dust = DustOf(out->groundType, out->surfaceClass);
}

// Returns the class read from the thumbnail, not the record's ground type, which comes from
// GetGroundInfoTypeAt.
int32_t GetGroundTypeAt(TerrainData* terrain, const GroundInfoTable& table, int32_t x, int32_t y,
                        const LocatedCell* located) {
  GroundInfo info;
  GetGroundInfo(terrain, table, x, y, &info, located);
  return info.surfaceClass;
}

int32_t GetGroundInfoTypeAt(TerrainData* terrain, const GroundInfoTable& table, int32_t x, int32_t y,
                            const LocatedCell* located) {
  GroundInfo info;
  GetGroundInfo(terrain, table, x, y, &info, located);
  return info.groundType;
}
