/*
 * Loads, stores and builds 256-colour palettes together with their lookup tables. A read takes the
 * whole form into memory and goes by its first tag to the RIFF or the chunk parser; writing,
 * saving and sizing all go through Store, so the layout is written in one place. The shade and
 * translucency tables come from the file or an Alloc method, while the 16-bit, light and blend
 * tables are computed on request from the entries and a pixel format. Several table pointers point
 * inside a larger owned block, so block and pointers are set and cleared together.
 */
#include "gfx/gfx_palette.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "services/file_stream.h"
#include "services/little_endian.h"
#include "services/record_layout.h"
#include "gfx/chunk_file.h"
#include "gfx/static_colors.h"

namespace {

// Rounds a pointer inside its block up to a multiple of align (a power of two).
template <typename T>
T* AlignUp(uint8_t* p, uintptr_t align) {
  // Moves the address up by at most align - 1 bytes, so the block must be that much larger than
  // the table. With align 1024, address 0x12345 becomes 0x12744 after the addition and 0x12400
  // after the mask.
  const uintptr_t v = (reinterpret_cast<uintptr_t>(p) + align - 1) & ~(align - 1);
  return reinterpret_cast<T*>(v);
}

bool ValidFormat(const GFXPixelFormat& f) {
  // The table builders shift components by 8 - bits, so a width over 8 would give a negative
  // shift, and a field must end within 16 bits. Red of 5 bits at shift 11 just passes: 11 + 5 =
  // 16.
  auto ok = [](int32_t bits, int32_t shift) { return bits >= 1 && bits <= 8 && shift >= 0 && shift + bits <= 16; };
  return ok(f.redBits, f.redShift) && ok(f.greenBits, f.greenShift) && ok(f.blueBits, f.blueShift);
}

// An entry as stored: red, green, blue, flags.
template <class Io>
void Layout(Io& io, GFXPaletteEntry& e) {
  // The Io type decides between reading and writing, so this one field order serves both
  // directions and they cannot drift apart.
  io.Field(e.red, "red");
  io.Field(e.green, "green");
  io.Field(e.blue, "blue");
  io.Field(e.flags, "flags");
}

// The most a palette chunk holds: head, data, the largest shade table, translucency and mask.
constexpr size_t kMaxPaletteContent = 1044 + (size_t{1} << (GFXPalette::kMaxShadeHazeBits + 8)) + 10 +
                                      GFXPalette::kTranslucencyBlockSize + 11 + 40;

bool Refuse(std::string* why, const std::string& reason) {
  *why = reason;
  // The constant false lets a caller record the reason and leave in one return statement.
  return false;
}

// The content of a RIFF chunk: "PAL ", then a "data" chunk of version, count and entries.
bool ReadRiff(GFXPalette* p, const uint8_t* bytes, size_t size, std::string* why) {
  RecordReader form(bytes, size);
  form.Tag("PAL ", "RIFF form");
  if (!form.ok()) return Refuse(why, form.error());
  // The walker starts past the four form-tag bytes, which were checked above.
  ChunkWalker w(bytes + 4, size - 4, kTaggedChunk, 1);
  Chunk data;
  if (!w.Next(&data)) return Refuse(why, w.ok() ? "RIFF: no \"data\" chunk" : w.error());
  if (data.tag != ChunkTag("data")) return Refuse(why, ChunkTagName(data.tag) + ": where the RIFF palette's \"data\" belongs");
  // Entries after the version and count words; more than 256 is not a palette of ours.
  if (data.size < 4 || data.size / 4 - 1 > GFXPalette::kEntryCount)
    return Refuse(why, "data: size " + std::to_string(data.size) + " is not 4 to 1028 bytes");
  RecordReader in(data.data, data.size);
  uint16_t version = 0, count = 0;
  in.Field(version, "version");
  in.Field(count, "entry count");
  GFXPaletteEntry entries[GFXPalette::kEntryCount];
  // The size decides how many entries there are; the count word is only read past. A size of 1028
  // gives 1028 / 4 - 1 = 256 entries, a size of 4 gives none.
  const size_t n = data.size / 4 - 1;
  for (size_t i = 0; i < n; ++i) Layout(in, entries[i]);
  // The tables belong to the old colours, so all of them go, the colour mask included. This comes
  // after the last refusal, so a refused chunk changes nothing here.
  p->FreeTables();
  p->version = 0x300;
  // With fewer than 256 entries the rest of the palette keeps its earlier colours.
  std::copy(entries, entries + n, p->entries);
  return true;
}

}  // namespace

