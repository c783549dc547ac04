// Paint schemes: one bitmap per paint slot of an aircraft type, stored as a 272-byte ".cfg"
// file. A name whose first byte is 255 is no bitmap but picks the art id whose low byte is the
// name's second byte. The multiplayer program finds a plane's scheme through "paint\paintcfg.ini".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kPaintSchemeMagic = 64187;
constexpr int32_t kPaintSchemeSize = 272;
constexpr int32_t kPaintNameSize = 16;
constexpr int32_t kPaintSchemeSlots = 15;

struct PaintScheme {
  uint32_t magic = kPaintSchemeMagic;
  uint32_t aircraftId = 0;
  // Up to 16 characters each; not always zero-terminated on disk.
  char bitmaps[kPaintSchemeSlots][kPaintNameSize] = {};
  char name[24] = {};

  // The slot's name as text (at most 16 characters); empty for a slot outside 0-14.
  std::string Bitmap(int32_t slot) const;
  // Reads the file (a host path, or a name the locator finds when it has no folder part): false
  // unless it holds 272 bytes with the magic. Then clears the bitmap names that cannot be
  // opened or that would leave the game's folders (art-id names, 255 first, are kept).
  bool Load(const std::string& path);
};

template <class Io>
void Layout(Io& io, PaintScheme& s) {
  io.Const(kPaintSchemeMagic, "magic");
  if constexpr (Io::kReading) s.magic = kPaintSchemeMagic;
  io.Field(s.aircraftId, "aircraft id");
  io.Bytes(s.bitmaps, sizeof s.bitmaps, "bitmaps");
  io.Bytes(s.name, sizeof s.name, "name");
}

// The 272 bytes of a scheme.
std::vector<uint8_t> StorePaintScheme(const PaintScheme& scheme);
// A scheme from bytes (magic and size checked), without opening its bitmaps; false refuses.
bool ParsePaintScheme(const uint8_t* bytes, size_t size, PaintScheme* out);

// One line of "paintcfg.ini": type, squadron, flag, scheme file, folder.
struct PaintConfigLine {
  int32_t type = 0, squadron = 0, flag = 0;
  std::string schemeFile;  // at most 8 characters, ".cfg" appended
  std::string folder;      // control characters removed
};
// The lines of the file's text, comments (';') and empty lines skipped.
std::vector<PaintConfigLine> ParsePaintConfig(const std::string& text);

// The scheme named for (type, squadron) by the first line whose flag is non-zero exactly when
// flag is, loaded from "paint\<folder>\" under the work folder, which becomes the extra search
// folder. Null (owned by the caller otherwise) when none matches, the names leave their folders
// or the scheme does not load.
PaintScheme* LoadPaintConfig(int32_t type, int32_t squadron, int32_t flag);
// The same under another work folder (ending with a folder separator).
PaintScheme* LoadPaintConfigIn(const std::string& workDir, int32_t type, int32_t squadron, int32_t flag);
