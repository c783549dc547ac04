/*
 * Turns paint scheme records into bytes and back, and finds the scheme that a line of
 * "paintcfg.ini" gives to a plane. LoadPaintConfigIn reads that text, has ParsePaintConfig split
 * it, takes the first matching line and loads its scheme file. PaintScheme::Load parses the record
 * first and then empties the slots whose bitmap does not open. The extra search folder is shared
 * state: it is set before the load and still set afterwards, so a caller that needs the old one
 * saves and restores it.
 */
#include "render3d/objects/paint_scheme.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/path_resolver.h"
#include "platform/trace.h"
#include "services/file_stream.h"
#include "services/record_layout.h"
#include "services/resource_locator.h"
#include "services/resource_stream.h"

std::string PaintScheme::Bitmap(int32_t slot) const {
  if (slot < 0 || slot >= kPaintSchemeSlots) return {};
  const char* n = bitmaps[slot];
  // A name that fills all 16 bytes has no zero byte, so the length is bounded by the slot size.
  return std::string(n, strnlen(n, kPaintNameSize));
}

std::vector<uint8_t> StorePaintScheme(const PaintScheme& scheme) {
  std::vector<uint8_t> out;
  AppendRecord(out, scheme);
  return out;
}

bool ParsePaintScheme(const uint8_t* bytes, size_t size, PaintScheme* out) {
  if (size < static_cast<size_t>(kPaintSchemeSize)) return false;
  // Parsed into a local first, so a refused record leaves the caller's scheme as it was.
  PaintScheme s;
  if (!ReadRecord(bytes, static_cast<size_t>(kPaintSchemeSize), s)) return false;
  *out = s;
  return true;
}

bool PaintScheme::Load(const std::string& path) {
  FileRStream file;
  if (!file.Open(path)) return false;
  uint8_t bytes[kPaintSchemeSize];
  if (!file.Read(kPaintSchemeSize, bytes) || !ParsePaintScheme(bytes, sizeof bytes, this)) return false;
  for (int32_t slot = 0; slot < kPaintSchemeSlots; ++slot) {
    const std::string name = Bitmap(slot);
    // An empty slot has nothing to check, and a first byte of 255 marks an art id, which would
    // never open as a file.
    if (name.empty() || static_cast<uint8_t>(name[0]) == 255) continue;
    ResourceStream bitmap;
    // The name is checked before the open, so a name that leaves the game's folders is never
    // looked up.
    if (platform::IsContainedName(name) && bitmap.Open(name.c_str())) continue;
    std::memset(bitmaps[slot], 0, kPaintNameSize);
  }
  return true;
}

namespace {

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

// Text without leading digits gives 0; values beyond 32 bits stop at the limits.
int32_t Integer(const std::string& s) {
  const long v = std::strtol(Trim(s).c_str(), nullptr, 10);
  return static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

std::vector<PaintConfigLine> ParsePaintConfig(const std::string& text) {
  std::vector<PaintConfigLine> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '\r') continue;
    std::vector<std::string> fields;
    size_t from = 0;
    // Only the first four commas split the line, so the folder may itself contain commas.
    for (int i = 0; i < 4; ++i) {
      const size_t comma = line.find(',', from);
      if (comma == std::string::npos) break;
      fields.push_back(line.substr(from, comma - from));
      from = comma + 1;
    }
    if (fields.size() < 4) continue;
    fields.push_back(line.substr(from));
    PaintConfigLine l;
    l.type = Integer(fields[0]);
    l.squadron = Integer(fields[1]);
    l.flag = Integer(fields[2]);
    // A text of the file: it ends at a zero byte, as the name does at '.' and at a blank.
    std::string scheme = Trim(fields[3]);
    // The explicit length 3 keeps the zero byte in the search set. "camo.old" becomes "camo" and
    // then "camo.cfg"; an empty name becomes ".cfg", which the loader refuses by its length of 4.
    scheme = scheme.substr(0, std::min(scheme.find_first_of(std::string(". \0", 3)), scheme.size()));
    l.schemeFile = scheme.substr(0, 8) + ".cfg";
    for (char c : fields[4].substr(0, 260))
      if (static_cast<unsigned char>(c) >= 32 && c != 127) l.folder += c;
    l.folder = Trim(l.folder);
    lines.push_back(l);
  }
  return lines;
}

PaintScheme* LoadPaintConfig(int32_t type, int32_t squadron, int32_t flag) {
  return LoadPaintConfigIn(GetWorkDir(), type, squadron, flag);
}

PaintScheme* LoadPaintConfigIn(const std::string& workDir, int32_t type, int32_t squadron, int32_t flag) {
  const std::string paintDir = workDir + "paint\\";
  FileRStream file;
  if (!file.Open(paintDir + "paintcfg.ini")) return nullptr;
  const int32_t size = file.GetSize();
  // An empty file or one above 1 MiB is refused before memory is taken for it.
  if (size <= 0 || size > (1 << 20)) return nullptr;
  std::string text(static_cast<size_t>(size), '\0');
  if (!file.Read(size, text.data())) return nullptr;
  for (const PaintConfigLine& l : ParsePaintConfig(text)) {
    if (l.type != type || l.squadron != squadron || (l.flag != 0) != (flag != 0)) continue;
    // The folder and the scheme stay inside the paint folder.
    std::string folder = l.folder;
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    if ((!folder.empty() && !platform::IsContainedName(folder)) || !platform::IsContainedName(l.schemeFile) ||
        l.schemeFile.size() <= 4) {
      if (platform::TraceEnabled("paint"))
        platform::Trace("paint paintcfg.ini: \"%s\" in \"%s\" refused: outside the paint folder", l.schemeFile.c_str(),
                        l.folder.c_str());
      // The first matching line decides: a refusal does not fall through to later lines.
      return nullptr;
    }
    // Must come before Load, which opens the scheme's bitmaps to decide which names to keep.
    SetExtraSearchDir((paintDir + folder).c_str());
    auto scheme = std::make_unique<PaintScheme>();
    if (!scheme->Load(paintDir + folder + l.schemeFile)) return nullptr;
    return scheme.release();
  }
  return nullptr;
}