void WriteRiffPalette(const GFXPaletteEntry* entries, size_t count, uint16_t countWord, std::vector<uint8_t>* out) {
  ChunkBuilder b(*out);
  RecordWriter w(*out);
  const size_t riff = b.Begin(ChunkTag("RIFF"));
  w.Tag("PAL ", "RIFF form");
  const size_t data = b.Begin(ChunkTag("data"));
  w.Field(uint16_t{0x300}, "version");
  w.Field(countWord, "entry count");
  // Layout takes a mutable entry because a reader fills it; the cast lets const entries use the
  // same field order.
  for (size_t i = 0; i < count; ++i) Layout(w, const_cast<GFXPaletteEntry&>(entries[i]));
  // Chunks close from the inside out, so that the RIFF chunk spans the finished data chunk.
  b.End(data);
  b.End(riff);
}

bool ReadRiffPaletteEntries(const uint8_t* bytes, size_t size, GFXPaletteEntry* out, size_t max, size_t* count) {
  *count = 0;
  RecordReader in(bytes, size);
  uint32_t riffSize = 0, dataSize = 0;
  uint16_t version = 0, entryCount = 0;
  in.Tag("RIFF", "RIFF tag");
  in.Field(riffSize, "RIFF size");
  in.Tag("PAL ", "RIFF form");
  in.Tag("data", "data tag");
  in.Field(dataSize, "data size");
  in.Field(version, "version");
  in.Field(entryCount, "entry count");
  if (!in.ok()) return false;
  // A partial entry at the end is dropped: 10 remaining bytes give 2 entries. The stored sizes and
  // count were read only to step over them.
  const size_t n = std::min(in.remaining() / 4, max);
  for (size_t i = 0; i < n; ++i) Layout(in, out[i]);
  *count = n;
  return true;
}

