/*
 * Keeps one file-level set of aircraft art tables and uses it to turn a plane's texture names into
 * the files to draw from. Loading fills the set and sorts each table, since the lookups are binary
 * searches. RemapPaintTexture finds the paint slot of a name, builds an art id from the object's
 * id, and takes either the scheme's own bitmap or a name from FormatPlaneFileName, which passes
 * the id through RemapArtId and so through the tables. With nothing loaded, RemapArtId returns ids
 * unchanged, so the tables must be loaded before names are asked for.
 */
#include "render3d/objects/art_tables.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <tuple>

#include "gfx/texture_bitmap.h"
#include "gfx/texture_page.h"
#include "platform/path_resolver.h"
#include "platform/trace.h"
#include "render3d/objects/paint_scheme.h"
#include "render3d/objects/plane_seams.h"
#include "services/record_file.h"
#include "services/resource_stream.h"
#include "services/state_reset.h"

const char* const kPropTextureNames[kPropTextureCount] = {"prop0000.bmp", "propexdg.bmp", "propblnk.bmp",
                                                          "propGone.bmp"};

namespace {

PlaneArtTables gTables;
bool gLoadedOnce = false;

// The textures are released before the set is overwritten, as the assignment would lose their
// pointers. Clearing gLoadedOnce lets the next LoadPlaneArtTables read the files again.
void DropTables() {
  for (TextureEntry*& t : gTables.propTextures) {
    if (t) ReleaseTexture(t);
    t = nullptr;
  }
  gTables = PlaneArtTables{};
  gLoadedOnce = false;
}

// Tests start without tables; the texture pages are reset on their own.
const bool kRegistered = RegisterStateReset([] {
  // Nulling the pointers first makes DropTables skip ReleaseTexture for entries that the texture
  // pages' own reset deals with.
  for (TextureEntry*& t : gTables.propTextures) t = nullptr;
  DropTables();
});

// The sort and the search in FindPlaneColours must share this order, or lower_bound would miss
// records.
bool ColourLess(const PlaneColorRecord& a, const PlaneColorRecord& b) {
  return std::tie(a.type, a.squadron) < std::tie(b.type, b.squadron);
}

// Whole records of the table's own length (a short file keeps those before its end). A file
// that cannot be opened, or states another record length or a negative count, is no table.
template <typename Record>
bool ReadTable(StreamIO* stream, const char* name, int32_t size, std::vector<Record>* out) {
  out->clear();
  RecordFile file;
  const int opened = stream ? file.Open(stream) : file.Open(name);
  if (!opened) return false;
  const bool fits = file.length == size && file.count >= 0;
  if (fits) *out = ReadRecordTable<Record>(file, size);
  if (!fits && platform::TraceEnabled("paint"))
    platform::Trace("paint %s: record length %d, count %d: not read", name, file.length, file.count);
  file.Close();
  return fits;
}

// A null stream means "open by name" when fromFiles is set and "no such table" otherwise. Each
// early return leaves the later tables empty and their loaded flags false.
void LoadFrom(StreamIO* exceptions, StreamIO* fileList, StreamIO* colours, bool fromFiles) {
  std::vector<ArtExceptRecord> e;
  if ((!fromFiles && !exceptions) || !ReadTable(exceptions, "EXCEPT.DAT", kArtExceptRecordSize, &e)) return;
  std::sort(e.begin(), e.end(), [](const ArtExceptRecord& a, const ArtExceptRecord& b) { return a.fromId < b.fromId; });
  gTables.exceptions = std::move(e);
  gTables.exceptLoaded = true;

  std::vector<ArtFileRecord> f;
  if ((!fromFiles && !fileList) || !ReadTable(fileList, "FileList.DAT", kArtFileRecordSize, &f)) return;
  // This appends, so it relies on the list being empty on entry; gLoadedOnce or DropTables sees to
  // that in the two callers.
  for (const ArtFileRecord& r : f) gTables.fileList.push_back(r.artId);
  std::sort(gTables.fileList.begin(), gTables.fileList.end());
  gTables.fileListLoaded = true;

  std::vector<PlaneColorRecord> c;
  if ((!fromFiles && !colours) || !ReadTable(colours, "plncolor.DAT", kPlaneColorRecordSize, &c)) return;
  // The stable sort keeps records with the same type and squadron in file order, so the search
  // finds the one that came first in the file.
  std::stable_sort(c.begin(), c.end(), ColourLess);
  gTables.colours = std::move(c);
  gTables.coloursLoaded = true;
}

}  // namespace

void LoadPlaneArtTables() {
  if (gLoadedOnce) return;
  // Set before reading, so a failed load is not tried again until the tables are dropped.
  gLoadedOnce = true;
  LoadFrom(nullptr, nullptr, nullptr, true);
  if (!gTables.coloursLoaded) return;
  // The bitmap hooks are in place just for these acquisitions and are left null afterwards.
  SetTextureSourceHooks(LoadTextureBitmap, FreeTextureBitmap);
  for (int32_t i = 0; i < kPropTextureCount; ++i) gTables.propTextures[i] = AcquireTexture(kPropTextureNames[i], nullptr);
  SetTextureSourceHooks(nullptr, nullptr);
}

void LoadPlaneArtTablesFrom(StreamIO* exceptions, StreamIO* fileList, StreamIO* colours) {
  DropTables();
  // Marks the set as loaded, so a later LoadPlaneArtTables does not read the files over these
  // tables.
  gLoadedOnce = true;
  LoadFrom(exceptions, fileList, colours, false);
}

const PlaneArtTables& GetPlaneArtTables() { return gTables; }

