/*
 * Checks that texture pages survive being written to a set, which stores the page pixels, or to a
 * list, which stores only names and rectangles and reads the pixels from the bitmap files again.
 * The round trips take a snapshot of the pages, save, reset the page store, load, and compare by
 * name. Another test damages good files one field at a time and expects each to be refused with
 * nothing added. All tests share the global page list and the current folder, which the fixture
 * resets around each one.
 */
#include "gfx/texture_set.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "services/little_endian.h"
#include "services/resource_locator.h"
#include "gfx/chunk_file.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/texture_page.h"
#include "platform/path_resolver.h"
#include "platform/tests/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Columns step by 3 and rows by 1, so swapped axes change the pixels. With seed 10, pixel (2, 1)
// is 10 + 6 + 1 = 17; sums wrap at 256.
GFXBitmap* Texture(int32_t w, int32_t h, uint8_t seed) {
  GFXBitmap* b = GFXBitmap::Create(w, h, 8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->Row(y)[x] = static_cast<uint8_t>(seed + x * 3 + y);
  return b;
}

// Holds copies and no entry pointers, so a snapshot can still be compared after
// ResetTexturePagesForTest has dropped the pages.
struct Placed {
  std::string name;
  int32_t x, y, w, h, page;
  std::vector<uint8_t> pixels;
};

// Counts from the head of the page list, so an entry's index grows when pages are put in front of
// its own. Gives -1 when no page holds the entry.
int PageIndexOf(const TextureEntry* e) {
  int i = 0;
  for (TexturePage* p = TexturePageList(); p; p = p->next, ++i)
    if (p->Holds(e)) return i;
  return -1;
}

// Copies row by row because the view's rows lie a page stride apart, not one texture width apart.
std::vector<uint8_t> ViewPixels(const TextureEntry* e) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < e->height; ++y) out.insert(out.end(), e->view->Row(y), e->view->Row(y) + e->width);
  return out;
}

// Walks the pages from the list head and each page's entries from theirs, so the result's order
// follows both lists.
std::vector<Placed> Snapshot() {
  std::vector<Placed> out;
  for (TexturePage* p = TexturePageList(); p; p = p->next)
    for (TextureEntry* e = p->entries; e; e = e->next)
      out.push_back({TextureEntryName(e), e->x, e->y, e->width, e->height, PageIndexOf(e), ViewPixels(e)});
  return out;
}

int g_loads = 0;

class TextureSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp.path().empty());
    old = fs::current_path();
    fs::current_path(temp.path());
    ResetResourceLocatorForTest();
    platform::FlushPathCache();
    ResetTexturePagesForTest();
    g_loads = 0;
  }
  void TearDown() override {
    ResetTexturePagesForTest();
    fs::current_path(old);
    ResetResourceLocatorForTest();
    platform::FlushPathCache();
  }
  // Two pages: two 200-wide textures cannot share one.
  static void FillTwoPages() {
    ASSERT_NE(AcquireTexture("linen.bmp", Texture(200, 200, 10)), nullptr);
    ASSERT_NE(AcquireTexture("roundel.bmp", Texture(48, 48, 60)), nullptr);
    // Stacked under the first texture this would need 200 + 100 = 300 rows, more than the 256 of a
    // page, and side by side the two need 400 columns.
    ASSERT_NE(AcquireTexture("olive.bmp", Texture(200, 100, 90)), nullptr);
    // Fifteen characters and the terminator exactly fill the 16-byte name field of a record.
    ASSERT_NE(AcquireTexture("exactly15chars_", Texture(8, 8, 140)), nullptr);
    ASSERT_EQ(TexturePageCount(), 2);
  }
  static std::vector<uint8_t> Read(const char* name) {
    std::vector<uint8_t> bytes;
    // An ASSERT macro needs a void function, so a failed read is only recorded here and the caller
    // gets whatever bytes holds.
    EXPECT_TRUE(chunkio::ReadWholeFile(name, &bytes)) << name;
    return bytes;
  }
  static void Write(const char* name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(chunkio::WriteWholeFile(name, bytes));
    platform::FlushPathCache();
  }

  TempFolder temp{"vorel_txs"};
  fs::path old;
};