namespace {

// The chunks of a palette chunk's content. "PPAL" met here is read in line: its content goes on as
// chunks of this level, and the head's count, not the walk's end, ends the palette.
bool ReadPaletteChunks(GFXPalette* p, const uint8_t* bytes, size_t size, std::string* why) {
  ChunkWalker w(bytes, size);
  bool headSeen = false, first = true;
  uint32_t remaining = 0;
  Chunk c;
  for (;;) {
    if (!w.Next(&c)) return Refuse(why, w.ok() ? "palette: ends before the chunks its head counts" : w.error());
    // Taken before the chunk is handled, so the head does not count itself. If the head says 2,
    // the chunks after it bring remaining to 1 and then 0, and the second one ends the read.
    // Chunks met before the head are read but not counted.
    const bool afterHead = headSeen;
    RecordReader in(c.data, c.size);
    if (c.tag == ChunkTag("PPAL")) {
      w.Into(c);
    } else if (c.tag == ChunkTag("head")) {
      uint32_t v = 0;
      if (c.size != 4) return Refuse(why, "head: size " + std::to_string(c.size) + " is not 4");
      in.Field(v, "chunk count");
      p->version = 0x300;
      p->entryCount = GFXPalette::kEntryCount;
      // Only the low 24 bits are the count: 0x01000003 means 3.
      remaining = v & 0xFFFFFF;
      headSeen = true;
      // Without this return the next chunk would decrement an unsigned 0 and wrap, and the count
      // would no longer end the walk.
      if (remaining == 0) return true;
    } else if (c.tag == ChunkTag("data")) {
      if (c.size > GFXPalette::kEntryCount * 4u) return Refuse(why, "data: size " + std::to_string(c.size) + " is over 1024");
      for (size_t i = 0; i < c.size; ++i) {
        // Byte i is component i % 4 of entry i / 4, so byte 5 is the green of entry 1. The size
        // test above keeps i / 4 under 256, and a short chunk leaves the later components as they
        // were.
        GFXPaletteEntry& e = p->entries[i / 4];
        uint8_t* field[4] = {&e.red, &e.green, &e.blue, &e.flags};
        in.Field(*field[i % 4], "data");
      }
    } else if (c.tag == ChunkTag("pspl")) {
      uint8_t sb = 0, hb = 0;
      in.Field(sb, "pspl: shade bits");
      in.Field(hb, "pspl: haze bits");
      if (!in.ok()) return Refuse(why, in.error());
      // The sum is bounded before it is used as a shift count below; two bytes could otherwise add
      // up to 510.
      if (sb + hb > GFXPalette::kMaxShadeHazeBits)
        return Refuse(why, "pspl: shade and haze bits " + std::to_string(sb + hb) + " are over " +
                               std::to_string(GFXPalette::kMaxShadeHazeBits));
      // The two bit counts take 2 bytes and the table the rest. Shade bits 5 and haze bits 2 need
      // 2^15 = 32768 table bytes, a chunk of 32770. The ok() test has to come first, since c.size
      // - 2 would wrap on a shorter chunk.
      if (c.size - 2 != (size_t{1} << (sb + hb + 8)))
        return Refuse(why, "pspl: size " + std::to_string(c.size) + " does not hold 2^" + std::to_string(sb + hb + 8) +
                               " entries");
      if (!p->AllocShadeTable(sb, hb)) return Refuse(why, "pspl: out of memory");
      in.Bytes(p->shadeTable, c.size - 2, "pspl: table");
    } else if (c.tag == ChunkTag("ptpl")) {
      uint8_t fc = 0, rows1 = 0, levels = 0;
      in.Field(fc, "ptpl: first colour");
      in.Field(rows1, "ptpl: rows per level");
      in.Field(levels, "ptpl: level count");
      if (!in.ok()) return Refuse(why, in.error());
      // Must precede the size test, where levels - 2 would go negative and turn into a huge
      // unsigned number.
      if (levels < 2) return Refuse(why, "ptpl: level count " + std::to_string(levels) + " is under 2");
      // The rows byte holds the count less one, so that a byte can express 256. With 6 levels and
      // a rows byte of 15 the tables take 4 * 16 * 256 = 16384 bytes and the chunk 16387.
      if (c.size - 3 != static_cast<size_t>(levels - 2) * (rows1 + 1u) * 256u)
        return Refuse(why, "ptpl: size " + std::to_string(c.size) + " does not hold its levels' rows");
      if (!p->AllocTranslucencyTables(fc, rows1 + 1, levels))
        return Refuse(why, "ptpl: " + std::to_string(levels - 2) + " levels of " + std::to_string(rows1 + 1) +
                               " rows are over " + std::to_string(GFXPalette::kTranslucencyBlockSize) + " bytes");
      in.Bytes(p->translucencyTables, c.size - 3, "ptpl: tables");
    } else if (c.tag == ChunkTag("pcmt")) {
      if (c.size != 32) return Refuse(why, "pcmt: size " + std::to_string(c.size) + " is not 32");
      // A repeated mask chunk replaces the earlier mask. If the allocation fails the member is
      // null, not a pointer to freed memory.
      delete[] p->colorMask;
      p->colorMask = new (std::nothrow) uint8_t[32];
      if (!p->colorMask) return Refuse(why, "pcmt: out of memory");
      in.Bytes(p->colorMask, 32, "pcmt");
    } else if (first) {
      // Only an unknown chunk in first place is refused. Later ones are skipped, though after the
      // head they still use up one of its count.
      return Refuse(why, ChunkTagName(c.tag) + ": is not a palette's");
    }
    // Catches a failed read in whichever branch ran, before the chunk is counted as done.
    if (!in.ok()) return Refuse(why, in.error());
    first = false;
    if (afterHead && --remaining == 0) return true;
  }
}

// Float to int toward zero, kept inside a range that cannot overflow.
int32_t Truncate(float f) {
  // Written as a negated comparison so that NaN lands here too and becomes 0. Converting a float
  // that does not fit an int is undefined in C++, hence the limits; -3.7 gives -3.
  if (!(f > -1e6f)) return f != f ? 0 : -1000000;
  if (f > 1e6f) return 1000000;
  return static_cast<int32_t>(f);
}

}  // namespace

// The identity: evenly spaced levels give evenly spaced light factors.
float DefaultLightCurve(float fraction) { return fraction; }

GFXPalette::GFXPalette() = default;

GFXPalette::~GFXPalette() { FreeTables(); }

void GFXPalette::FreeShadeTable() {
  // shadeTable points into this block and is never deleted on its own.
  delete[] shadeTableBlock;
  shadeTableBlock = nullptr;
  shadeTable = nullptr;
  shadeBits = hazeBits = hazeLevel = 0;
}

