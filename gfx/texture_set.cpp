/*
 * Saves the current texture pages to a file and brings them back, either as a set that carries the
 * page pixels or as a list that holds just names and rectangles. Saving runs from
 * CaptureTextureFile through BuildTextureFile to one whole-file write. Loading reads the bytes,
 * checks them in ParseTextureFile, fills fresh pages, closes them and puts them at the head of the
 * shared page list. VisitFile describes the layout for both directions. Loaded textures start with
 * no references, and names already registered keep their present texture.
 */
#include "gfx/texture_set.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "services/record_layout.h"
#include "services/resource_locator.h"
#include "services/stream_io.h"
#include "gfx/chunk_file.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/texture_page.h"
#include "platform/case_fold.h"

namespace {

constexpr uint32_t kPageBytes = kTexturePageSize * kTexturePageSize;
// The 16 name bytes and five 4-byte fields that Layout visits. It has to change along with Layout,
// as SizeFieldOf builds on it.
constexpr uint32_t kRecordBytes = 36;
// No file is larger than a full set of pages with this many records (keeps a damaged size from
// asking for an absurd buffer).
constexpr uint32_t kMaxSetRecords = 100000;

// The stored forms, field by field; floats kept as their bit patterns.
struct RawRecord {
  uint8_t name[16] = {};
  uint32_t left = 0, top = 0, widthLess1 = 0, heightLess1 = 0;
  uint32_t page = 0;
};

struct RawFile {
  uint8_t tag[4] = {};
  uint32_t size = 0;
  uint32_t pageSize = kTexturePageSize;
  uint32_t pageCount = 0;
  std::vector<uint8_t> pixels;
  uint32_t recordCount = 0;
  std::vector<RawRecord> records;
};

// Reader and writer both go through this one description, so the order of the calls is the order
// in the file.
template <class Io>
void Layout(Io& io, RawRecord& r) {
  io.Bytes(r.name, sizeof r.name, "texture name");
  io.Field(r.left, "left");
  io.Field(r.top, "top");
  io.Field(r.widthLess1, "width");
  io.Field(r.heightLess1, "height");
  io.Field(r.page, "page");
}

// Both files in one description: the set has the page pixels between its page and record counts.
template <class Io>
void VisitFile(Io& io, TextureFileKind kind, RawFile& f) {
  io.Bytes(f.tag, 4, "tag");
  io.Field(f.size, "size");
  io.Field(f.pageSize, "page size");
  io.Field(f.pageCount, "page count");
  if (kind == TextureFileKind::Set) {
    // A reader must size the pixel buffer before filling it; a writer arrives with the buffer
    // already full.
    if constexpr (Io::kReading) {
      if (!io.Limit(f.pageCount, kMaxTextureFilePages, "page count")) return;
      // Dividing the remaining bytes avoids a product that could overflow, and the check comes
      // before the memory is asked for.
      if (io.remaining() / kPageBytes < f.pageCount) {
        io.Refuse("pages", std::to_string(f.pageCount) + " pages run past the end");
        return;
      }
      f.pixels.resize(static_cast<size_t>(f.pageCount) * kPageBytes);
    }
    io.Bytes(f.pixels.data(), f.pixels.size(), "pages");
  }
  io.Field(f.recordCount, "record count");
  Elements(io, f.records, f.recordCount, "records");
}

const char* TagOf(TextureFileKind kind) { return kind == TextureFileKind::Set ? "QVXS" : "QVXL"; }

// Counts the bytes after the tag and the size field themselves; the 12 are the page size, page
// count and record count. One page with two records gives 72 + 65536 + 12 = 65620 for a set and 84
// for a list.
uint32_t SizeFieldOf(TextureFileKind kind, uint32_t pages, uint32_t records) {
  return records * kRecordBytes + (kind == TextureFileKind::Set ? pages * kPageBytes : 0) + 12;
}

// A stored coordinate in pixels: finite and within the page once truncated.
bool Coordinate(uint32_t bits, int32_t* out) {
  const float f = std::bit_cast<float>(bits);
  if (!std::isfinite(f) || f < 0.0f || f >= static_cast<float>(kTexturePageSize)) return false;
  *out = static_cast<int32_t>(f);
  return true;
}

// Whole numbers of this size are exact in a float, so Coordinate gives back the same value.
uint32_t StoredCoordinate(int32_t v) { return std::bit_cast<uint32_t>(static_cast<float>(v)); }

// Save turns "town" into "town.txs" or "town.txl" and leaves a name with a dot alone. The load
// functions pass their name on unchanged.
std::string WithExtension(const char* name, const char* extension) {
  std::string n(name);
  if (n.find('.') == std::string::npos) n += extension;
  return n;
}

// The file's bytes through the search folder; false when missing, short or out of bounds.
bool ReadSearchedFile(const char* name, TextureFileKind kind, std::vector<uint8_t>* bytes) {
  SearchedFile file = OpenSearchedFile(name);
  StreamIO* stream = file.stream();
  if (!stream) return false;
  uint8_t header[8];
  bool ok = stream->Read(8, header) != 0;
  uint32_t size = 0;
  if (ok) RecordReader(header + 4, 4).Field(size);
  // A chunk of another kind is not read at all.
  ok = ok && std::memcmp(header, TagOf(kind), 4) == 0;
  // The size comes from the file, so it is bounded before it decides the length of the buffer and
  // of the read.
  ok = ok && size <= kMaxTextureFilePages * kPageBytes + 12 + kMaxSetRecords * kRecordBytes;
  if (ok) {
    // The header is kept in front, because ParseTextureFile expects the file from its first byte.
    bytes->assign(header, header + 8);
    bytes->resize(8 + size);
    // A size of 0 passes here but is refused in parsing, where the size must be at least 12.
    ok = size == 0 || stream->Read(static_cast<int32_t>(size), bytes->data() + 8);
  }
  return ok;
}

// The pages of a file, first first, linked through next; null (nothing kept) when one cannot be made.
std::vector<TexturePage*> MakePages(int32_t count) {
  std::vector<TexturePage*> pages;
  for (int32_t i = 0; i < count; ++i) {
    TexturePage* p = TexturePage::Create();
    if (!p) {
      for (TexturePage* q : pages) delete q;
      return {};
    }
    if (!pages.empty()) pages.back()->next = p;
    pages.push_back(p);
  }
  return pages;
}

// Comes after the records are handled, because Place reshapes the row runs and Remove opens the
// rows again when a page loses its last entry.
void ClosePages(const std::vector<TexturePage*>& pages) {
  for (TexturePage* p : pages) p->Close();
}

bool Save(const char* name, TextureFileKind kind) {
  if (!name || !*name) return false;
  TextureFile file;
  CaptureTextureFile(kind, &file);
  std::vector<uint8_t> bytes;
  // The data is built and checked in memory first, so a refusal here leaves an existing file of
  // that name as it was.
  if (!BuildTextureFile(file, kind, &bytes)) return false;
  return chunkio::WriteWholeFile(WithExtension(name, kind == TextureFileKind::Set ? ".txs" : ".txl").c_str(), bytes);
}

}  // namespace

