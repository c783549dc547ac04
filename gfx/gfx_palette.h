// The 256-colour palette and the lookup tables the rasterizer shades, hazes and blends with.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class StreamIO;

// One palette entry as the display takes it.
struct GFXPaletteEntry {
  uint8_t red = 0, green = 0, blue = 0, flags = 0;
};
inline int RedOf(const GFXPaletteEntry& e) { return e.red; }
inline int GreenOf(const GFXPaletteEntry& e) { return e.green; }
inline int BlueOf(const GFXPaletteEntry& e) { return e.blue; }

// The Windows RIFF palette ("RIFF", size, "PAL ", then a "data" chunk of version 0x300, an entry
// count and the entries), described once for the palette's own reader and writer, huefit and the
// data tool. The writer stores `count` entries and `countWord` as the entry count.
void WriteRiffPalette(const GFXPaletteEntry* entries, size_t count, uint16_t countWord, std::vector<uint8_t>* out);
// The whole entries a RIFF palette's bytes hold after its 24-byte header, at most max, read
// leniently: a short file gives fewer, and the chunk sizes are not held to. False (no entries)
// unless the bytes hold the header with its "RIFF", "PAL " and "data" tags.
bool ReadRiffPaletteEntries(const uint8_t* bytes, size_t size, GFXPaletteEntry* out, size_t max, size_t* count);

// A direct-colour pixel layout: bit count and shift of each field.
struct GFXPixelFormat {
  int32_t redBits = 0, redShift = 0;
  int32_t greenBits = 0, greenShift = 0;
  int32_t blueBits = 0, blueShift = 0;

  bool operator==(const GFXPixelFormat&) const = default;
};

// Maps a light level fraction 0..1 to a light factor.
using GFXLightCurve = float (*)(float);
float DefaultLightCurve(float fraction);

class GFXPalette {
 public:
  static constexpr int kEntryCount = 256;
  static constexpr int kTranslucencyBlockSize = 65536;
  static constexpr int kMaxShadeHazeBits = 10;  // at most 1024 shade rows
  // Options: the top bit selects the Windows RIFF form when writing.
  static constexpr int32_t kWriteRiff = INT32_MIN;

  GFXPalette();
  ~GFXPalette();
  GFXPalette(const GFXPalette&) = delete;
  GFXPalette& operator=(const GFXPalette&) = delete;

  uint16_t version = 0x300;
  uint16_t entryCount = kEntryCount;
  GFXPaletteEntry entries[kEntryCount];

  // Shade table: row (haze level << shadeBits) + shade level, column the palette index.
  int32_t shadeBits = 0;
  int32_t hazeBits = 0;
  int32_t hazeLevel = 0;

  // Translucency: levels 1..levelCount-2 hold rowsPerLevel remap rows from firstColor on.
  int32_t firstColor = 0;
  int32_t rowsPerLevel = 0;
  int32_t currentLevel = 0;
  int32_t levelCount = 0;

  uint8_t* shadeTable = nullptr;       // inside shadeTableBlock, aligned
  uint8_t* shadeTableBlock = nullptr;  // owned
  // Drawing colour c over pixel p at the current level gives currentRemapTable[c * 256 + p]
  // (valid for c in firstColor..firstColor+rowsPerLevel-1). May point outside the block
  // for other c; use RemapRow for checked access.
  uint8_t* currentRemapTable = nullptr;
  uint8_t* translucencyTables = nullptr;  // owned, always kTranslucencyBlockSize bytes

  GFXPixelFormat* pixelFormat = nullptr;  // owned; the format table16 was built for
  uint32_t* table16 = nullptr;            // 256 words inside table16Block (aligned 1024)
  uint8_t* table16Block = nullptr;        // owned
  uint32_t* textureTable = nullptr;       // 256 words inside textureTableBlock
  uint8_t* textureTableBlock = nullptr;   // owned

  // Light tables, indexed ((ramp << lightLevelBits) + level) * 256 + index; one allocation
  // (lightTableBlock) holds all three.
  uint32_t* greenLightTable = nullptr;
  uint8_t* blueLightTable = nullptr;
  uint8_t* redLightTable = nullptr;
  uint8_t* lightTableBlock = nullptr;  // owned
  int32_t lightLevelBits = 0;
  int32_t rampBits = 0;

  uint32_t* translucencyResultTable = nullptr;  // owned, 65536 words
  uint8_t* destinationClassTable = nullptr;     // owned, 65536 bytes

  uint8_t* colorMask = nullptr;  // owned, 32 bytes; null: every entry may be chosen

  // Creators and files. Options bit 0 is unused by palettes; the top bit writes RIFF.
  static GFXPalette* Load(StreamIO& stream, int32_t options);
  static GFXPalette* LoadFile(const char* fileName);
  // False with *why (when given) naming the chunk or field that was refused.
  static bool Read(GFXPalette* palette, StreamIO& stream, int32_t options, std::string* why = nullptr);
  // The same from a palette chunk's content held whole (a bitmap's embedded "PPAL").
  static bool ReadChunks(GFXPalette* palette, const uint8_t* bytes, size_t size, std::string* why = nullptr);
  static bool Write(const GFXPalette* palette, StreamIO& stream, int32_t options);
  // The bytes Write puts, appended.
  static void Store(const GFXPalette* palette, int32_t options, std::vector<uint8_t>* bytes);
  static bool SaveFile(const GFXPalette* palette, const char* fileName, int32_t options);
  int32_t GetStoredSize() const;

  static GFXPalette* CreateFromEntries(const GFXPaletteEntry* entries256);
  static GFXPalette* CreateFromRGB(const uint32_t* values256);
  static void SetEntries(GFXPalette* palette, const GFXPaletteEntry* entries);
  // Entry i := red bits 16-23, green 8-15, blue 0-7 of value i, flags 4.
  static void SetEntriesFromRGB(GFXPalette* palette, const uint32_t* values256);
  static void ToRGBQuads(const GFXPalette* palette, uint8_t* out1024);

  // Colours are packed red 0-7, green 8-15, blue 16-23. Ties go to the lowest index.
  int FindNearestColor(uint32_t color) const;        // 10..244, 0 when all are masked
  int FindNearestStaticColor(uint32_t color) const;  // 1..9, 245..255
  bool IsColorAllowed(int index) const;

  void SetTranslucencyLevel(int32_t level);
  // Checked access to the current level's remap row of a source colour; null when absent.
  const uint8_t* RemapRow(int color) const;

  // The 16-bit pixel of every entry, for drawing 8-bit bitmaps on 16-bit surfaces.
  void Build16BitTable(const GFXPixelFormat& format);
  // Lit colours for the 16-bit kernels: 2^rampBits ramps toward the target colour of
  // 2^lightBits levels each. False (and no tables) when the arguments or memory fail.
  bool BuildLightTables(const GFXPixelFormat& format, int32_t lightBits, int32_t rampBitsIn, const int32_t target[3],
                        GFXLightCurve curve);
  // Destination classes (3-3-2) of every 16-bit pixel and the blended results of texels
  // 16j+k (entry k at weight (16-j)/16) over each class.
  bool BuildTranslucencyTables16(const GFXPixelFormat& format);

  // Owned tables.
  bool AllocShadeTable(int32_t shadeBitsIn, int32_t hazeBitsIn);
  bool AllocTranslucencyTables(int32_t first, int32_t rows, int32_t levels);
  void FreeShadeTable();
  void FreeTranslucencyTables();
  void FreeTables();
};