void GFXPalette::FreeTranslucencyTables() {
  delete[] translucencyTables;
  translucencyTables = nullptr;
  // This pointer is derived from the block just freed, so it must go with it.
  currentRemapTable = nullptr;
  firstColor = rowsPerLevel = currentLevel = levelCount = 0;
}

void GFXPalette::FreeTables() {
  FreeShadeTable();
  FreeTranslucencyTables();
  delete pixelFormat;
  pixelFormat = nullptr;
  delete[] table16Block;
  table16Block = nullptr;
  table16 = nullptr;
  delete[] textureTableBlock;
  textureTableBlock = nullptr;
  textureTable = nullptr;
  delete[] lightTableBlock;
  // The three light tables share this block, so their pointers are only cleared.
  lightTableBlock = nullptr;
  greenLightTable = nullptr;
  blueLightTable = redLightTable = nullptr;
  lightLevelBits = rampBits = 0;
  // Allocated as a byte array in BuildTranslucencyTables16, so it has to be deleted as one.
  delete[] reinterpret_cast<uint8_t*>(translucencyResultTable);
  translucencyResultTable = nullptr;
  delete[] destinationClassTable;
  destinationClassTable = nullptr;
  delete[] colorMask;
  colorMask = nullptr;
}

bool GFXPalette::AllocShadeTable(int32_t shadeBitsIn, int32_t hazeBitsIn) {
  // Freeing first means that bad arguments or lack of memory leave no shade table, not the
  // previous one.
  FreeShadeTable();
  if (shadeBitsIn < 0 || hazeBitsIn < 0 || shadeBitsIn + hazeBitsIn > kMaxShadeHazeBits) return false;
  // The alignment equals the size of one haze level's rows. Shade bits 5 give 8192, so the low 13
  // bits of the table's address are zero; with haze bits 2 the table is 32768 bytes and the block
  // 40960.
  const uintptr_t align = uintptr_t{1} << (shadeBitsIn + 8);
  const size_t tableSize = size_t{1} << (shadeBitsIn + hazeBitsIn + 8);
  shadeTableBlock = new (std::nothrow) uint8_t[align + tableSize]();
  if (!shadeTableBlock) return false;
  shadeTable = AlignUp<uint8_t>(shadeTableBlock, align);
  shadeBits = shadeBitsIn;
  hazeBits = hazeBitsIn;
  return true;
}

bool GFXPalette::AllocTranslucencyTables(int32_t first, int32_t rows, int32_t levels) {
  FreeTranslucencyTables();
  // Levels 0 (opaque) and levels-1 (invisible) have no rows; the rest must fit the block.
  if (first < 0 || first > 255 || rows < 1 || rows > 256 || levels < 2 || levels > 255) return false;
  // Six levels of 64 rows take 4 * 64 * 256 = 65536 bytes and just fit; a seventh level does not.
  // The limits above keep the product well inside an int.
  if ((levels - 2) * rows * 256 > kTranslucencyBlockSize) return false;
  // The block has its full, zeroed size however few rows are used, even with 2 levels and no rows
  // at all.
  translucencyTables = new (std::nothrow) uint8_t[kTranslucencyBlockSize]();
  if (!translucencyTables) return false;
  firstColor = first;
  rowsPerLevel = rows;
  levelCount = levels;
  currentLevel = 0;
  currentRemapTable = translucencyTables;
  return true;
}

GFXPalette* GFXPalette::Load(StreamIO& stream, int32_t options) {
  return chunkio::LoadNew<GFXPalette>(stream, options);
}

GFXPalette* GFXPalette::LoadFile(const char* fileName) {
  FileRStream s;
  // A null name or a file that does not open gives null before any reading starts.
  if (!fileName || !s.Open(fileName)) return nullptr;
  return Load(s, 0);
}

