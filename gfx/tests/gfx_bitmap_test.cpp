/*
 * Checks GFXBitmap and GFXBitmapArray in memory and through files: creation, views into a parent,
 * the PBMP and PBMA chunk forms and BMP pictures. The round-trip tests build pixels with Pattern
 * or MakeArray, turn them into bytes with Save or SaveArray, load those bytes again and compare
 * the pixels and often the bytes of a second save. The refusal tests take a good file and change
 * single fields at fixed offsets, so they depend on the exact layout the writers produce. The two
 * tests that use real files work below VOREL_BINARY_DIR, each in its own directory.
 */
#include "gfx/gfx_bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gfx/chunk_file.h"
#include "gfx/gfx_palette.h"

namespace {

using BitmapPtr = std::unique_ptr<GFXBitmap>;

std::vector<uint8_t> Save(const GFXBitmap& b, int32_t options) {
  BufferWStream s;
  EXPECT_TRUE(GFXBitmap::Write(&b, s, options));
  return s.bytes;
}

// The bytes are taken by value, so the stream works on a private copy that dies on return. The
// loaded bitmap must therefore hold its own pixels. A refused load comes back as a null pointer.
BitmapPtr LoadBytes(std::vector<uint8_t> bytes, int32_t options = 0) {
  const int32_t size = static_cast<int32_t>(bytes.size());
  bytes.reserve(1);  // a non-null block even when empty
  MemRWStream s(size, bytes.data());
  return BitmapPtr(GFXBitmap::Load(s, options));
}

// A bitmap whose pixel (x, y) is x * 7 + y * 13.
BitmapPtr Pattern(int w, int h) {
  BitmapPtr b(GFXBitmap::Create(w, h, 8));
  // Values wrap at 256: pixel (42, 40) is 294 + 520 = 814, stored as 46. Only the visible width is
  // written, so padding bytes keep whatever Create left in them.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b->Row(y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
  return b;
}

// Red and green differ so that swapped channels show: entry 200 is red 200, green 100, and entry
// 77 is red 77, green 38, as the halving rounds down. The tests hand the new palette to a bitmap's
// palette field and do not delete it themselves.
GFXPalette* RampPalette() {
  GFXPalette* p = new GFXPalette;
  for (int i = 0; i < 256; ++i) p->entries[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i / 2), 9, 4};
  return p;
}

// Rows are compared one at a time over a.width bytes, which leaves out strides and padding, so a
// view can be compared with its packed copy. The count is right for 8-bit pixels; 16-bit rows need
// twice as many bytes. A failed ASSERT leaves this function only, and the calling test carries on.
void ExpectSamePixels(const GFXBitmap& a, const GFXBitmap& b) {
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  for (int y = 0; y < a.height; ++y) EXPECT_EQ(std::memcmp(a.Row(y), b.Row(y), a.width), 0) << "row " << y;
}

TEST(GFXBitmap, CreateSetsStrideOwnershipAndOneLevel) {
  BitmapPtr b(GFXBitmap::Create(5, 3, 8));
  ASSERT_TRUE(b);
  // Rows are padded to a multiple of 4 bytes: 5 pixels take 8, and three rows make 24. The 16-bit
  // bitmap below has 3 x 2 = 6 bytes a row and is padded to 8 as well.
  EXPECT_EQ(b->stride, 8);
  EXPECT_EQ(b->dataSize, 24);
  EXPECT_EQ(b->flags, GFXBitmap::kOwnsPixels);
  EXPECT_EQ(b->detailLevelCount, 1);
  EXPECT_EQ(b->detailLevels[0], b->pixels);
  BitmapPtr w(GFXBitmap::Create(3, 2, 16));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->stride, 8);
  // Each of these must give null. The last would need 2^40 bytes, and a product worked out in 32
  // bits would wrap to 0 and look harmless.
  for (auto [width, height, bpp] : {std::tuple{0, 4, 8}, {4, 0, 8}, {-1, 4, 8}, {4, 4, 24}, {1 << 20, 1 << 20, 8}})
    EXPECT_FALSE(BitmapPtr(GFXBitmap::Create(width, height, bpp))) << width << "x" << height << "x" << bpp;
  GFXBitmap empty;
  EXPECT_EQ(empty.pixels, nullptr);
  EXPECT_EQ(empty.detailLevelCount, 0);
  EXPECT_EQ(empty.flags, 0u);
}

