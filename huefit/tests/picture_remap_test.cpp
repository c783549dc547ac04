/*
 * Checks the in-memory remap without running the program: pictures and palettes are built as byte
 * vectors, passed through ReadPictureLayout and RemapPicture, and inspected at fixed BMP offsets.
 * Most conversions go through Convert, which stops at the first failing step. The palette used has
 * 256 different colours, so a pixel with an exact palette colour has one right index. The refusal
 * tests call ReadPictureLayout alone on pictures damaged in one place each.
 */
#include "huefit/picture_remap.h"

#include <gtest/gtest.h>

#include "huefit/tests/huefit_fixtures.h"

namespace {

using datakit::remap::BmpLayout;
using datakit::remap::MakeBmp24;
using datakit::remap::MakeBmp8;
using datakit::remap::MakeRiffPalette;
using huefit_test::Get16;
using huefit_test::Get32;
using huefit_test::PixelAt;
using huefit_test::Put32;

// Loading must report all 256 entries; a smaller count would leave start colours in the palette
// and make the index checks in the tests meaningless.
HuefitPalette LoadedPalette() {
  HuefitPalette pal;
  const std::vector<uint8_t> riff = MakeRiffPalette(huefit_test::GamePalette());
  EXPECT_EQ(pal.SetFromRiff(riff.data(), riff.size()), 256);
  return pal;
}

// Parses and remaps; the result code of whichever step failed.
HuefitResult Convert(std::vector<uint8_t>& file, const HuefitPalette& pal, bool parse = true) {
  // The layout holds offsets into these very bytes, so the file must not change between the two
  // calls.
  PictureLayout layout;
  const HuefitResult r = ReadPictureLayout(file, parse, layout);
  return r != HuefitResult::kDone ? r : RemapPicture(file, layout, pal);
}

// BMP table entries are stored as blue, green, red and a reserved byte. The reserved byte is not
// compared here because the 8-bit remap may keep a value of the source in it.
void ExpectTableIsPalette(const std::vector<uint8_t>& bmp, size_t at, int count) {
  const std::vector<RGBEntry> game = huefit_test::GamePalette();
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bmp[at + 4 * i], game[i].b);
    EXPECT_EQ(bmp[at + 4 * i + 1], game[i].g);
    EXPECT_EQ(bmp[at + 4 * i + 2], game[i].r);
  }
}

TEST(HuefitPalette, StartsWithStaticColoursAndBlack) {
  HuefitPalette pal;
  // The 20 static colours are split in two: 0-9 go to the same indices, and 10-19 go to 246-255.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(pal[i].r, kStaticColors[i].r);
    EXPECT_EQ(pal[246 + i].b, kStaticColors[10 + i].b);
  }
  for (int i = 10; i < 246; ++i) EXPECT_EQ(pal[i].r + pal[i].g + pal[i].b, 0) << i;
}

TEST(HuefitPalette, RiffEntriesAreTheWholeEntriesBehindTheHeader) {
  const std::vector<RGBEntry> game = huefit_test::GamePalette();
  // A remainder of less than four bytes is dropped: 27 bytes hold 3 behind the header and give no
  // entry, and 38 bytes hold 14 and give 3. With 1224 bytes there are 300 whole entries, of which
  // 256 count.
  struct Case {
    size_t bytes;
    int entries;
  } cases[] = {{0, 0}, {24, 0}, {27, 0}, {28, 1}, {24 + 4 * 3 + 2, 3}, {24 + 1024, 256}, {24 + 4 * 300, 256}};
  // The 44 entries behind the game palette have a colour of their own, and one buffer serves every
  // case because only the length passed in changes.
  std::vector<RGBEntry> big(300, RGBEntry{9, 8, 7});
  std::copy(game.begin(), game.end(), big.begin());
  std::vector<uint8_t> riff = MakeRiffPalette(big);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    HuefitPalette pal;
    EXPECT_EQ(pal.SetFromRiff(riff.data(), c.bytes), c.entries);
    // Entries past the returned count must still equal those of a palette that was never loaded.
    const HuefitPalette fresh;
    for (int i = 0; i < 256; ++i) {
      const RGBEntry want = i < c.entries ? game[i] : fresh[i];
      ASSERT_TRUE(pal[i].r == want.r && pal[i].g == want.g && pal[i].b == want.b) << i;
    }
  }
}