bool GFXPalette::Read(GFXPalette* p, StreamIO& s, int32_t /*options*/, std::string* why) {
  std::string local;
  // Gives Refuse a string to write to when the caller did not ask for the reason.
  if (why == nullptr) why = &local;
  why->clear();
  if (!p) return Refuse(why, "no palette");
  // Dropped before the form is read, so even a failed read leaves the palette without its old
  // shade and translucency tables.
  p->FreeShadeTable();
  p->FreeTranslucencyTables();
  // The form is read whole: a RIFF palette, a palette chunk, or (read in line, after a bitmap
  // reader took the "PPAL" header) the head and the chunks its count says follow.
  std::vector<uint8_t> form;
  // The 8 extra bytes are room for the outer chunk's tag and size.
  if (!chunkio::ReadFormWhole(s, kMaxPaletteContent + 8, &form, why)) return false;
  // The RIFF reader gets the content after the 8 header bytes. The chunk reader gets everything,
  // because it steps into a "PPAL" by itself.
  if (LoadLe32(form.data()) == ChunkTag("RIFF")) return ReadRiff(p, form.data() + 8, form.size() - 8, why);
  return ReadPaletteChunks(p, form.data(), form.size(), why);
}

bool GFXPalette::ReadChunks(GFXPalette* p, const uint8_t* bytes, size_t size, std::string* why) {
  std::string local;
  if (why == nullptr) why = &local;
  why->clear();
  if (!p) return Refuse(why, "no palette");
  p->FreeShadeTable();
  p->FreeTranslucencyTables();
  return ReadPaletteChunks(p, bytes, size, why);
}

int32_t GFXPalette::GetStoredSize() const {
  // What the writer puts after the chunk's header: the layout is described there only.
  std::vector<uint8_t> bytes;
  Store(this, 0, &bytes);
  // Leaves out the outer 8-byte header. A palette without tables gives 1044: 12 for the head chunk
  // and 1032 for the data chunk.
  return static_cast<int32_t>(bytes.size() - 8);
}

bool GFXPalette::Write(const GFXPalette* p, StreamIO& s, int32_t options) {
  if (!p) return false;
  std::vector<uint8_t> out;
  Store(p, options, &out);
  // The form is built in memory first and goes out in one call, so the stream's status is checked
  // once.
  s.Write(static_cast<int32_t>(out.size()), out.data());
  return s.GetStatus() == StreamStatus::Ok;
}

void GFXPalette::Store(const GFXPalette* p, int32_t options, std::vector<uint8_t>* bytes) {
  std::vector<uint8_t>& out = *bytes;
  ChunkBuilder b(out);
  RecordWriter w(out);
  // The top bit is the sign bit, so kWriteRiff makes options negative. This form carries colours
  // only, none of the tables.
  if (options < 0) {
    WriteRiffPalette(p->entries, GFXPalette::kEntryCount, static_cast<uint16_t>(p->entryCount), &out);
    return;
  }
  const size_t form = b.Begin(ChunkTag("PPAL"));
  const size_t head = b.Begin(ChunkTag("head"));
  // Must agree with the chunks written below, because the reader stops by this count. Data always
  // counts as 1, so a palette with a shade table and a mask stores 3; a new kind of chunk needs a
  // term here too.
  w.Field(uint32_t{1} + (p->shadeTable ? 1 : 0) + (p->translucencyTables ? 1 : 0) + (p->colorMask ? 1 : 0), "chunk count");
  b.End(head);
  const size_t data = b.Begin(ChunkTag("data"));
  for (const GFXPaletteEntry& e : p->entries) Layout(w, const_cast<GFXPaletteEntry&>(e));
  b.End(data);
  if (p->shadeTable) {
    const size_t at = b.Begin(ChunkTag("pspl"));
    w.Field(static_cast<uint8_t>(p->shadeBits), "shade bits");
    w.Field(static_cast<uint8_t>(p->hazeBits), "haze bits");
    // Writes the table itself, without the alignment slack of its block.
    w.Bytes(p->shadeTable, size_t{1} << (p->shadeBits + p->hazeBits + 8), "table");
    b.End(at);
  }
  if (p->translucencyTables) {
    const size_t at = b.Begin(ChunkTag("ptpl"));
    w.Field(static_cast<uint8_t>(p->firstColor), "first colour");
    // Stored less one so that 256 rows fit a byte; the reader adds it back.
    w.Field(static_cast<uint8_t>(p->rowsPerLevel - 1), "rows per level");
    w.Field(static_cast<uint8_t>(p->levelCount), "level count");
    // Only the rows in use are stored, not the whole 65536-byte block: 6 levels of 16 rows write
    // 16384 bytes.
    w.Bytes(p->translucencyTables, static_cast<size_t>((p->levelCount - 2) * p->rowsPerLevel * 256), "tables");
    b.End(at);
  }
  if (p->colorMask) {
    const size_t at = b.Begin(ChunkTag("pcmt"));
    w.Bytes(p->colorMask, 32, "colour mask");
    b.End(at);
  }
  b.End(form);
}

