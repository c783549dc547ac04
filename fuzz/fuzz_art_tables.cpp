// The aircraft art tables and the cockpit table from arbitrary bytes: the input holds EXCEPT.DAT,
// FileList.DAT, plncolor.DAT and CPDATA.DAT one after another (each preceded by its 16-bit
// length). What loads is sorted, every id remaps without a read outside the tables, and a table
// of another record length loads as none.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render3d/objects/art_tables.h"
#include "render3d/objects/cockpit_object.h"
#include "services/stream_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<std::vector<uint8_t>> pieces(4);
  size_t at = 0;
  for (size_t i = 0; i < 4; ++i) {
    if (i < 3) {
      if (at + 2 > size) break;
      const size_t n = std::min<size_t>(size_t{data[at]} | size_t{data[at + 1]} << 8, size - at - 2);
      at += 2;
      pieces[i].assign(data + at, data + at + n);  // exactly the piece, so an over-read is caught
      at += n;
    } else {
      pieces[i].assign(data + at, data + size);
    }
  }
  std::vector<MemRWStream> streams(4);
  StreamIO* given[4] = {};
  for (size_t i = 0; i < 4; ++i)
    if (!pieces[i].empty()) {
      streams[i].Attach(static_cast<int32_t>(pieces[i].size()), pieces[i].data());
      given[i] = &streams[i];
    }
  LoadPlaneArtTablesFrom(given[0], given[1], given[2]);
  const PlaneArtTables& t = GetPlaneArtTables();
  if (!std::is_sorted(t.fileList.begin(), t.fileList.end())) __builtin_trap();
  if (!std::is_sorted(t.exceptions.begin(), t.exceptions.end(),
                      [](const ArtExceptRecord& a, const ArtExceptRecord& b) { return a.fromId < b.fromId; }))
    __builtin_trap();
  if (t.fileListLoaded && !t.exceptLoaded) __builtin_trap();
  if (t.coloursLoaded && !t.fileListLoaded) __builtin_trap();
  if (pieces[1].size() < 100 + t.fileList.size() * 4 && !t.fileList.empty()) __builtin_trap();
  for (uint32_t id : {0x030c0021u, 0x03ff00ffu, 0xffffffffu, 0u}) {
    (void)RemapArtId(id);
    if (RemapPaintTexture(id, nullptr, "uwb-2.bmp", 7).empty()) __builtin_trap();
  }
  for (const uint32_t id : t.fileList) (void)RemapArtId(id);
  for (uint8_t type : {0, 12, 255})
    if (const PlaneColorRecord* c = FindPlaneColours(type, 0x21))
      if (c->type != type && c->type != 255) __builtin_trap();
  const int32_t cockpit = FindCockpitId(given[3], 36, 0x60);
  if (cockpit < 0 || cockpit > 255) __builtin_trap();
  FreePlaneArtTables();
  return 0;
}