TEST(GFXBitmap, ATransparentBitmapLoadsWithItsOpaqueRunsAndTheFileStaysTheSame) {
  // Rows: a run in the middle, two runs, none, all opaque.
  BitmapPtr b(GFXBitmap::Create(40, 4, 8));
  std::memset(b->pixels, 0, size_t(b->stride) * 4);
  for (int x = 5; x < 30; ++x) b->Row(0)[x] = 3;
  for (int x = 0; x < 12; ++x) b->Row(1)[x] = 4;
  for (int x = 20; x < 40; ++x) b->Row(1)[x] = 5;
  for (int x = 0; x < 40; ++x) b->Row(3)[x] = 6;
  b->flags = (b->flags & ~7u) | GFXBitmap::kTransparent;
  const std::vector<uint8_t> file = Save(*b, 0);
  BitmapPtr loaded = LoadBytes(file);
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(loaded->HasOpaqueRuns());
  // One entry per row plus an end: the runs of row y are those from runRowStart[y] up to
  // runRowStart[y + 1]. Row 1 owns runs 1 and 2, and row 2 is empty because both its bounds are 3.
  EXPECT_EQ(loaded->runRowStart, (std::vector<uint32_t>{0, 1, 3, 3, 4}));
  const std::pair<int, int> want[] = {{5, 25}, {0, 12}, {20, 20}, {0, 40}};
  ASSERT_EQ(loaded->opaqueRuns.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(loaded->opaqueRuns[i].first, want[i].first) << i;
    EXPECT_EQ(loaded->opaqueRuns[i].length, want[i].second) << i;
  }
  EXPECT_EQ(Save(*loaded, 0), file);  // the runs live in memory only

  // Opaque bitmaps, and transparent ones whose runs are too short to pay, carry none.
  b->flags &= ~7u;
  EXPECT_FALSE(LoadBytes(Save(*b, 0))->HasOpaqueRuns());
  for (int x = 0; x < 40; ++x) b->Row(3)[x] = x % 3 == 0 ? 0 : 6;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 40; ++x) b->Row(y)[x] = x % 4 == 0 ? 0 : 7;
  b->flags |= GFXBitmap::kTransparent;
  std::memset(b->Row(2), 0, 40);
  for (int x = 0; x < 6; ++x) b->Row(0)[x] = 0;
  b->Row(0)[39] = 0;
  const std::vector<uint8_t> scattered = Save(*b, 0);
  BitmapPtr short_runs = LoadBytes(scattered);
  EXPECT_FALSE(short_runs->HasOpaqueRuns());
  // Those carry each row's opaque extent instead: row 0 from 6 to 38, row 2 none.
  ASSERT_EQ(short_runs->rowExtents.size(), 4u);
  // Pairs of first column and length, not first and last. Row 0 keeps columns 6 to 38, so 38 - 6 +
  // 1 = 33; row 3 loses columns 0 and 39, both multiples of 3, and keeps 38. A row without opaque
  // pixels is {0, 0}.
  const std::pair<int, int> extents[] = {{6, 33}, {1, 39}, {0, 0}, {1, 38}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(short_runs->rowExtents[i].first, extents[i].first) << i;
    EXPECT_EQ(short_runs->rowExtents[i].length, extents[i].second) << i;
  }
  EXPECT_EQ(Save(*short_runs, 0), scattered);
  short_runs->Free();
  EXPECT_FALSE(short_runs->HasRowExtents());
  loaded->Free();
  EXPECT_FALSE(loaded->HasOpaqueRuns());
}

// Rectangles include their right and bottom edges, so {2, 3, 5, 6} is 4 by 4. The view keeps the
// parent's stride of 16 and starts at the parent's pixel (2, 3), without kOwnsPixels.
TEST(GFXBitmap, SubBitmapIsAViewIntoItsParent) {
  auto parent = Pattern(16, 8);
  BitmapPtr sub(GFXBitmap::CreateSubBitmap(parent.get(), {2, 3, 5, 6}));
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->width, 4);
  EXPECT_EQ(sub->height, 4);
  EXPECT_EQ(sub->stride, 16);
  EXPECT_EQ(sub->pixels, parent->Row(3) + 2);
  EXPECT_EQ(sub->flags & GFXBitmap::kOwnsPixels, 0u);
  sub->Row(1)[1] = 0xEE;
  EXPECT_EQ(parent->Row(4)[3], 0xEE);
  // A view in the bottom-right corner saves without reading past the parent's block.
  BitmapPtr corner(GFXBitmap::CreateSubBitmap(parent.get(), {10, 7, 15, 7}));
  ASSERT_TRUE(corner);
  // The view starts at byte 7 x 16 + 10 = 122 of the parent's 128, which leaves exactly its 6
  // pixels. Copying a padded row of 8 bytes would run 2 bytes past the block.
  auto reloaded = LoadBytes(Save(*corner, 0));
  ASSERT_TRUE(reloaded);
  ExpectSamePixels(*corner, *reloaded);
  auto bmp = LoadBytes(Save(*corner, GFXBitmap::kSaveBmp));
  ASSERT_TRUE(bmp);
  ExpectSamePixels(*corner, *bmp);
  // Column 16 is one past the parent's last column, 15, and the next rectangle has its right edge
  // left of its left edge. Neither is clipped; both give null.
  EXPECT_FALSE(BitmapPtr(GFXBitmap::CreateSubBitmap(parent.get(), {10, 0, 16, 2})));
  EXPECT_FALSE(BitmapPtr(GFXBitmap::CreateSubBitmap(parent.get(), {3, 2, 2, 2})));
  // Locals are destroyed in reverse order, which would free the parent last. Resetting it here
  // makes the views outlive it, so their destructors must not touch its pixels.
  parent.reset();  // the views do not free the parent's pixels
}