TEST(PictureKind, FromTheExtensionWithoutRegardToCase) {
  // Only the last extension of the file name counts: "pic.bmp.tga" is no BMP, and the dot in the
  // folder name of "dir.bmp/file" is not taken for one.
  struct Case {
    const char* path;
    int kind;
  } cases[] = {{"a.bmp", 3}, {"/x/A.BMP", 3}, {"b.Bmp", 3}, {"c.gif", 4}, {"d.AVI", 5}, {"e.tga", 0},
               {"noext", 0}, {"dir.bmp/file", 0}, {"pic.bmp.tga", 0}, {"pic.tga.bmp", 3}};
  for (const Case& c : cases) EXPECT_EQ(PictureKindFromExtension(c.path), c.kind) << c.path;
}

TEST(RemapTrueColour, OnePixelGivesA1082ByteFile) {
  std::vector<uint8_t> file = MakeBmp24(1, 1, {{255, 0, 0}});
  ASSERT_EQ(Convert(file, LoadedPalette()), HuefitResult::kDone);
  ASSERT_EQ(file.size(), 1082u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(Get32(file, 2), 1082u);
  EXPECT_EQ(Get32(file, 10), 1078u);
  EXPECT_EQ(Get32(file, 14), 40u);
  EXPECT_EQ(Get16(file, 28), 8);
  EXPECT_EQ(Get32(file, 34), 4u);  // image size as it was
  ExpectTableIsPalette(file, 54, 256);
  // Byte 57 is 54 + 3, the reserved byte of the first table entry, which is zero in a newly made
  // table.
  EXPECT_EQ(file[57], 0);
  EXPECT_EQ(file[1078], 249);  // pure red is static colour 249
}

TEST(RemapTrueColour, PaletteColoursComeOutAsTheirIndicesInBothRowOrders) {
  const std::vector<RGBEntry> game = huefit_test::GamePalette();
  const int w = 5, h = 3;
  std::vector<uint8_t> want(w * h);
  // The picks include both ends of the two static blocks (0, 9, 246, 255) and of the ramp between
  // them (10, 245), where an index off by one would show.
  const uint8_t picks[] = {0, 9, 246, 255, 10, 245, 128, 77, 200, 1, 7, 250, 31, 99, 12};
  std::vector<RGBEntry> pixels;
  for (int i = 0; i < w * h; ++i) {
    want[i] = picks[i];
    pixels.push_back(game[picks[i]]);
  }
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown);
    BmpLayout layout;
    layout.topDown = topDown;
    std::vector<uint8_t> file = MakeBmp24(w, h, pixels, layout);
    ASSERT_EQ(Convert(file, LoadedPalette()), HuefitResult::kDone);
    // Five 8-bit pixels are padded to a row of 8 bytes, so three rows end the file at 1078 + 24 =
    // 1102.
    ASSERT_EQ(file.size(), 1078u + 8 * h);
    EXPECT_EQ(int32_t(Get32(file, 22)), topDown ? -h : h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) EXPECT_EQ(PixelAt(file, x, y), want[y * w + x]) << x << "," << y;
    // Padding has to be written as zeros; bytes left over from the wider 24-bit rows would show up
    // here.
    for (int y = 0; y < h; ++y)
      for (int pad = w; pad < 8; ++pad) EXPECT_EQ(file[1078 + 8 * y + pad], 0);
  }
}

TEST(RemapTrueColour, StartPaletteTakesNearestWithTiesToTheLowestIndex) {
  // In this palette black stands at 0 and at 10-245, so the dark grey pixel has 237 equally near
  // entries and the lowest must win.
  HuefitPalette start;  // what a 24-byte palette file leaves
  const std::vector<uint8_t> riff24 = MakeRiffPalette({});
  EXPECT_EQ(start.SetFromRiff(riff24.data(), riff24.size()), 0);
  std::vector<uint8_t> file = MakeBmp24(3, 1, {{10, 10, 10}, {250, 5, 5}, {0, 0, 140}});
  ASSERT_EQ(Convert(file, start), HuefitResult::kDone);
  EXPECT_EQ(PixelAt(file, 0, 0), 0);    // black is in 0 and all of 10-245
  EXPECT_EQ(PixelAt(file, 1, 0), 249);  // nearest to red
  EXPECT_EQ(PixelAt(file, 2, 0), 4);    // nearest to dark blue
  for (int i = 10; i < 246; ++i) ASSERT_EQ(file[54 + 4 * i] | file[55 + 4 * i] | file[56 + 4 * i], 0);
}