// Works on a local TextureFile and moves it to out at the very end, so a refusal leaves out
// unchanged. The error text is optional and names the field that failed.
bool ParseTextureFile(const uint8_t* data, size_t size, TextureFileKind kind, TextureFile* out, std::string* error) {
  RecordReader in(data, size);
  auto refuse = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  RawFile raw;
  VisitFile(in, kind, raw);
  if (!in.ok()) return refuse(in.error());
  if (std::memcmp(raw.tag, TagOf(kind), 4) != 0) return refuse(std::string("tag: is not \"") + TagOf(kind) + "\"");
  if (raw.pageCount > kMaxTextureFilePages) return refuse("page count: " + std::to_string(raw.pageCount) + " is over 100");
  if (kind == TextureFileKind::List && raw.recordCount > kMaxTextureListRecords)
    return refuse("record count: " + std::to_string(raw.recordCount) + " is over " + std::to_string(kMaxTextureListRecords));
  // The size field must match the counts exactly, so a file whose counts and size disagree is
  // refused before its records are used.
  if (raw.size != SizeFieldOf(kind, raw.pageCount, raw.recordCount)) return refuse("size: does not agree with the counts");

  TextureFile file;
  file.pageCount = static_cast<int32_t>(raw.pageCount);
  file.pixels = std::move(raw.pixels);
  for (size_t i = 0; i < raw.records.size(); ++i) {
    const RawRecord& r = raw.records[i];
    const std::string which = "record " + std::to_string(i) + ": ";
    // The terminator must lie inside the 16 bytes, which leaves 15 for the name. Bytes after it
    // are ignored.
    const void* end = std::memchr(r.name, 0, sizeof r.name);
    if (!end || end == r.name) return refuse(which + "texture name: empty or not terminated");
    TextureRecord t;
    t.name.assign(reinterpret_cast<const char*>(r.name), static_cast<const uint8_t*>(end) - r.name);
    int32_t w1 = 0, h1 = 0;
    if (!Coordinate(r.left, &t.x) || !Coordinate(r.top, &t.y) || !Coordinate(r.widthLess1, &w1) ||
        !Coordinate(r.heightLess1, &h1))
      return refuse(which + "rectangle: a coordinate outside the page");
    // The file stores width and height less one, so 255 stands for a full 256. With left at 200 a
    // stored width of 55 just fits, and 56 is refused.
    t.width = w1 + 1;
    t.height = h1 + 1;
    if (t.x + t.width > kTexturePageSize || t.y + t.height > kTexturePageSize)
      return refuse(which + "rectangle: runs past the page");
    // The load functions use this number to index their pages without a further check.
    if (r.page >= raw.pageCount) return refuse(which + "page: " + std::to_string(r.page) + " is not in the file");
    t.page = static_cast<int32_t>(r.page);
    // Names are compared without case, as in the name table, where one of two such entries could
    // not be told from the other by name.
    for (const TextureRecord& earlier : file.records)
      if (platform::EqualFolded(earlier.name, t.name)) return refuse(which + "texture name: \"" + t.name + "\" given twice");
    file.records.push_back(std::move(t));
  }
  *out = std::move(file);
  return true;
}