TEST(GFXBitmap, PbmpRoundTripKeepsPixelsFlagsAndPalette) {
  auto b = Pattern(13, 7);
  b->flags |= GFXBitmap::kTransparent | 0x100;
  b->palette = RampPalette();
  const auto bytes = Save(*b, GFXBitmap::kKeepPalette);
  EXPECT_EQ(std::memcmp(bytes.data(), "PBMP", 4), 0);
  EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16, static_cast<int>(bytes.size()) - 8);
  auto q = LoadBytes(bytes, GFXBitmap::kKeepPalette);
  ASSERT_TRUE(q);
  ExpectSamePixels(*b, *q);
  EXPECT_EQ(q->flags, b->flags);
  EXPECT_EQ(q->Attribute(), GFXBitmap::kTransparent);
  EXPECT_EQ(q->stride, 16);
  ASSERT_TRUE(q->palette);
  EXPECT_EQ(q->palette->entries[200].red, 200);
  EXPECT_EQ(q->palette->entries[200].green, 100);
  EXPECT_EQ(Save(*q, GFXBitmap::kKeepPalette), bytes);
  // Without option bit 0 the palette chunk is skipped.
  auto np = LoadBytes(bytes, 0);
  ASSERT_TRUE(np);
  EXPECT_EQ(np->palette, nullptr);
  ExpectSamePixels(*b, *np);
  // Saved without the option, no palette chunk is written.
  EXPECT_LT(Save(*b, 0).size(), bytes.size() - 1000);
}

