// Bitmaps in memory ("PBMP" chunk files and Windows BMP) and indexed bitmap sets ("PBMA").
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rect.h"

class StreamIO;
class GFXPalette;

class GFXBitmap {
 public:
  static constexpr int kMaxDetailLevels = 9;
  // Drawing attribute in flags bits 0-2.
  static constexpr uint32_t kAttributeMask = 7;
  static constexpr uint32_t kTransparent = 1;  // colour 0 is not drawn
  static constexpr uint32_t kTranslucent = 4;  // 4 or 5
  static constexpr uint32_t kOwnsPixels = 8;
  // Options: bit 0 keeps an embedded palette; the top bit saves a Windows BMP.
  static constexpr int32_t kKeepPalette = 1;
  static constexpr int32_t kSaveBmp = INT32_MIN;

  GFXBitmap() = default;
  ~GFXBitmap() { Free(); }
  GFXBitmap(const GFXBitmap&) = delete;
  GFXBitmap& operator=(const GFXBitmap&) = delete;

  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;        // bytes per row, a multiple of 4
  int32_t bitsPerPixel = 0;  // 8 or 16
  int32_t dataSize = 0;      // bytes of pixel data, all detail levels included
  uint8_t* pixels = nullptr;  // top row of detail level 0
  GFXPalette* palette = nullptr;  // owned, may be null
  uint32_t flags = 0;
  uint8_t* detailLevels[kMaxDetailLevels] = {};
  int32_t detailLevelCount = 0;

  // The opaque runs of a transparent 8-bit bitmap, made when it is loaded and kept in memory
  // only: row y's runs are opaqueRuns[runRowStart[y]] up to opaqueRuns[runRowStart[y + 1]].
  // A blit copies them and skips what lies between. Absent when the bitmap has too many short
  // runs for that to pay.
  struct OpaqueRun {
    uint16_t first;
    uint16_t length;
  };
  std::vector<OpaqueRun> opaqueRuns;
  std::vector<uint32_t> runRowStart;
  bool HasOpaqueRuns() const { return !runRowStart.empty(); }
  // Instead, for one whose runs are too short: each row's opaque extent, from its first opaque
  // pixel to its last (length 0 for a row without any), so that the blend skips the rest.
  std::vector<OpaqueRun> rowExtents;
  int32_t extentTop = 0, extentBottom = -1;  // the first and last rows with an opaque pixel
  bool HasRowExtents() const { return !rowExtents.empty(); }
  // Makes the runs or extents from the pixels as they are now (or drops them); again after
  // changing them.
  void BuildOpaqueRuns();

  uint32_t Attribute() const { return flags & kAttributeMask; }
  uint8_t* Row(int32_t y) const { return pixels + static_cast<intptr_t>(y) * stride; }

  static int32_t StrideFor(int32_t width, int32_t bitsPerPixel);

  static GFXBitmap* Create(int32_t width, int32_t height, int32_t bitsPerPixel);
  // An 8-bit bitmap whose one pixel block holds `count` detail levels, each a quarter of the one
  // before, zeroed; null unless count is 1 to kMaxDetailLevels and, for more than one level, the
  // rows are packed (the width a multiple of 4).
  static GFXBitmap* CreateWithDetailLevels(int32_t width, int32_t height, int32_t count);
  static GFXBitmap* CreateSubBitmap(GFXBitmap* parent, const ScreenRect& rect);
  static void SetSubBitmap(GFXBitmap* bitmap, GFXBitmap* parent, const ScreenRect& rect);
  void Free();

  static GFXBitmap* Load(StreamIO& stream, int32_t options);
  // False with *why (when given) naming the chunk or field that was refused.
  static bool Read(GFXBitmap* bitmap, StreamIO& stream, int32_t options, std::string* why = nullptr);
  // The same from a bitmap chunk's content held whole.
  static bool ReadChunks(GFXBitmap* bitmap, const uint8_t* bytes, size_t size, int32_t options,
                         std::string* why = nullptr);
  static GFXBitmap* LoadFile(const char* fileName, int32_t options);
  static bool SaveFile(const GFXBitmap* bitmap, const char* fileName, int32_t options);
  static bool Write(const GFXBitmap* bitmap, StreamIO& stream, int32_t options);
  // The bytes Write puts, appended; false, with *why (when given), for a bitmap without pixels
  // or, as a BMP, one that is not 8-bit.
  static bool Store(const GFXBitmap* bitmap, int32_t options, std::vector<uint8_t>* bytes, std::string* why = nullptr);

  // Points detailLevels at the levels inside the pixel block; false when they do not fit.
  bool SetDetailLevels(int32_t count);
};

class GFXBitmapArray {
 public:
  GFXBitmapArray() = default;
  ~GFXBitmapArray() { Free(); }
  GFXBitmapArray(const GFXBitmapArray&) = delete;
  GFXBitmapArray& operator=(const GFXBitmapArray&) = delete;

  GFXBitmap** bitmaps = nullptr;  // owned, count entries
  uint8_t* userRecords = nullptr;  // owned, count x userRecordSize bytes, may be null
  int32_t* idMap = nullptr;        // owned, count ascending ids, may be null
  int32_t count = 0;
  int32_t userRecordSize = 0;

  GFXBitmap* Get(int32_t index) const { return index >= 0 && index < count ? bitmaps[index] : nullptr; }

  static GFXBitmapArray* Load(StreamIO& stream, int32_t options);
  static GFXBitmapArray* LoadFile(const char* fileName, int32_t options);
  static bool Read(GFXBitmapArray* array, StreamIO& stream, int32_t options, std::string* why = nullptr);
  static bool ReadChunks(GFXBitmapArray* array, const uint8_t* bytes, size_t size, int32_t options,
                         std::string* why = nullptr);
  static bool Write(const GFXBitmapArray* array, StreamIO& stream, int32_t options);
  static bool Store(const GFXBitmapArray* array, int32_t options, std::vector<uint8_t>* bytes,
                    std::string* why = nullptr);
  static bool SaveFile(const GFXBitmapArray* array, const char* fileName, int32_t options);
  static int32_t FindIndex(const GFXBitmapArray* array, int32_t id);
  void Free();
};