TEST(RemapTrueColour, LongerInformationHeaderIsWrittenAsTheFortyByteOne) {
  BmpLayout layout;
  // The source has 84 header bytes more than the 40-byte form. The output drops them, so its table
  // starts at 54 and its pixels at 1078, as for any other 24-bit source.
  layout.infoSize = 124;
  std::vector<uint8_t> file = MakeBmp24(2, 2, {{0, 0, 0}, {255, 255, 255}, {0, 255, 0}, {255, 0, 0}}, layout);
  ASSERT_EQ(Convert(file, LoadedPalette()), HuefitResult::kDone);
  ASSERT_EQ(file.size(), 1078u + 8);
  EXPECT_EQ(Get32(file, 14), 40u);
  EXPECT_EQ(PixelAt(file, 0, 0), 0);
  EXPECT_EQ(PixelAt(file, 1, 0), 255);
  EXPECT_EQ(PixelAt(file, 0, 1), 250);
  EXPECT_EQ(PixelAt(file, 1, 1), 249);
}

// An 8-bit picture whose table holds the palette's colours backwards: value v becomes 255 - v.
std::vector<uint8_t> BackwardsPicture(int w, int h, const BmpLayout& layout, std::vector<uint8_t>& values) {
  const std::vector<RGBEntry> game = huefit_test::GamePalette();
  std::vector<RGBEntry> table(256);
  for (int i = 0; i < 256; ++i) table[i] = game[255 - i];
  values.resize(w * h);
  // 37 is odd, so the values do not repeat within 256 pixels. They start 5, 42, 79, which must
  // come out as 250, 213, 176.
  for (int i = 0; i < w * h; ++i) values[i] = uint8_t(i * 37 + 5);
  return MakeBmp8(w, h, table, values, layout);
}

TEST(RemapEightBit, FullTableKeepsTheFileAndMakesPixelsPaletteIndices) {
  const int w = 6, h = 3;
  // With a full table the picture is changed in place, so the table stays behind the header
  // wherever that ends: at 54 for 40 bytes, at 122 for 108.
  for (uint32_t infoSize : {40u, 108u}) {
    for (bool topDown : {false, true}) {
      SCOPED_TRACE(testing::Message() << infoSize << " " << topDown);
      BmpLayout layout;
      layout.topDown = topDown;
      layout.infoSize = infoSize;
      std::vector<uint8_t> values;
      std::vector<uint8_t> file = BackwardsPicture(w, h, layout, values);
      const size_t table = 14 + infoSize;
      file[table + 4 * 7 + 3] = 0x5a;  // a reserved byte the remap keeps
      const size_t rowStart = Get32(file, 10);
      // Rows of six pixels take 8 bytes, so byte 6 is the first padding byte of the first stored
      // row.
      file[rowStart + 6] = 0xcc;  // row padding stays as it was
      std::vector<uint8_t> before = file;
      ASSERT_EQ(Convert(file, LoadedPalette()), HuefitResult::kDone);
      ASSERT_EQ(file.size(), before.size());
      EXPECT_TRUE(std::equal(file.begin(), file.begin() + table, before.begin()));  // headers untouched
      ExpectTableIsPalette(file, table, 256);
      EXPECT_EQ(file[table + 4 * 7 + 3], 0x5a);
      EXPECT_EQ(file[rowStart + 6], 0xcc);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(PixelAt(file, x, y), 255 - values[y * w + x]) << x << "," << y;
    }
  }
}