// Round trips at the limits: the smallest bitmap, padded rows, 16-bit pixels, every detail
// level, a view that does not own its pixels, and the largest side; the form and a BMP alike.
TEST(GFXBitmap, EveryFormRoundTripsAtItsLimits) {
  struct Case {
    const char* what;
    int width, height, bits, levels;
    bool view, palette, bmp;
  };
  const Case cases[] = {
      {"one pixel", 1, 1, 8, 1, false, false, false},
      {"padded rows", 13, 3, 8, 1, false, true, false},
      {"16-bit", 5, 4, 16, 1, false, false, false},
      {"nine detail levels", 256, 256, 8, GFXBitmap::kMaxDetailLevels, false, true, false},
      {"a view into a parent", 6, 5, 8, 1, true, false, false},
      {"the widest side", 16384, 1, 8, 1, false, false, false},
      {"a one-pixel BMP", 1, 1, 8, 1, false, true, true},
      {"a padded BMP", 7, 9, 8, 1, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BitmapPtr parent;
    BitmapPtr b;
    if (c.view) {
      // The parent is 3 columns and 2 rows larger than the view, and the view starts at (1, 1), so
      // parent pixels surround it on all sides. `parent` is declared before `b` and is thus
      // destroyed after it.
      parent = Pattern(c.width + 3, c.height + 2);
      b.reset(GFXBitmap::CreateSubBitmap(parent.get(), {1, 1, c.width, c.height}));
    } else if (c.levels > 1) {
      b.reset(GFXBitmap::CreateWithDetailLevels(c.width, c.height, c.levels));
      for (int32_t i = 0; i < b->dataSize; ++i) b->pixels[i] = static_cast<uint8_t>(i * 11 + 3);
    } else {
      b.reset(GFXBitmap::Create(c.width, c.height, c.bits));
      for (int32_t i = 0; i < b->dataSize; ++i) b->pixels[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    ASSERT_TRUE(b);
    if (c.palette) b->palette = RampPalette();
    const int32_t options = c.bmp ? GFXBitmap::kSaveBmp : GFXBitmap::kKeepPalette;
    const auto bytes = Save(*b, options);
    auto q = LoadBytes(bytes, GFXBitmap::kKeepPalette);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->bitsPerPixel, c.bits);
    ASSERT_EQ(q->width, c.width);
    ASSERT_EQ(q->height, c.height);
    const int32_t rowBytes = c.width * c.bits / 8;
    for (int y = 0; y < c.height; ++y) EXPECT_EQ(std::memcmp(q->Row(y), b->Row(y), rowBytes), 0) << "row " << y;
    // A BMP holds one picture, and its writer adds a colour table even without a palette, so the
    // checks on levels, stored size and palette below fit the chunk form only.
    if (c.bmp) continue;
    EXPECT_EQ(q->detailLevelCount, c.levels);
    // A view is stored packed to its own stride, not its parent's.
    EXPECT_EQ(q->dataSize, c.view ? c.height * GFXBitmap::StrideFor(c.width, c.bits) : b->dataSize);
    // 256 halves eight times down to 1, so the ninth level is a single pixel and one byte is all
    // that can be compared there. With one level this looks at the first byte of the picture.
    EXPECT_EQ(std::memcmp(q->detailLevels[c.levels - 1], b->detailLevels[c.levels - 1], 1), 0);
    EXPECT_EQ(q->palette != nullptr, c.palette);
    if (!c.view) {
      EXPECT_EQ(Save(*q, options), bytes);
    }
  }
}

TEST(GFXBitmap, BmpEitherRowOrderLoadsTheSame) {
  auto b = Pattern(6, 5);
  b->palette = RampPalette();
  auto bottomUp = Save(*b, GFXBitmap::kSaveBmp);
  // 14 bytes of file header, 40 of picture header and 256 x 4 of colour table put the pixels at
  // 1078. Each of the five rows of 6 pixels is padded to 8 bytes.
  ASSERT_EQ(bottomUp.size(), 1078u + 5 * 8);
  EXPECT_EQ(bottomUp[0], 'B');
  EXPECT_EQ(bottomUp[10], 0x36);  // pixel offset 1078
  EXPECT_EQ(bottomUp[11], 0x04);
  // The first stored row is the bitmap's bottom row.
  EXPECT_EQ(std::memcmp(bottomUp.data() + 1078, b->Row(4), 6), 0);
  // The same picture top-down: negative height and rows in display order.
  auto topDown = bottomUp;
  // The height field lies at 14 + 8 = 22. A negative height is how BMP marks rows stored from the
  // top, so loading must use its absolute value and leave the rows unflipped.
  const int32_t negative = -5;
  std::memcpy(topDown.data() + 22, &negative, 4);
  for (int y = 0; y < 5; ++y) std::memcpy(topDown.data() + 1078 + y * 8, b->Row(y), 8);
  auto a = LoadBytes(bottomUp, GFXBitmap::kKeepPalette);
  auto c = LoadBytes(topDown, GFXBitmap::kKeepPalette);
  ASSERT_TRUE(a);
  ASSERT_TRUE(c);
  ExpectSamePixels(*b, *a);
  ExpectSamePixels(*b, *c);
  ASSERT_TRUE(a->palette);
  EXPECT_EQ(a->palette->entries[77].red, 77);
  EXPECT_EQ(a->palette->entries[77].green, 38);
  EXPECT_EQ(a->palette->entries[77].flags, 4);
  EXPECT_EQ(LoadBytes(bottomUp, 0)->palette, nullptr);
}

// A palette chunk followed by a Windows picture: the picture's own palette takes its place and
// the first is freed (the sanitizer's leak check sees it otherwise).
TEST(GFXBitmap, APaletteBeforeAWindowsPictureIsNotLost) {
  auto b = Pattern(6, 5);
  b->palette = RampPalette();
  BufferWStream pal;
  ASSERT_TRUE(GFXPalette::Write(b->palette, pal, 0));
  std::vector<uint8_t> bytes = pal.bytes;
  const auto bmp = Save(*b, GFXBitmap::kSaveBmp);
  bytes.insert(bytes.end(), bmp.begin(), bmp.end());
  auto a = LoadBytes(bytes, GFXBitmap::kKeepPalette);
  ASSERT_TRUE(a);
  ASSERT_TRUE(a->palette);
  EXPECT_EQ(a->palette->entries[77].red, 77);
  ExpectSamePixels(*b, *a);
}

TEST(GFXBitmap, BmpSaveLeavesPixelsAndUsesAGreyRampWithoutPalette) {
  auto b = Pattern(9, 4);
  // The file holds the rows bottom first, so the writer has to reverse them on the way out; this
  // copy, padding included, shows that it does not reorder the bitmap itself.
  std::vector<uint8_t> before(b->pixels, b->pixels + b->dataSize);
  auto bytes = Save(*b, GFXBitmap::kSaveBmp);
  EXPECT_EQ(std::vector<uint8_t>(b->pixels, b->pixels + b->dataSize), before);
  // Entry i of the table is (i, i, i, 0).
  EXPECT_EQ(bytes[54 + 4 * 200], 200);
  EXPECT_EQ(bytes[54 + 4 * 200 + 2], 200);
  EXPECT_EQ(bytes[54 + 4 * 200 + 3], 0);
  const int32_t height = bytes[22] | bytes[23] << 8;
  EXPECT_EQ(height, 4);
  BitmapPtr w(GFXBitmap::Create(4, 4, 16));
  BufferWStream s;
  EXPECT_FALSE(GFXBitmap::Write(w.get(), s, GFXBitmap::kSaveBmp));
}

// What the writers cannot store they refuse with the reason, adding nothing.
TEST(GFXBitmap, WritersRefuseWhatTheyCannotStoreAndSayWhy) {
  BitmapPtr deep(GFXBitmap::Create(4, 4, 16));
  GFXBitmap empty;
  GFXBitmapArray holed;
  holed.count = 2;
  // The trailing () sets both slots to null, so slot 1 stays a hole and the refusal has to name it
  // by that index. release() hands the other bitmap over to the array.
  holed.bitmaps = new GFXBitmap*[2]();
  holed.bitmaps[0] = Pattern(2, 2).release();
  GFXBitmapArray fine;
  const struct {
    const char* what;
    std::function<bool(std::vector<uint8_t>*, std::string*)> store;
    const char* why;
  } cases[] = {
      {"a 16-bit BMP", [&](auto* out, auto* why) { return GFXBitmap::Store(deep.get(), GFXBitmap::kSaveBmp, out, why); },
       "bits per pixel: a BMP is written from 8, not 16"},
      {"no pixels", [&](auto* out, auto* why) { return GFXBitmap::Store(&empty, 0, out, why); }, "bitmap: has no pixels"},
      {"an empty slot", [&](auto* out, auto* why) { return GFXBitmapArray::Store(&holed, 0, out, why); },
       "bitmap 1: has no pixels"},
      {"an array as BMPs", [&](auto* out, auto* why) { return GFXBitmapArray::Store(&fine, GFXBitmap::kSaveBmp, out, why); },
       "options: an array holds bitmap chunks, not BMP pictures"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> out;
    std::string why;
    EXPECT_FALSE(c.store(&out, &why));
    EXPECT_EQ(why, c.why);
    EXPECT_TRUE(out.empty());
  }
}

TEST(GFXBitmap, FilesRoundTripByName) {
  const auto dir = std::filesystem::path(VOREL_BINARY_DIR) / "gfx_bitmap_test";
  std::filesystem::create_directories(dir);
  auto b = Pattern(20, 10);
  b->palette = RampPalette();
  // The name has no extension and is the same for all three options, so LoadFile must tell a BMP
  // from a chunk file by its contents. Option 0 is the one that stores no palette.
  for (int32_t options : {0, GFXBitmap::kKeepPalette, GFXBitmap::kSaveBmp}) {
    const auto path = (dir / "pic").string();
    ASSERT_TRUE(GFXBitmap::SaveFile(b.get(), path.c_str(), options));
    BitmapPtr q(GFXBitmap::LoadFile(path.c_str(), GFXBitmap::kKeepPalette));
    ASSERT_TRUE(q) << options;
    ExpectSamePixels(*b, *q);
    EXPECT_EQ(q->palette != nullptr, options != 0);
  }
  EXPECT_FALSE(BitmapPtr(GFXBitmap::LoadFile((dir / "missing").string().c_str(), 0)));
  EXPECT_FALSE(GFXBitmap::SaveFile(b.get(), (dir / "no" / "such" / "dir").string().c_str(), 0));
}

// Byte patches of a valid file that must be refused.
TEST(GFXBitmap, BadFilesAreRefused) {
  auto b = Pattern(8, 4);
  b->palette = RampPalette();
  const auto good = Save(*b, GFXBitmap::kKeepPalette);
  // That puts the head's body at 16: chunk count at 16, width at 20, height at 24 and bits at 28.
  // The data size is at 40, and the level count is the last four bytes of the file.
  const auto plain = Save(*b, 0);  // PBMP(8) head(8+20) data(8+32) DETL(8+4)
  const auto bmp = Save(*b, GFXBitmap::kSaveBmp);
  // The vector is taken by value, so the good file stays intact and calls can nest, as the huge
  // size does to change both width and height.
  auto patch32 = [](std::vector<uint8_t> v, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return v;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Several values sit just over a limit: 31 data bytes against 8 x 4 = 32, two levels in a file
  // holding the pixels of one, 257 colours. In the BMP, width is at 18, height at 22, compression
  // at 30 and colours used at 46. INT_MIN is there because it has no positive counterpart to use
  // as a top-down height.
  std::vector<Case> cases = {
      {"empty", {}},
      {"unknown first chunk", patch32(plain, 0, 0x41414141)},
      {"zero width", patch32(plain, 20, 0)},
      {"negative height", patch32(plain, 24, 0xFFFFFFFF)},
      {"huge size", patch32(patch32(plain, 20, 100000), 24, 100000)},
      {"bits per pixel 24", patch32(plain, 28, 24)},
      {"data shorter than the rows", patch32(plain, 40, 31)},
      {"data past end", patch32(plain, 40, 0x7FFFFFFF)},
      {"detail count 10", patch32(plain, plain.size() - 4, 10)},
      {"detail count 0", patch32(plain, plain.size() - 4, 0)},
      {"detail levels past data", patch32(plain, plain.size() - 4, 2)},
      {"head count 0", patch32(plain, 16, 0)},
      {"head count past end", patch32(plain, 16, 3)},
      {"BMP 24-bit", [&] {
         // The bit count is a 16-bit field with compression right behind it at 30, so a four-byte
         // patch at 28 would change both.
         auto v = bmp;
         v[28] = 24;
         return v;
       }()},
      {"BMP compressed", patch32(bmp, 30, 1)},
      {"BMP zero width", patch32(bmp, 18, 0)},
      {"BMP colours over 256", patch32(bmp, 46, 257)},
      {"BMP height INT_MIN", patch32(bmp, 22, 0x80000000u)},
  };
  // Keyed by the exact text of `what`. A case without an entry only has to give some reason, so
  // renaming a case means renaming its key.
  const std::map<std::string, std::string> kReasons = {
      {"empty", "chunk header: runs past the end"},
      {"unknown first chunk", "chunk \"AAAA\": is not a bitmap's"},
      {"zero width", "head: 0 x 4 at 8 bits is not a bitmap's size"},
      {"bits per pixel 24", "head: 8 x 4 at 24 bits is not a bitmap's size"},
      {"data shorter than the rows", "data: size 31 is not 32 to 64 bytes"},
      {"data past end", "chunk \"data\": size 2147483647 runs past its parent"},
      {"detail count 10", "DETL: level count 10 is not 1 to 9"},
      {"detail levels past data", "DETL: 2 levels do not fit the pixels"},
      {"head count 0", "bitmap: no \"data\" chunk"},
      {"head count past end", "bitmap: ends before the chunks its head counts"},
      {"BMP 24-bit", "BMP bit count: 24 is not 8"},
      {"BMP compressed", "BMP compression: 1 is not 0"},
      {"BMP zero width", "BMP size: 0 x 4 is not allowed"},
      {"BMP colours over 256", "BMP colours used: 257 is over 256"},
  };
  for (size_t cut : {3ul, 10ul, 30ul, 60ul, 1000ul, good.size() - 1})
    cases.push_back({"truncated PBMP", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))});
  // 20 cuts the picture header, 60 the colour table, 1077 falls one byte short of the first pixel,
  // and the last cut loses a single pixel byte.
  for (size_t cut : {20ul, 60ul, 1077ul, bmp.size() - 1})
    cases.push_back({"truncated BMP", std::vector<uint8_t>(bmp.begin(), bmp.begin() + static_cast<long>(cut))});
  for (auto& c : cases) {
    EXPECT_FALSE(LoadBytes(c.bytes, GFXBitmap::kKeepPalette)) << c.what;
    // Reading into an existing bitmap leaves it empty, never half-built.
    GFXBitmap into;
    const int32_t size = static_cast<int32_t>(c.bytes.size());
    c.bytes.reserve(1);
    MemRWStream s(size, c.bytes.data());
    std::string why;
    EXPECT_FALSE(GFXBitmap::Read(&into, s, GFXBitmap::kKeepPalette, &why)) << c.what;
    // The refusal names the chunk or field.
    const auto named = kReasons.find(c.what);
    if (named != kReasons.end()) {
      EXPECT_EQ(why, named->second) << c.what;
    } else {
      EXPECT_FALSE(why.empty()) << c.what;
    }
    EXPECT_EQ(into.pixels, nullptr) << c.what;
    EXPECT_EQ(into.palette, nullptr) << c.what;
  }
}

// ---- arrays ----

using ArrayPtr = std::unique_ptr<GFXBitmapArray>;

// Bitmap i is 4 + i by 2 + i, so two swapped bitmaps fail on size alone. Records are 6 bytes each,
// and ids run 5, 15, 25 and so on, ascending with gaps so that lookups between them can miss. A
// count of 0 is allowed and gives an empty block of pointers.
ArrayPtr MakeArray(int n, bool user, bool ids) {
  ArrayPtr a(new GFXBitmapArray);
  a->count = n;
  a->bitmaps = new GFXBitmap*[n];
  for (int i = 0; i < n; ++i) a->bitmaps[i] = Pattern(4 + i, 2 + i).release();
  if (user) {
    a->userRecordSize = 6;
    a->userRecords = new uint8_t[n * 6];
    for (int i = 0; i < n * 6; ++i) a->userRecords[i] = static_cast<uint8_t>(i * 3);
  }
  if (ids) {
    a->idMap = new int32_t[n];
    for (int i = 0; i < n; ++i) a->idMap[i] = 10 * i + 5;
  }
  return a;
}

std::vector<uint8_t> SaveArray(const GFXBitmapArray& a) {
  BufferWStream s;
  EXPECT_TRUE(GFXBitmapArray::Write(&a, s, 0));
  return s.bytes;
}

ArrayPtr LoadArray(std::vector<uint8_t> bytes) {
  const int32_t size = static_cast<int32_t>(bytes.size());
  bytes.reserve(1);  // a non-null block even when empty
  MemRWStream s(size, bytes.data());
  return ArrayPtr(GFXBitmapArray::Load(s, 0));
}

TEST(GFXBitmapArray, RoundTripWithAndWithoutUserRecordsAndIds) {
  for (bool user : {false, true}) {
    for (bool ids : {false, true}) {
      auto a = MakeArray(4, user, ids);
      const auto bytes = SaveArray(*a);
      EXPECT_EQ(std::memcmp(bytes.data(), "PBMA", 4), 0);
      EXPECT_EQ(bytes[4] | bytes[5] << 8, static_cast<int>(bytes.size()) - 8);
      // The head counts the chunks that follow it: four bitmaps plus one each for user records and
      // ids, with the bools adding 0 or 1.
      EXPECT_EQ(bytes[16], 4 + user + ids);
      auto q = LoadArray(bytes);
      ASSERT_TRUE(q);
      ASSERT_EQ(q->count, 4);
      for (int i = 0; i < 4; ++i) ExpectSamePixels(*a->bitmaps[i], *q->bitmaps[i]);
      EXPECT_EQ(q->userRecords != nullptr, user);
      if (user) {
        EXPECT_EQ(q->userRecordSize, 6);
        EXPECT_EQ(std::memcmp(q->userRecords, a->userRecords, 24), 0);
      }
      EXPECT_EQ(q->idMap != nullptr, ids);
      EXPECT_EQ(SaveArray(*q), bytes);
    }
  }
}

TEST(GFXBitmapArray, AnEmptyArrayAndOneOfManyRoundTrip) {
  for (int n : {0, 1, 40}) {
    SCOPED_TRACE(n);
    auto a = MakeArray(n, n > 0, n > 0);
    const auto bytes = SaveArray(*a);
    auto q = LoadArray(bytes);
    ASSERT_TRUE(q);
    ASSERT_EQ(q->count, n);
    EXPECT_EQ(q->userRecordSize, n > 0 ? 6 : 0);
    for (int i = 0; i < n; ++i) {
      ExpectSamePixels(*a->bitmaps[i], *q->bitmaps[i]);
      EXPECT_EQ(q->idMap[i], 10 * i + 5);
    }
    EXPECT_EQ(SaveArray(*q), bytes);
  }
}

TEST(GFXBitmapArray, FindIndex) {
  auto plain = MakeArray(3, false, false);
  EXPECT_EQ(GFXBitmapArray::FindIndex(plain.get(), 2), 2);
  // Without an id map the argument comes back unchecked, even 99 for three bitmaps, so a caller
  // has to test the range itself.
  EXPECT_EQ(GFXBitmapArray::FindIndex(plain.get(), 99), 99);
  for (int n : {1, 2, 5, 8}) {
    auto keyed = MakeArray(n, false, true);  // ids 5, 15, 25, ...
    for (int i = 0; i < n; ++i) EXPECT_EQ(GFXBitmapArray::FindIndex(keyed.get(), 10 * i + 5), i);
    for (int id : {0, 6, -5, 10 * n + 5}) EXPECT_EQ(GFXBitmapArray::FindIndex(keyed.get(), id), -1) << id;
  }
}

TEST(GFXBitmapArray, BadFilesAreRefused) {
  auto a = MakeArray(3, true, true);
  const auto good = SaveArray(*a);
  auto patch32 = [](std::vector<uint8_t> v, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return v;
  };
  // PBMA(8) head(8: chunks at 16, count at 20) user(8 + 18 at 24) rmap at 50
  std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"count above the bitmaps present", patch32(good, 20, 4)},
      {"count below the bitmaps present", patch32(good, 20, 2)},
      {"negative count", patch32(good, 20, 0xFFFFFFFF)},
      {"huge count", patch32(good, 20, 0x10000000)},
      {"user size past end", patch32(good, 28, 0x7FFFFFF0)},
      {"rmap size not count x 4", patch32(good, 54, 8)},
  };
  for (size_t cut : {10ul, 24ul, 60ul, good.size() / 2, good.size() - 1})
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))});
  for (auto& [what, bytes] : cases) {
    EXPECT_FALSE(LoadArray(bytes)) << what;
    const int32_t size = static_cast<int32_t>(bytes.size());
    MemRWStream s(size, bytes.data());
    GFXBitmapArray into;
    std::string why;
    EXPECT_FALSE(GFXBitmapArray::Read(&into, s, 0, &why)) << what;
    EXPECT_FALSE(why.empty()) << what;
  }
  // 294 is the whole file less its first 8 bytes: 16 for the head, 26 for user, 20 for rmap, and
  // 64 + 80 + 88 for the bitmaps, each 56 bytes of chunks around its 8, 24 or 32 pixel bytes.
  const std::pair<std::vector<uint8_t>, std::string> named[] = {
      {patch32(good, 20, 0xFFFFFFFF), "head: bitmap count -1 is not 0 to 65536"},
      {patch32(good, 54, 8), "rmap: size 8 is not 4 x 3"},
      {patch32(good, 28, 0x7FFFFFF0), "chunk \"user\": size 2147483632 runs past its parent"},
      {std::vector<uint8_t>(good.begin(), good.begin() + 60), "chunk \"PBMA\": size 294 runs past the end"},
  };
  for (auto [bytes, reason] : named) {
    MemRWStream s(static_cast<int32_t>(bytes.size()), bytes.data());
    GFXBitmapArray into;
    std::string why;
    EXPECT_FALSE(GFXBitmapArray::Read(&into, s, 0, &why));
    EXPECT_EQ(why, reason);
  }
  BufferWStream s;
  EXPECT_FALSE(GFXBitmapArray::Write(a.get(), s, GFXBitmap::kSaveBmp));
}

}  // namespace