void FreePlaneArtTables() { DropTables(); }

const PlaneColorRecord* FindPlaneColours(uint8_t type, uint8_t squadron) {
  const std::vector<PlaneColorRecord>& t = gTables.colours;
  // The most exact key goes first: type 7, squadron 2 tries (7, 2), (7, 255), then (255, 255). The
  // result points into gTables and is good only until the tables are dropped.
  for (auto [ty, sq] : {std::pair{type, squadron}, std::pair{type, kAnyTypeOrSquadron},
                        std::pair{kAnyTypeOrSquadron, kAnyTypeOrSquadron}}) {
    PlaneColorRecord key;
    key.type = ty;
    key.squadron = sq;
    auto it = std::lower_bound(t.begin(), t.end(), key, ColourLess);
    // lower_bound gives the first record not below the key, which may be a different one, so both
    // fields are compared again.
    if (it != t.end() && it->type == ty && it->squadron == sq) return &*it;
  }
  return nullptr;
}

bool ArtFileListHolds(uint32_t artId) {
  return std::binary_search(gTables.fileList.begin(), gTables.fileList.end(), artId);
}

uint32_t RemapArtId(uint32_t id) {
  // Without the loaded check, an absent list would look like one that lacks every id, and each id
  // would be replaced. For a missing 0x03070203, slot 2 becomes 0x12: the tries are 0x030712 with
  // the nation byte, then 0x03071204, and last 0x03FF02FF.
  if (gTables.fileListLoaded && !ArtFileListHolds(id)) {
    const uint32_t classType = id & 0xFFFF0000u;
    const uint32_t slot = (id >> 8) & 0xFF;
    const uint32_t shifted = classType | ((slot + 16) & 0xFF) << 8;
    const uint32_t nation = PlaneNationOf(id & 0xFF);
    if (ArtFileListHolds(shifted | nation))
      id = shifted | nation;
    else if (ArtFileListHolds(shifted | 4))
      id = shifted | 4;
    else
      id = 0x03FF0000u | slot << 8 | 0xFF;
  }
  const std::vector<ArtExceptRecord>& e = gTables.exceptions;
  auto it = std::lower_bound(e.begin(), e.end(), id, [](const ArtExceptRecord& r, uint32_t v) { return r.fromId < v; });
  // The substitution also applies to an id the fallback has just produced. It is made once; toId
  // is not looked up again.
  if (it != e.end() && it->fromId == id) id = it->toId;
  return id;
}

std::string FormatPlaneFileName(uint32_t artId, const std::string& extension) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x.", RemapArtId(artId));
  return text + extension;
}

int32_t PaintSlotOf(const std::string& base) {
  static const struct {
    const char* name;
    int32_t slot;
  } kSlots[] = {{"fus", 0},  {"uwt", 1},   {"uwb", 2},   {"mwt", 3},   {"mwb", 4},    {"lwt", 5},
                {"lwb", 6},  {"rud", 7},   {"wel", 8},   {"elt", 9},   {"elb", 10},   {"elb1", 10},
                {"elb2", 11}, {"elt1", 9}, {"elt2", 12}, {"uwb-1", 13}, {"uwb-2", 14}};
  for (const auto& s : kSlots) {
    const std::string n = s.name;
    // The sizes are compared first because std::equal reads as many characters from base as n has.
    if (n.size() == base.size() &&
        std::equal(n.begin(), n.end(), base.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return s.slot;
  }
  return -1;
}

namespace {
bool CanOpen(const std::string& name) {
  // A refused name counts as one that cannot be opened, so the caller falls back to the art-id
  // name.
  if (!platform::IsContainedName(name)) return false;
  ResourceStream s;
  return s.Open(name.c_str()) != 0;
}
}  // namespace

std::string RemapPaintTexture(uint32_t objectId, const PaintScheme* scheme, const std::string& name, int32_t variant) {
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  const int32_t n = PaintSlotOf(base);
  if (n < 0) return name;
  const uint32_t slot = static_cast<uint32_t>(n) << 8;
  uint32_t artId = 0;
  std::string out;
  // Slot 14 always comes this way, with 255 when there is no variant; slot 13 does so only with
  // one. The variant replaces the squadron byte: object 0x03070002, slot 13, variant 5 gives
  // 0x03070D05.
  if ((variant != -1 && n == 13) || n == 14) {
    artId = (objectId & 0xFFFF0000u) | slot | static_cast<uint32_t>(variant == -1 ? 255 : variant & 0xFF);
  } else {
    // Only the slot byte changes and the squadron stays: 0x03070002 with "rud" (7) gives
    // 0x03070702.
    artId = (objectId & 0xFFFF00FFu) | slot;
    const std::string chosen = scheme ? scheme->Bitmap(n) : std::string();
    if (!chosen.empty()) {
      // A first byte of 255 marks the string as a new squadron byte, held in its second character,
      // not as a file name. The cast matters where char is signed, as the byte would otherwise
      // compare as -1.
      if (static_cast<uint8_t>(chosen[0]) == 255)
        artId = (artId & 0xFFFFFF00u) | (chosen.size() > 1 ? static_cast<uint8_t>(chosen[1]) : 0u);
      else if (CanOpen(chosen))
        out = chosen;
    }
  }
  // Still empty when the scheme named no bitmap, gave a squadron byte or named a file that does
  // not open. A bitmap that does open skips the art tables altogether.
  if (out.empty()) out = FormatPlaneFileName(artId, extension);
  if (platform::TraceEnabled("paint")) platform::Trace("paint %08x %s -> %s", objectId, name.c_str(), out.c_str());
  return out;
}