TEST(RemapEightBit, ShortTableGetsTheWholePaletteAndValuesPastItBecomeBlack) {
  const std::vector<RGBEntry> game = huefit_test::GamePalette();
  const std::vector<RGBEntry> table = {game[200], game[3], game[100], game[250]};
  const int w = 3, h = 2;
  const std::vector<uint8_t> values = {0, 1, 2, 3, 4, 255};
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown);
    BmpLayout layout;
    layout.topDown = topDown;
    // Four entries take only 16 bytes, so the file has to grow to hold 256: the pixels move from
    // offset 70 to 1078, and the size goes from 78 to 1086.
    layout.colorsUsed = 4;
    std::vector<uint8_t> file = MakeBmp8(w, h, table, values, layout);
    ASSERT_EQ(file.size(), 54u + 16 + 8);
    ASSERT_EQ(Convert(file, LoadedPalette()), HuefitResult::kDone);
    ASSERT_EQ(file.size(), 1078u + 8);
    EXPECT_EQ(Get32(file, 2), 1086u);
    EXPECT_EQ(Get32(file, 10), 1078u);
    // Offset 46 is the number of colours used; 0 means the full 256 of an 8-bit picture, so the
    // old 4 must not survive.
    EXPECT_EQ(Get32(file, 46), 0u);
    EXPECT_EQ(Get16(file, 28), 8);
    EXPECT_EQ(int32_t(Get32(file, 22)), topDown ? -h : h);
    ExpectTableIsPalette(file, 54, 256);
    // Values 0-3 follow the table to 200, 3, 100 and 250. Values 4 and 255 have no entry and count
    // as black, which is index 0.
    const uint8_t want[] = {200, 3, 100, 250, 0, 0};
    for (int i = 0; i < w * h; ++i) EXPECT_EQ(PixelAt(file, i % w, i / w), want[i]) << i;
  }
}

TEST(ReadPictureLayout, AcceptsALastRowWithoutPadding) {
  std::vector<uint8_t> file = MakeBmp24(1, 2, {{1, 2, 3}, {4, 5, 6}});
  // One 24-bit pixel takes 3 bytes and 1 of padding. No pixel lies in that last byte, so the file
  // is accepted, and the output has its padding again.
  file.resize(file.size() - 1);  // the last row's padding byte is missing
  ASSERT_EQ(Convert(file, LoadedPalette()), HuefitResult::kDone);
  EXPECT_EQ(file.size(), 1078u + 8);
  std::vector<uint8_t> eight = MakeBmp8(5, 2, std::vector<RGBEntry>(16), std::vector<uint8_t>(10, 1),
                                        BmpLayout{.colorsUsed = 16});
  // Five pixels leave 3 padding bytes in the last row, and all of them may be absent.
  eight.resize(eight.size() - 3);
  ASSERT_EQ(Convert(eight, LoadedPalette()), HuefitResult::kDone);
  EXPECT_EQ(eight.size(), 1078u + 16);
}

// Damage done to a good picture and the result it must give.
struct Damage {
  const char* what;
  bool eightBit;
  // A plain function pointer is enough because the lambdas below capture nothing; each one edits a
  // fresh picture.
  void (*apply)(std::vector<uint8_t>&);
  HuefitResult result;
};