TEST_F(TextureSetTest, ASetRoundTripsAheadOfTheOlderPages) {
  FillTwoPages();
  const std::vector<Placed> saved = Snapshot();
  ASSERT_TRUE(SaveTextureSet("planes"));
  EXPECT_TRUE(fs::exists(temp.path() / "planes.txs"));
  const std::vector<uint8_t> bytes = Read("planes.txs");
  // Each record takes 36 bytes and each page 256 x 256 = 65536, which makes 131236 bytes for four
  // textures on two pages.
  ASSERT_EQ(bytes.size(), 8u + 4 * 36 + 2 * 65536 + 12);
  // The rectangles are stored in pixels, the unit the reader takes.
  const uint8_t* first = bytes.data() + 20 + 2 * 65536;
  // The stored extent is the distance from the first to the last pixel, so a texture 200 wide is
  // written as 199.
  EXPECT_EQ(std::bit_cast<float>(LoadLe32(first + 24)), static_cast<float>(saved[0].w - 1));

  // The older page is made after the reset and before the load, so the test can see that loaded
  // pages go in front of it: they take indices 0 and 1 and it moves to 2.
  ResetTexturePagesForTest();
  TextureEntry* older = AcquireTexture("older.bmp", Texture(30, 30, 7));
  ASSERT_TRUE(LoadTextureSet("PLANES.TXS"));
  ASSERT_EQ(TexturePageCount(), 3);
  std::vector<Placed> loaded = Snapshot();
  ASSERT_EQ(loaded.size(), saved.size() + 1);
  EXPECT_EQ(loaded.back().name, "older.bmp");
  EXPECT_EQ(PageIndexOf(older), 2);
  for (size_t i = 0; i < saved.size(); ++i) {
    // Entries are pushed at the head of their page's list, so each page's order reverses.
    auto match = std::find_if(loaded.begin(), loaded.end(), [&](const Placed& p) { return p.name == saved[i].name; });
    ASSERT_NE(match, loaded.end()) << saved[i].name;
    EXPECT_EQ(match->x, saved[i].x);
    EXPECT_EQ(match->y, saved[i].y);
    EXPECT_EQ(match->w, saved[i].w);
    EXPECT_EQ(match->h, saved[i].h);
    EXPECT_EQ(match->page, saved[i].page);
    EXPECT_EQ(match->pixels, saved[i].pixels) << saved[i].name;
    // Loading places a texture without holding it; the first AcquireTexture below raises the count
    // to 1.
    EXPECT_EQ(FindTextureEntry(saved[i].name.c_str())->references, 0);
  }
  // A loaded texture is found, not loaded again; the loaded pages take no new textures.
  SetTextureSourceHooks([](const char*) -> GFXBitmap* { return ++g_loads, Texture(8, 8, 1); }, nullptr);
  TextureEntry* linen = AcquireTexture("Linen.bmp", nullptr);
  ASSERT_NE(linen, nullptr);
  EXPECT_EQ(linen->references, 1);
  EXPECT_EQ(g_loads, 0);
  TextureEntry* fresh = AcquireTexture("fresh.bmp", nullptr);
  EXPECT_EQ(PageIndexOf(fresh), 2);  // beside "older" on the page that was there
}