bool GFXPalette::SaveFile(const GFXPalette* p, const char* fileName, int32_t options) {
  BufferWStream s;
  // The palette goes to a memory stream first, so a failure here leaves the file untouched.
  if (!Write(p, s, options)) return false;
  return chunkio::WriteWholeFile(fileName, s.bytes);
}

GFXPalette* GFXPalette::CreateFromEntries(const GFXPaletteEntry* entries256) {
  // Null when memory runs out; otherwise the caller gets a new palette to delete.
  GFXPalette* p = new (std::nothrow) GFXPalette;
  if (p) SetEntries(p, entries256);
  return p;
}

GFXPalette* GFXPalette::CreateFromRGB(const uint32_t* values256) {
  GFXPalette* p = new (std::nothrow) GFXPalette;
  if (p) SetEntriesFromRGB(p, values256);
  return p;
}

void GFXPalette::SetEntries(GFXPalette* p, const GFXPaletteEntry* entries) {
  // entryCount is a 16-bit value and may exceed the array, hence the cap. Entries from n on keep
  // their colours.
  const int n = p->entryCount <= kEntryCount ? p->entryCount : kEntryCount;
  for (int i = 0; i < n; ++i) p->entries[i] = entries[i];
}

void GFXPalette::SetEntriesFromRGB(GFXPalette* p, const uint32_t* values256) {
  for (int i = 0; i < kEntryCount; ++i) {
    const uint32_t v = values256[i];
    // Red sits in the high byte here, the reverse of the packing FindNearestColor takes:
    // 0x00FF8040 gives red 255, green 128, blue 64. The top byte is ignored.
    p->entries[i] = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), 4};
  }
}

void GFXPalette::ToRGBQuads(const GFXPalette* p, uint8_t* out) {
  for (int i = 0; i < kEntryCount; ++i) {
    // Writes 1024 bytes in blue, green, red order; the entry's flags are not carried over.
    out[i * 4] = p->entries[i].blue;
    out[i * 4 + 1] = p->entries[i].green;
    out[i * 4 + 2] = p->entries[i].red;
    out[i * 4 + 3] = 0;
  }
}

bool GFXPalette::IsColorAllowed(int index) const {
  if (index < 0 || index >= kEntryCount) return false;
  // One bit per entry, lowest bit first: index 13 is bit 5 of byte 1. Without a mask every valid
  // index is allowed.
  return !colorMask || (colorMask[index / 8] >> (index % 8) & 1);
}

int GFXPalette::FindNearestColor(uint32_t color) const {
  // Searches only between the two runs of static colours and honours the colour mask.
  return NearestColorIndex(entries, 10, 244, static_cast<int>(color & 0xFF), static_cast<int>(color >> 8 & 0xFF),
                           static_cast<int>(color >> 16 & 0xFF), colorMask, 0);
}

int GFXPalette::FindNearestStaticColor(uint32_t color) const {
  const int r = static_cast<int>(color & 0xFF), g = static_cast<int>(color >> 8 & 0xFF),
            b = static_cast<int>(color >> 16 & 0xFF);
  int low = 0, high = 0;
  const int a = NearestColorIndex(entries, 1, 9, r, g, b, nullptr, 0, &low);
  const int c = NearestColorIndex(entries, 245, 255, r, g, b, nullptr, 0, &high);
  // The static colours lie in two separate runs, so each is searched and the distances compared.
  // The strict test keeps the low run on a tie, in line with the lowest-index rule. No mask is
  // passed, so masked entries can be chosen here.
  return high < low ? c : a;
}

void GFXPalette::SetTranslucencyLevel(int32_t level) {
  // The level is stored without a range check; RemapRow does the checking.
  currentLevel = level;
  if (!translucencyTables) {
    currentRemapTable = nullptr;
    return;
  }
  // The kernels index this with c * 256 + p for the level's own source colours only, so the
  // base may lie outside the block; it is formed without pointer arithmetic.
  const intptr_t offset = (static_cast<intptr_t>(rowsPerLevel) * (level - 1) - firstColor) * 256;
  currentRemapTable = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(translucencyTables) + offset);
}