// The patched offsets are 10 for the pixel offset, 14 for the header size, 18 for width, 22 for
// height, 28 for bits per pixel and 30 for compression. The extreme values test the arithmetic: a
// width of 0x7fffffff times 3 bytes does not fit in 32 bits, and the height 0x80000000 has no
// positive int32_t counterpart. A pixel offset of 54 + 4 * 255 falls just one entry short of the
// table's end.
const Damage kDamage[] = {
    {"shorter than the headers", false, [](std::vector<uint8_t>& f) { f.resize(53); }, HuefitResult::kNotBmp},
    {"core header", false, [](std::vector<uint8_t>& f) { Put32(f, 14, 12); }, HuefitResult::kNotBmp},
    {"header past the file", false, [](std::vector<uint8_t>& f) { Put32(f, 14, 0xfffffff0u); }, HuefitResult::kNotBmp},
    {"run-length compressed", true, [](std::vector<uint8_t>& f) { Put32(f, 30, 1); }, HuefitResult::kCompressed},
    {"4 bits", true, [](std::vector<uint8_t>& f) { f[28] = 4; }, HuefitResult::kNotBmp},
    {"32 bits", false, [](std::vector<uint8_t>& f) { f[28] = 32; }, HuefitResult::kNotBmp},
    {"pixel offset past the end", false, [](std::vector<uint8_t>& f) { Put32(f, 10, uint32_t(f.size() + 1)); }, HuefitResult::kNotBmp},
    {"pixel offset far past the end", true, [](std::vector<uint8_t>& f) { Put32(f, 10, 0xffffffffu); }, HuefitResult::kNotBmp},
    {"pixels over the headers", false, [](std::vector<uint8_t>& f) { Put32(f, 10, 20); }, HuefitResult::kNotBmp},
    {"pixels over the colour table", true, [](std::vector<uint8_t>& f) { Put32(f, 10, 54 + 4 * 255); }, HuefitResult::kNotBmp},
    {"table longer than the file", true, [](std::vector<uint8_t>& f) { f.resize(54 + 4 * 100); }, HuefitResult::kNotBmp},
    {"negative width", false, [](std::vector<uint8_t>& f) { Put32(f, 18, uint32_t(-4)); }, HuefitResult::kNotBmp},
    {"huge width", false, [](std::vector<uint8_t>& f) { Put32(f, 18, 0x7fffffffu); }, HuefitResult::kNotBmp},
    {"huge width 8-bit", true, [](std::vector<uint8_t>& f) { Put32(f, 18, 0x7fffffffu); }, HuefitResult::kNotBmp},
    {"huge height", false, [](std::vector<uint8_t>& f) { Put32(f, 22, 0x7fffffffu); }, HuefitResult::kNotBmp},
    {"most negative height", true, [](std::vector<uint8_t>& f) { Put32(f, 22, 0x80000000u); }, HuefitResult::kNotBmp},
    {"last row cut", false, [](std::vector<uint8_t>& f) { f.resize(f.size() - 2); }, HuefitResult::kNotBmp},
    {"last row cut 8-bit", true, [](std::vector<uint8_t>& f) { f.resize(f.size() - 2); }, HuefitResult::kNotBmp},
};

TEST(ReadPictureLayout, RefusesWhatPointsOutsideTheFile) {
  // 24-bit 4x4 with rows of 12 bytes (no padding); 8-bit 3x4 with rows of 3 pixels + 1 padding.
  for (const Damage& d : kDamage) {
    SCOPED_TRACE(d.what);
    std::vector<uint8_t> file = d.eightBit
                                    ? MakeBmp8(3, 4, std::vector<RGBEntry>(256), std::vector<uint8_t>(12, 7))
                                    : MakeBmp24(4, 4, std::vector<RGBEntry>(16, RGBEntry{1, 2, 3}));
    // The file now ends exactly at its last pixel, so the case that cuts two more bytes removes
    // pixels and not permitted padding.
    if (d.eightBit) file.resize(file.size() - 1);  // no padding after the last row
    d.apply(file);
    const std::vector<uint8_t> before = file;
    PictureLayout layout;
    EXPECT_EQ(ReadPictureLayout(file, true, layout), d.result);
    EXPECT_EQ(file, before);
  }
}

TEST(ReadPictureLayout, UnparsedFileIsNotAPicture) {
  const std::vector<uint8_t> file = MakeBmp24(1, 1, {{1, 2, 3}});
  PictureLayout layout;
  // The bytes are a valid BMP, so the refusal comes from the parse argument alone; a bit count of
  // 0 marks the layout as not filled.
  EXPECT_EQ(ReadPictureLayout(file, false, layout), HuefitResult::kNotBmp);
  EXPECT_EQ(layout.bitCount, 0);
}

TEST(ReadPictureLayout, EmptyPicturesAreConvertedToEmptyOnes) {
  // A width or height of zero is no error: there is nothing to remap, and headers and table alone
  // make 54 + 1024 = 1078 bytes.
  for (auto [w, h] : {std::pair{0, 5}, std::pair{4, 0}}) {
    std::vector<uint8_t> file = MakeBmp24(w, h, {});
    ASSERT_EQ(Convert(file, LoadedPalette()), HuefitResult::kDone) << w << "x" << h;
    EXPECT_EQ(file.size(), 1078u);
  }
}

}  // namespace