TEST_F(TextureSetTest, AListRoundTripsFromTheBitmapFiles) {
  const char* names[] = {"wing.bmp", "tail.bmp", "cowl.bmp"};
  const int32_t sizes[][2] = {{128, 100}, {64, 64}, {200, 40}};
  for (int i = 0; i < 3; ++i) {
    GFXBitmap* b = Texture(sizes[i][0], sizes[i][1], static_cast<uint8_t>(20 * i));
    // The file is written first because AcquireTexture takes the bitmap over.
    ASSERT_TRUE(GFXBitmap::SaveFile(b, names[i], 0));
    ASSERT_NE(AcquireTexture(names[i], b), nullptr);
  }
  platform::FlushPathCache();
  const std::vector<Placed> saved = Snapshot();
  ASSERT_TRUE(SaveTextureList("parts.lst"));  // a name with a dot is used as given
  // This comes to 128 bytes, with no room for page pixels, so loading the list depends on the
  // bitmap files still being there.
  ASSERT_EQ(Read("parts.lst").size(), 8u + 12 + 3 * 36);
  const int32_t pageCount = TexturePageCount();

  ResetTexturePagesForTest();
  ASSERT_TRUE(LoadTextureList("parts.lst"));
  EXPECT_EQ(TexturePageCount(), pageCount);
  for (const Placed& s : saved) {
    TextureEntry* e = FindTextureEntry(s.name.c_str());
    ASSERT_NE(e, nullptr) << s.name;
    EXPECT_EQ(e->references, 0);
    EXPECT_EQ(e->x, s.x);
    EXPECT_EQ(e->y, s.y);
    EXPECT_EQ(PageIndexOf(e), s.page);
    EXPECT_EQ(ViewPixels(e), s.pixels);
  }
  // An untouched row has a run of 256, and no row is filled by these three textures, so a length
  // of 0 shows that loading closed the row to new ones.
  for (TexturePage* p = TexturePageList(); p; p = p->next) EXPECT_EQ(p->rows[255].length, 0);

  // A listed bitmap that is gone or changed size is left out; the rest loads.
  ResetTexturePagesForTest();
  fs::remove(temp.path() / "tail.bmp");
  // The list recorded 200 x 40 for this name, so a 10 x 10 picture no longer fits its rectangle.
  // The load still returns true.
  GFXBitmap* changed = Texture(10, 10, 1);
  ASSERT_TRUE(GFXBitmap::SaveFile(changed, "cowl.bmp", 0));
  delete changed;
  platform::FlushPathCache();
  ASSERT_TRUE(LoadTextureList("parts.lst"));
  EXPECT_NE(FindTextureEntry("wing.bmp"), nullptr);
  EXPECT_EQ(FindTextureEntry("tail.bmp"), nullptr);
  EXPECT_EQ(FindTextureEntry("cowl.bmp"), nullptr);
}

TEST_F(TextureSetTest, NamesThatDoNotFitARecordAreNotWritten) {
  // Sixteen characters leave no byte for the terminator in the record's name field.
  ASSERT_NE(AcquireTexture("sixteen_chars_xx", Texture(4, 4, 1)), nullptr);
  EXPECT_FALSE(SaveTextureSet("long"));
  EXPECT_FALSE(SaveTextureList("long"));
  EXPECT_FALSE(fs::exists(temp.path() / "long.txs"));
  EXPECT_FALSE(fs::exists(temp.path() / "long.txl"));
  TextureFile file;
  // The savers report only failure, so the file is captured and built by hand to get at the
  // reason.
  CaptureTextureFile(TextureFileKind::List, &file);
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(BuildTextureFile(file, TextureFileKind::List, &out, &error));
  EXPECT_EQ(error, "texture name: \"sixteen_chars_xx\" is not 1 to 15 characters");
}