const uint8_t* GFXPalette::RemapRow(int color) const {
  // Levels 0 and levelCount - 1 have no rows, so they give null, as does a colour outside the
  // stored range.
  if (!translucencyTables || currentLevel < 1 || currentLevel > levelCount - 2) return nullptr;
  if (color < firstColor || color >= firstColor + rowsPerLevel) return nullptr;
  return translucencyTables + (rowsPerLevel * (currentLevel - 1) + color - firstColor) * 256;
}

void GFXPalette::Build16BitTable(const GFXPixelFormat& f) {
  // The table is keyed by format alone: a second call with the same format does no work.
  if (pixelFormat && *pixelFormat == f) return;
  if (!ValidFormat(f)) return;
  if (!table16Block) {
    // 1024 bytes for the 256 words and 1024 more so that the aligned start still leaves room for
    // them.
    table16Block = new (std::nothrow) uint8_t[2048]();
    if (!table16Block) return;
    table16 = AlignUp<uint32_t>(table16Block, 1024);
  }
  if (!pixelFormat) {
    // The format is recorded only once both allocations have succeeded, so a failure cannot pass
    // for a finished table on the next call.
    pixelFormat = new (std::nothrow) GFXPixelFormat;
    if (!pixelFormat) return;
  }
  *pixelFormat = f;
  for (int i = 0; i < kEntryCount; ++i) {
    const GFXPaletteEntry& e = entries[i];
    // Each component loses its low bits and moves to its field. In 5-6-5 with shifts 11, 5 and 0,
    // the colour 255, 128, 64 gives 31, 32 and 8, which is pixel 0xFC08.
    table16[i] = ((uint32_t{e.red} >> (8 - f.redBits)) << f.redShift |
                  (uint32_t{e.green} >> (8 - f.greenBits)) << f.greenShift |
                  (uint32_t{e.blue} >> (8 - f.blueBits)) << f.blueShift) &
                 0xFFFF;
  }
}

bool GFXPalette::BuildLightTables(const GFXPixelFormat& f, int32_t a, int32_t b, const int32_t target[3],
                                  GFXLightCurve curve) {
  if (!ValidFormat(f) || a < 0 || b < 0 || a + b > 12 || !target) return false;
  if (!curve) curve = DefaultLightCurve;
  const size_t n = size_t{256} << (a + b);
  // The size depends only on the sum of the bits, so going from 5 + 3 to 4 + 4 reuses the block.
  if (!lightTableBlock || lightLevelBits + rampBits != a + b) {
    delete[] lightTableBlock;
    lightTableBlock = new (std::nothrow) uint8_t[n * 6];
    if (!lightTableBlock) {
      // The old block is already gone, so its pointers and bit counts must be cleared before
      // returning.
      greenLightTable = nullptr;
      blueLightTable = redLightTable = nullptr;
      lightLevelBits = rampBits = 0;
      return false;
    }
    greenLightTable = reinterpret_cast<uint32_t*>(lightTableBlock);
    // The block holds n green words, then n blue bytes, then n red bytes, 6n in all. The words
    // come first so that they start at the block's own alignment.
    blueLightTable = lightTableBlock + n * 4;
    redLightTable = lightTableBlock + n * 5;
  }
  lightLevelBits = a;
  rampBits = b;
  const int32_t levels = 1 << a, ramps = 1 << b;
  for (int32_t i = 0; i < ramps; ++i) {
    // Runs from 0 on the first ramp to 1 on the last; the single-ramp case avoids dividing by
    // zero.
    const float t = ramps == 1 ? 0.0f : static_cast<float>(i) / static_cast<float>(ramps - 1);
    for (int32_t j = 0; j < levels; ++j) {
      // A single level is full light.
      const float s = curve(levels == 1 ? 1.0f : static_cast<float>(j) / static_cast<float>(levels - 1));
      for (int32_t k = 0; k < 256; ++k) {
        const uint8_t c[3] = {entries[k].red, entries[k].green, entries[k].blue};
        int32_t x[3];
        for (int ch = 0; ch < 3; ++ch) {
          // Light is applied and truncated first, then the mix with the target: a factor of 0.5
          // turns 201 into 100. On the last ramp t is 1 and the result is the target colour at any
          // light level. The clamp catches a curve above 1 or a target outside 0 to 255.
          const int32_t v = Truncate(static_cast<float>(c[ch]) * s);
          x[ch] = std::clamp(Truncate(static_cast<float>(v) * (1.0f - t) + static_cast<float>(target[ch]) * t), 0, 255);
        }
        // With 32 levels, ramp 2, level 3 and entry 7 the index is (2 * 32 + 3) * 256 + 7 = 17159.
        const size_t at = (static_cast<size_t>(i * levels + j) << 8) + static_cast<size_t>(k);
        greenLightTable[at] = static_cast<uint32_t>(x[1] >> (8 - f.greenBits)) << f.greenShift;
        // Red keeps only the pixel's high byte and blue only its low byte, while green keeps a
        // whole word. In 5-6-5 full red is 0xF800, stored as 0xF8, and full blue is 0x1F.
        redLightTable[at] = static_cast<uint8_t>((static_cast<uint32_t>(x[0] >> (8 - f.redBits)) << f.redShift) >> 8);
        blueLightTable[at] = static_cast<uint8_t>(static_cast<uint32_t>(x[2] >> (8 - f.blueBits)) << f.blueShift);
      }
    }
  }
  return true;
}