namespace {

TEST(GFXBitmap, FileNamesAreGamePaths) {
  const auto dir = std::filesystem::path(VOREL_BINARY_DIR) / "gfx_bitmap_paths";
  // Files left by an earlier run would upset the count of files below, so the directory starts out
  // empty.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "Art");
  auto b = Pattern(4, 4);
  const std::string saved = (dir / "Art" / "Pic.BMP").string();
  ASSERT_TRUE(GFXBitmap::SaveFile(b.get(), saved.c_str(), GFXBitmap::kSaveBmp));
  // Backslashes and another spelling of the case find the same file.
  const std::string other = dir.string() + "\\art\\pic.bmp";
  BitmapPtr q(GFXBitmap::LoadFile(other.c_str(), 0));
  ASSERT_TRUE(q);
  ExpectSamePixels(*b, *q);
  // Saving under another spelling replaces the existing file rather than adding one.
  ASSERT_TRUE(GFXBitmap::SaveFile(b.get(), other.c_str(), 0));
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir / "Art")) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  std::unique_ptr<GFXPalette> pal(GFXPalette::LoadFile(other.c_str()));
  EXPECT_FALSE(pal);  // a bitmap is not a palette
  // A file cut short is refused through the file stream too.
  const auto bytes = Save(*b, 0);  // what the file holds now
  // The BMP written first had 1078 + 16 = 1094 bytes and this form has 56 + 16 = 72, so equal
  // sizes show that the old contents were replaced whole, with no tail left behind.
  ASSERT_EQ(std::filesystem::file_size(saved), bytes.size());
  std::filesystem::resize_file(saved, bytes.size() - 1);
  EXPECT_FALSE(BitmapPtr(GFXBitmap::LoadFile(saved.c_str(), 0)));
}

}  // namespace