TEST_F(TextureSetTest, DamagedFilesAreRefusedWhole) {
  FillTwoPages();
  ASSERT_TRUE(SaveTextureSet("good"));
  ASSERT_TRUE(SaveTextureList("good"));
  const std::vector<uint8_t> set = Read("good.txs"), list = Read("good.txl");
  // Records start after 20 bytes in a list; in a set the page pixels come before them as well.
  const size_t setRecords = 20 + 2 * 65536, listRecords = 20;
  auto f32 = [](std::vector<uint8_t>& b, size_t at, float v) { StoreLe32(b.data() + at, std::bit_cast<uint32_t>(v)); };
  auto u32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { StoreLe32(b.data() + at, v); };
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&, size_t records)> damage;
    const char* error;  // the reader's reason names the field
  };
  // Offsets count from r, the first record. The record count sits at r - 4; within a record the
  // name takes bytes 0 to 15, the rectangle's floats start at 16 and the page index is at 32. Two
  // pages make 2 the first bad index. The narrowest texture is 8 wide, so a left edge of 250 ends
  // at 257 or beyond, past the last column, 255.
  const Case cases[] = {
      {"tag", [](std::vector<uint8_t>& b, size_t) { b[3] = 'Z'; }, "tag: is not \"QVX"},
      {"size", [&](std::vector<uint8_t>& b, size_t) { u32(b, 4, LoadLe32(b.data() + 4) - 36); }, "size: does not agree"},
      {"short", [](std::vector<uint8_t>& b, size_t) { b.resize(b.size() - 1); }, "records: 4 entries run past the end"},
      {"record count", [&](std::vector<uint8_t>& b, size_t r) { u32(b, r - 4, 5); }, "records: 5 entries run past the end"},
      {"page index", [&](std::vector<uint8_t>& b, size_t r) { u32(b, r + 32, 2); }, "record 0: page: 2 is not in the file"},
      {"negative page", [&](std::vector<uint8_t>& b, size_t r) { u32(b, r + 36 + 32, 0xFFFFFFFFu); },
       "record 1: page: 4294967295 is not in the file"},
      {"outside the page", [&](std::vector<uint8_t>& b, size_t r) { f32(b, r + 16, 250); }, "record 0: rectangle: runs past the page"},
      {"not a number", [&](std::vector<uint8_t>& b, size_t r) { f32(b, r + 28, std::nanf("")); },
       "record 0: rectangle: a coordinate outside the page"},
      {"unterminated name", [](std::vector<uint8_t>& b, size_t r) { std::memset(b.data() + r, 'a', 16); },
       "record 0: texture name: empty or not terminated"},
      {"empty name", [](std::vector<uint8_t>& b, size_t r) { b[r] = 0; }, "record 0: texture name: empty or not terminated"},
      {"twice the same name", [](std::vector<uint8_t>& b, size_t r) { std::memcpy(b.data() + r + 36, b.data() + r, 16); },
       "record 1: texture name: "},
  };
  ResetTexturePagesForTest();
  TextureEntry* older = AcquireTexture("older.bmp", Texture(30, 30, 7));
  for (const Case& c : cases) {
    for (bool isSet : {true, false}) {
      // Each case damages a new copy, so faults do not add up from one case to the next.
      std::vector<uint8_t> bytes = isSet ? set : list;
      c.damage(bytes, isSet ? setRecords : listRecords);
      TextureFile parsed;
      std::string error;
      // The parser is called directly for its reason; the loaders further down return only true or
      // false for the same bytes.
      EXPECT_FALSE(ParseTextureFile(bytes.data(), bytes.size(), isSet ? TextureFileKind::Set : TextureFileKind::List, &parsed,
                                    &error));
      EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
      Write(isSet ? "bad.txs" : "bad.txl", bytes);
      EXPECT_FALSE(isSet ? LoadTextureSet("bad.txs") : LoadTextureList("bad.txl")) << c.what << (isSet ? " set" : " list");
      // Only the older page and its one name may remain, which shows that a file refused at a late
      // record has not left its earlier ones behind.
      EXPECT_EQ(TexturePageCount(), 1) << c.what;
      EXPECT_EQ(TextureNameCount(), 1) << c.what;
    }
  }
  EXPECT_EQ(FindTextureEntry("older.bmp"), older);
  // Over the limits.
  std::vector<uint8_t> pages = set;
  u32(pages, 12, 101);
  u32(pages, 4, 101 * 65536 + 12 + 4 * 36);
  Write("many.txs", pages);
  EXPECT_FALSE(LoadTextureSet("many.txs"));
  std::vector<uint8_t> records = list;
  u32(records, 16, 3001);
  // The size field leaves out the first 8 bytes: 3001 * 36 + 12 = 108048 for a file of 108056
  // bytes, so it agrees with the raised count.
  u32(records, 4, 3001 * 36 + 12);
  records.resize(20 + 3001 * 36);
  Write("many.txl", records);
  EXPECT_FALSE(LoadTextureList("many.txl"));
  EXPECT_FALSE(LoadTextureSet("nothing.txs"));
  EXPECT_EQ(TexturePageCount(), 1);
}

TEST(TextureFilePattern, IsEightUpperCaseHexDigitsADotAndAStar) {
  // Eight digits, the dot, the star and the terminator take exactly 11 bytes.
  char out[11];
  EXPECT_STREQ(FormatIdPattern(0x1a2bu, out), "00001A2B.*");
  EXPECT_STREQ(FormatIdPattern(0xFFFFFFFFu, out), "FFFFFFFF.*");
}

}  // namespace