// The output is cleared only after the checks have passed, so a refusal leaves it as it was. One
// texture that cannot be stored refuses the whole file.
bool BuildTextureFile(const TextureFile& file, TextureFileKind kind, std::vector<uint8_t>* out, std::string* error) {
  auto refuse = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (file.pageCount < 0 || file.pageCount > kMaxTextureFilePages)
    return refuse("page count: " + std::to_string(file.pageCount) + " is not 0 to 100");
  if (kind == TextureFileKind::List && file.records.size() > static_cast<size_t>(kMaxTextureListRecords))
    return refuse("record count: " + std::to_string(file.records.size()) + " is over " + std::to_string(kMaxTextureListRecords));
  if (kind == TextureFileKind::Set && file.pixels.size() != static_cast<size_t>(file.pageCount) * kPageBytes)
    return refuse("pages: " + std::to_string(file.pixels.size()) + " bytes of pixels for " + std::to_string(file.pageCount) + " pages");
  RawFile raw;
  std::memcpy(raw.tag, TagOf(kind), 4);
  raw.pageCount = static_cast<uint32_t>(file.pageCount);
  raw.recordCount = static_cast<uint32_t>(file.records.size());
  raw.size = SizeFieldOf(kind, raw.pageCount, raw.recordCount);
  if (kind == TextureFileKind::Set) raw.pixels = file.pixels;
  for (const TextureRecord& t : file.records) {
    // A name that does not fit its field is refused, never cut to another texture's name.
    if (t.name.empty() || t.name.size() > kMaxStoredTextureName)
      return refuse("texture name: \"" + t.name + "\" is not 1 to " + std::to_string(kMaxStoredTextureName) + " characters");
    if (t.page < 0 || t.page >= file.pageCount || t.width <= 0 || t.height <= 0)
      return refuse("texture \"" + t.name + "\": no page " + std::to_string(t.page) + " or an empty rectangle");
    RawRecord r;
    // RawRecord starts zeroed, so the bytes after the copied name are already its terminator and
    // padding.
    std::memcpy(r.name, t.name.data(), t.name.size());
    r.left = StoredCoordinate(t.x);
    r.top = StoredCoordinate(t.y);
    r.widthLess1 = StoredCoordinate(t.width - 1);
    r.heightLess1 = StoredCoordinate(t.height - 1);
    r.page = static_cast<uint32_t>(t.page);
    raw.records.push_back(r);
  }
  out->clear();
  RecordWriter writer(*out);
  VisitFile(writer, kind, raw);
  return true;
}