// A zero-filled file (or empty chunks before "head") is refused within its first few chunks, not
// skipped through to its end: a large one would otherwise cost time in proportion to its size.
TEST(GFXBitmapArray, EmptyChunksBeforeTheHeadEndTheReadAtOnce) {
  std::vector<uint8_t> zeros(1 << 20, 0);
  std::vector<uint8_t> bitmapZeros = zeros, repeated;
  std::memcpy(bitmapZeros.data(), "PBMP", 4);
  // These are well-formed PBMA chunks of size 0, 8000 bytes of them, so the reader meets a valid
  // tag again and again but no head.
  for (int i = 0; i < 1000; ++i) repeated.insert(repeated.end(), {'P', 'B', 'M', 'A', 0, 0, 0, 0});
  repeated.resize(1 << 20, 0);
  for (auto* bytes : {&zeros, &repeated}) {
    MemRWStream s(static_cast<int32_t>(bytes->size()), bytes->data());
    EXPECT_EQ(ArrayPtr(GFXBitmapArray::Load(s, 0)), nullptr);
    EXPECT_LE(s.GetPosition(), 8 * 9);
  }
  MemRWStream s(static_cast<int32_t>(bitmapZeros.size()), bitmapZeros.data());
  GFXBitmap into;
  EXPECT_FALSE(GFXBitmap::Read(&into, s, 0));
  EXPECT_LE(s.GetPosition(), 8 * 9);
  // A real array still loads.
  const auto good = SaveArray(*MakeArray(3, true, true));
  std::vector<uint8_t> copy = good;
  MemRWStream g(static_cast<int32_t>(copy.size()), copy.data());
  ArrayPtr loaded(GFXBitmapArray::Load(g, 0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->count, 3);
}