bool GFXPalette::BuildTranslucencyTables16(const GFXPixelFormat& f) {
  // The class table shifts by bits - 3 and bits - 2, so narrower fields would give negative
  // shifts.
  if (!ValidFormat(f) || f.redBits < 3 || f.greenBits < 3 || f.blueBits < 2) return false;
  delete[] destinationClassTable;
  delete[] reinterpret_cast<uint8_t*>(translucencyResultTable);
  destinationClassTable = new (std::nothrow) uint8_t[65536]();
  uint8_t* result = new (std::nothrow) uint8_t[65536 * 4];
  translucencyResultTable = reinterpret_cast<uint32_t*>(result);
  // Both tables or neither: whichever allocation succeeded is released, and deleting null does
  // nothing.
  if (!destinationClassTable || !result) {
    delete[] destinationClassTable;
    delete[] result;
    destinationClassTable = nullptr;
    translucencyResultTable = nullptr;
    return false;
  }
  for (uint32_t r = 0; r < (1u << f.redBits); ++r)
    for (uint32_t g = 0; g < (1u << f.greenBits); ++g)
      for (uint32_t b = 0; b < (1u << f.blueBits); ++b) {
        // Walks field values, not pixels, so a pixel with bits outside the three fields keeps the
        // zeroed class 0. In 5-6-5, pixel 0xFC08 has fields 31, 32 and 8, which reduce to 7, 4 and
        // 1, class 224 + 16 + 1 = 241.
        const uint32_t pixel = r << f.redShift | g << f.greenShift | b << f.blueShift;
        if (pixel < 65536)
          destinationClassTable[pixel] = static_cast<uint8_t>((r >> (f.redBits - 3)) << 5 |
                                                              (g >> (f.greenBits - 3)) << 2 | (b >> (f.blueBits - 2)));
      }
  // The destination's reduced colour is brought to 8-bit scale before mixing, like the
  // entry's own components.
  for (uint32_t j = 0; j < 16; ++j)
    for (uint32_t k = 0; k < 16; ++k) {
      // Only entries 0 to 15 are blended; j is the destination's weight in sixteenths.
      const GFXPaletteEntry& e = entries[k];
      for (uint32_t l = 0; l < 256; ++l) {
        const uint32_t r3 = l >> 5, g3 = (l >> 2) & 7, b2 = l & 3;
        // With entry red 160, j 4 and class red 7 the sum is 7 * 4 * 32 + 160 * 12 = 2816, which
        // is 176 after the division by 16 and 22 in a 5-bit field. At j 0 the entry's colour
        // stands alone.
        const uint32_t red = ((((r3 * j) << 5) + e.red * (16 - j)) >> 4) >> (8 - f.redBits);
        const uint32_t green = ((((g3 * j) << 5) + e.green * (16 - j)) >> 4) >> (8 - f.greenBits);
        const uint32_t blue = ((((b2 * j) << 6) + e.blue * (16 - j)) >> 4) >> (8 - f.blueBits);
        // Weight 4, entry 2 and class 10 land at (64 + 2) * 256 + 10 = 16906. The three loops fill
        // all 65536 words.
        translucencyResultTable[((16 * j + k) << 8) + l] = red << f.redShift | green << f.greenShift | blue << f.blueShift;
      }
    }
  return true;
}