// Numbers the pages from the list head, and records refer to pages by that number. Pixels are
// appended row by row in the same order, so page i starts at byte i x 65536. Entries without a
// registered name get no record, though a set still carries their pixels.
void CaptureTextureFile(TextureFileKind kind, TextureFile* out) {
  TextureFile file;
  int32_t index = 0;
  for (TexturePage* p = TexturePageList(); p; p = p->next, ++index) {
    if (kind == TextureFileKind::Set)
      for (int32_t y = 0; y < kTexturePageSize; ++y)
        file.pixels.insert(file.pixels.end(), p->bitmap->Row(y), p->bitmap->Row(y) + kTexturePageSize);
    for (TextureEntry* e = p->entries; e; e = e->next)
      if (const char* n = TextureEntryName(e)) file.records.push_back({n, e->x, e->y, e->width, e->height, index});
  }
  file.pageCount = index;
  *out = std::move(file);
}

bool SaveTextureSet(const char* name) { return Save(name, TextureFileKind::Set); }
bool SaveTextureList(const char* name) { return Save(name, TextureFileKind::List); }

// Copies the stored pixels into new pages, then lays a view over each rectangle whose name is new.
// Nothing joins the shared list until the pages are complete. A record that gets no entry is
// passed over and the load still succeeds.
bool LoadTextureSet(const char* name) {
  std::vector<uint8_t> bytes;
  TextureFile file;
  if (!name || !ReadSearchedFile(name, TextureFileKind::Set, &bytes) ||
      !ParseTextureFile(bytes.data(), bytes.size(), TextureFileKind::Set, &file))
    return false;
  std::vector<TexturePage*> pages = MakePages(file.pageCount);
  if (file.pageCount > 0 && pages.empty()) return false;
  // Row y of page i is found at i x 65536 + y x 256; row 2 of page 1 starts at byte 66048.
  for (size_t i = 0; i < pages.size(); ++i)
    for (int32_t y = 0; y < kTexturePageSize; ++y)
      std::memcpy(pages[i]->bitmap->Row(y), file.pixels.data() + i * kPageBytes + static_cast<size_t>(y) * kTexturePageSize,
                  kTexturePageSize);
  for (const TextureRecord& t : file.records) {
    // A name already known keeps its texture.
    if (FindTextureEntry(t.name.c_str())) continue;
    TextureEntry* e = pages[static_cast<size_t>(t.page)]->AddView(t.x, t.y, t.width, t.height);
    if (e && !RegisterTextureName(t.name.c_str(), e)) pages[static_cast<size_t>(t.page)]->Remove(e);
  }
  ClosePages(pages);
  if (!pages.empty()) PrependTexturePages(pages.front(), file.pageCount);
  return true;
}

// The file holds no pixels, so each new texture is fetched again through LoadTextureSource and
// copied to its recorded place without asking FindSpace. A texture that is missing or no longer
// has the recorded size is skipped, and the load still returns true.
bool LoadTextureList(const char* name) {
  std::vector<uint8_t> bytes;
  TextureFile file;
  if (!name || !ReadSearchedFile(name, TextureFileKind::List, &bytes) ||
      !ParseTextureFile(bytes.data(), bytes.size(), TextureFileKind::List, &file))
    return false;
  std::vector<TexturePage*> pages = MakePages(file.pageCount);
  if (file.pageCount > 0 && pages.empty()) return false;
  for (const TextureRecord& t : file.records) {
    if (FindTextureEntry(t.name.c_str())) continue;
    GFXBitmap* bitmap = LoadTextureSource(t.name.c_str());
    if (!bitmap) continue;
    TexturePage* page = pages[static_cast<size_t>(t.page)];
    if (bitmap->bitsPerPixel == 8 && bitmap->pixels && bitmap->width == t.width && bitmap->height == t.height) {
      TextureEntry* e = page->Place(*bitmap, {t.x, t.y});
      if (e) {
        // Place counts a reference for its caller, but nobody holds this texture yet. At zero it
        // matches what AddView gives in LoadTextureSet.
        e->references = 0;
        if (!RegisterTextureName(t.name.c_str(), e)) page->Remove(e);
      }
    }
    // Place has copied the pixels, so the source is freed whether or not it was used.
    FreeTextureSource(bitmap);
  }
  ClosePages(pages);
  if (!pages.empty()) PrependTexturePages(pages.front(), file.pageCount);
  return true;
}

// Eight hex digits, ".*" and the terminator need 11 bytes, which output must provide. The value
// 0x1A2B gives "00001A2B.*".
char* FormatIdPattern(uint32_t value, char* output) {
  std::snprintf(output, 11, "%08X.*", value);
  return output;
}
