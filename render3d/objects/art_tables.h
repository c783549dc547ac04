// The aircraft art tables and what they do to a plane's texture names. An art id is
// class << 24 | type << 16 | slot << 8 | squadron and names the texture "%08x.<ext>". Three
// record files steer it: "EXCEPT.DAT" (art-id substitutions), "FileList.DAT" (the art ids that
// have a texture of their own) and "plncolor.DAT" (palette colours per type and squadron). They
// load once for the run, with the four propeller textures.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class StreamIO;
struct PaintScheme;
struct TextureEntry;

struct ArtExceptRecord {
  uint32_t fromId = 0;
  uint32_t toId = 0;
};
template <class Io>
void Layout(Io& io, ArtExceptRecord& r) {
  io.Field(r.fromId, "from id");
  io.Field(r.toId, "to id");
}

struct ArtFileRecord {
  uint32_t artId = 0;
};
template <class Io>
void Layout(Io& io, ArtFileRecord& r) {
  io.Field(r.artId, "art id");
}

// 255 in type or squadron matches any. colours[0] is also the far dot's colour.
struct PlaneColorRecord {
  uint8_t type = 0;
  uint8_t squadron = 0;
  uint8_t colours[14] = {};
};
template <class Io>
void Layout(Io& io, PlaneColorRecord& r) {
  io.Field(r.type, "aircraft type");
  io.Field(r.squadron, "squadron");
  io.Bytes(r.colours, sizeof r.colours, "colours");
}

constexpr int32_t kArtExceptRecordSize = 8;
constexpr int32_t kArtFileRecordSize = 4;
constexpr int32_t kPlaneColorRecordSize = 16;
constexpr uint8_t kAnyTypeOrSquadron = 255;

// The propeller textures, in the order the damage states use them.
enum PropTexture : int32_t { kPropIntact = 0, kPropDamaged = 1, kPropBlank = 2, kPropGone = 3, kPropTextureCount = 4 };
extern const char* const kPropTextureNames[kPropTextureCount];

struct PlaneArtTables {
  bool exceptLoaded = false, fileListLoaded = false, coloursLoaded = false;
  std::vector<ArtExceptRecord> exceptions;  // sorted by from-id
  std::vector<uint32_t> fileList;           // sorted
  std::vector<PlaneColorRecord> colours;    // sorted by type, then squadron
  TextureEntry* propTextures[kPropTextureCount] = {};
};

// Reads the tables once for the run (later calls do nothing): a missing "EXCEPT.DAT" skips the
// other two, a missing "FileList.DAT" skips "plncolor.DAT"; after "plncolor.DAT" the propeller
// textures are acquired. A table whose record length is not its own loads empty.
void LoadPlaneArtTables();
// The three tables from streams (any may be null, as a missing file), without the textures; the
// fuzz target and tests read through it.
void LoadPlaneArtTablesFrom(StreamIO* exceptions, StreamIO* fileList, StreamIO* colours);
const PlaneArtTables& GetPlaneArtTables();
// Frees the tables and the propeller textures.
void FreePlaneArtTables();

// The colour record for (type, squadron), else (type, any), else (any, any); null without one.
const PlaneColorRecord* FindPlaneColours(uint8_t type, uint8_t squadron);
bool ArtFileListHolds(uint32_t artId);

// FileList's nation fallback (CC TT slot+16 nation, then CC TT slot+16 04, else 03 ff slot ff)
// when the list is loaded and lacks the id, then EXCEPT's substitution.
uint32_t RemapArtId(uint32_t artId);
// "%08x.<extension>" of the remapped id.
std::string FormatPlaneFileName(uint32_t artId, const std::string& extension);

// The paint slot (0-14) of a texture name's base (before its first '.'), or -1.
int32_t PaintSlotOf(const std::string& base);
constexpr int32_t kPaintSlots = 15;

// The file a plane's texture is drawn from: names that are not paint slots stay; a paint slot
// takes the object's art id with the slot (or the scheme's bitmap, or the scheme's variant),
// through FormatPlaneFileName. variant -1 when there is none.
std::string RemapPaintTexture(uint32_t objectId, const PaintScheme* scheme, const std::string& name, int32_t variant);
