/*
 * Checks materials and material lists from binding through storage to file loading. Hand-built
 * materials go through Bind, which settles the raster mode, colour index and texture, and then
 * through Unbind, which gives the texture back. Storage is tested in both directions: chunks laid
 * out byte by byte go to the loaders, and stored items are compared with expected bytes and read
 * back. Registered classes, texture hooks and the search folder are shared by the whole program,
 * so the fixture resets that state around each test. The file tests add a temporary working folder
 * to this.
 */
#include "render3d/shapes/material.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "services/class_item.h"
#include "services/resource_cache.h"
#include "services/resource_locator.h"
#include "services/state_reset.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "gfx/texture_page.h"
#include "platform/path_resolver.h"
#include "platform/tests/temp_folder.h"
#include "render3d/shapes/render_context.h"
#include "render3d/shapes/shape_classes.h"
#include "render3d/shapes/tests/spy_surface.h"

namespace {

// The reset runs before as well as after a test, so leftovers from other tests cannot decide a
// result. Registration has to follow the reset and come before any load, because a loader picks
// the class to build by the tag in the chunk.
class MaterialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    RegisterShapeClasses();
  }
  void TearDown() override { ResetProgramStateForTest(); }
};

QVMaterial Make(int32_t type, int32_t shading, uint32_t flags, const char* name = "") {
  QVMaterial m;
  m.type = type;
  m.shading = shading;
  m.flags = flags;
  m.textureName = name;
  return m;
}

// A palette that is black but for entry 57 (a doped red) and 130 (a field green).
std::unique_ptr<GFXPalette> MakePalette() {
  auto p = std::make_unique<GFXPalette>();
  // With the other 254 entries black, a colour near one of the two set entries has a clear winner,
  // so a test can expect an exact index.
  for (int i = 0; i < 256; ++i) p->entries[i] = GFXPaletteEntry{0, 0, 0, 0};
  p->entries[57] = GFXPaletteEntry{200, 30, 40, 0};
  p->entries[130] = GFXPaletteEntry{60, 140, 50, 0};
  return p;
}

// Replaces the loading of texture files: the name is ignored and a fresh bitmap of 16 by 16 pixels
// comes back, so no image has to exist on disk. It is installed as a pair with FreeBitmap, which
// disposes of what this made.
GFXBitmap* SixteenSquare(const char*) { return GFXBitmap::Create(16, 16, 8); }
void FreeBitmap(GFXBitmap* b) { delete b; }

// The table follows a simple sum. Types 1 and 2 give 1 + shading and ignore perspective; type 3
// gives 4 + shading, plus 3 more with perspective, so {3, true, 2} is 4 + 2 + 3 = 9. Type 0, and a
// type or shading outside its range, give mode 0.
TEST_F(MaterialTest, RasterModesFollowTypePerspectiveAndShading) {
  struct Case {
    int32_t type;
    bool perspective;
    int32_t shading, mode;
  } cases[] = {
      {0, false, 0, 0}, {0, true, 2, 0},  {1, false, 0, 1}, {1, true, 1, 2},  {2, false, 2, 3},
      {2, true, 0, 1},  {3, false, 0, 4}, {3, false, 1, 5}, {3, false, 2, 6}, {3, true, 0, 7},
      {3, true, 1, 8},  {3, true, 2, 9},  {4, false, 0, 0}, {-1, false, 0, 0}, {1, false, 3, 0},
      {3, true, -1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RasterModeOf(c.type, c.perspective, c.shading), c.mode)
        << c.type << " " << c.perspective << " " << c.shading;
}

TEST_F(MaterialTest, BindingClearsFlagsOfUntexturedMaterialsAndFixesTheMode) {
  auto palette = MakePalette();
  for (int32_t shading = 0; shading < 3; ++shading) {
    // The flags mix two low bits with 0x28, which is orientation 5 (5 << 3), to show that both
    // kinds are dropped when there is no texture to apply them to.
    QVMaterial m = Make(QVMaterial::kPalette, shading, QVMaterial::kPerspective | QVMaterial::kTransparent | 0x28);
    m.colorIndex = 77;
    m.Bind(palette.get());
    EXPECT_EQ(m.flags, 0u);
    EXPECT_EQ(m.rasterMode, 1 + shading);
    // A palette material already names its entry, so binding leaves the index alone even though a
    // palette is passed in.
    EXPECT_EQ(m.colorIndex, 77);
  }
  QVMaterial rgb = Make(QVMaterial::kRgb, QVMaterial::kSmooth, QVMaterial::kTranslucent);
  rgb.rgb[0] = 190, rgb.rgb[1] = 35, rgb.rgb[2] = 40;
  // The colour (190, 35, 40) is not in the palette. Entry 57, at (200, 30, 40), differs by 10, 5
  // and 0, far less than black does, so Bind must pick it.
  rgb.Bind(palette.get());
  EXPECT_EQ(rgb.colorIndex, 57);
  EXPECT_EQ(rgb.flags, 0u);
  EXPECT_EQ(rgb.rasterMode, 3);
}

TEST_F(MaterialTest, AnRgbMaterialWithoutAPaletteUsesTheCurrentSurfacesOrColourZero) {
  auto palette = MakePalette();
  QVMaterial alone = Make(QVMaterial::kRgb, QVMaterial::kFlat, 0);
  alone.rgb[0] = 70, alone.rgb[1] = 130, alone.rgb[2] = 40;
  // A starting index of 9 proves that the 0 expected below is written by Bind and is not just what
  // the field held before.
  alone.colorIndex = 9;
  // Copied before the first Bind, so this material starts unbound and with the same colour as the
  // other one.
  QVMaterial viaContext(alone);
  alone.Bind(nullptr);
  EXPECT_EQ(alone.colorIndex, 0);

  spy::SpySurface surface;
  surface.palette = palette.get();
  RenderContext rc(&surface);
  // While the context is active, Bind(nullptr) can take the palette from its surface. The colour
  // (70, 130, 40) is 10 away from entry 130 in each channel, hence the index expected below.
  rc.Activate();
  viaContext.Bind(nullptr);
  rc.Deactivate();
  EXPECT_EQ(viaContext.colorIndex, 130);
}

// Orientations 0 to 3 keep the axes: 1 mirrors u, 2 mirrors v and 3 does both, so (0.25, 0.75)
// becomes (0.75, 0.25). Since 1 - 0.25 is 0.75, swapping the axes (orientation 6) gives that same
// pair for this point.
TEST_F(MaterialTest, OrientationsTurnAndMirrorTheFaceCoordinate) {
  const RasterTexCoord face{0.25f, 0.75f};
  const RasterTexCoord expected[8] = {{0.25f, 0.75f}, {0.75f, 0.75f}, {0.25f, 0.25f}, {0.75f, 0.25f},
                                      {0.75f, 0.75f}, {0.25f, 0.75f}, {0.75f, 0.25f}, {0.25f, 0.25f}};
  for (int32_t o = 0; o < 8; ++o) {
    const RasterTexCoord st = OrientTexCoord(o, face);
    EXPECT_FLOAT_EQ(st.u, expected[o].u) << o;
    EXPECT_FLOAT_EQ(st.v, expected[o].v) << o;
  }
}

TEST_F(MaterialTest, ABoundTextureMapsIntoItsPlaceOnThePage) {
  SetTextureSourceHooks(SixteenSquare, FreeBitmap);
  // Orientation 6 (u and v swapped) and 3 (both mirrored).
  QVMaterial swapped = Make(QVMaterial::kTexture, QVMaterial::kUnlit, 6u << 3, "wood.bmp");
  QVMaterial mirrored = Make(QVMaterial::kTexture, QVMaterial::kFlat, 3u << 3 | QVMaterial::kPerspective, "wood.bmp");
  swapped.Bind(nullptr);
  mirrored.Bind(nullptr);
  ASSERT_NE(swapped.texture, nullptr);
  // Both materials name wood.bmp, so the second Bind finds the entry the first one made and shares
  // it.
  EXPECT_EQ(swapped.texture, mirrored.texture);
  EXPECT_EQ(swapped.rasterMode, 4);
  EXPECT_EQ(mirrored.rasterMode, 8);
  EXPECT_EQ(mirrored.flags, 3u << 3 | QVMaterial::kPerspective);  // texture flags are kept
  // The first texture of a new page lies at column 0, row 2, 16 pixels square: extent 15/256.
  const TextureEntry* t = swapped.texture;
  ASSERT_FLOAT_EQ(t->uOrigin, 0.0f);
  ASSERT_FLOAT_EQ(t->vOrigin, 2 / 256.0f);
  // Swapping turns the corner (1, 0) into (0, 1). The result is origin plus extent times
  // coordinate: u is 0, and v is 2/256 + 15/256 = 17/256.
  const RasterTexCoord a = swapped.MapTexCoord({1.0f, 0.0f});
  EXPECT_FLOAT_EQ(a.u, 0.0f);
  EXPECT_FLOAT_EQ(a.v, 17 / 256.0f);
  const RasterTexCoord b = mirrored.MapTexCoord({1.0f, 0.0f});
  EXPECT_FLOAT_EQ(b.u, 0.0f);
  EXPECT_FLOAT_EQ(b.v, 17 / 256.0f);
  // This corner tells mirroring from swapping: mirrored, (0, 0) becomes (1, 1) and lands at the
  // far end of both axes, while a swap would leave it at the origin. The corner (1, 0) gives the
  // same result either way.
  const RasterTexCoord c = mirrored.MapTexCoord({0.0f, 0.0f});
  EXPECT_FLOAT_EQ(c.u, 15 / 256.0f);
  EXPECT_FLOAT_EQ(c.v, 17 / 256.0f);
  // Each material has its own claim on the shared entry, so both must be unbound.
  swapped.Unbind();
  mirrored.Unbind();
}

TEST_F(MaterialTest, BindsAreCountedAndTheLastUnbindReleasesTheTexture) {
  SetTextureSourceHooks(SixteenSquare, FreeBitmap);
  QVMaterial m = Make(QVMaterial::kTexture, QVMaterial::kSmooth, 0, "canvas.bmp");
  m.Bind(nullptr);
  m.Bind(nullptr);
  ASSERT_NE(m.texture, nullptr);
  // The material counts its own binds and takes a single reference on the texture, so two binds
  // still show as one here.
  EXPECT_EQ(m.texture->references, 1);
  m.Unbind();
  // One bind is still outstanding, so the texture must stay both in the material and in the table
  // that FindTextureEntry searches.
  EXPECT_NE(m.texture, nullptr);
  EXPECT_NE(FindTextureEntry("canvas.bmp"), nullptr);
  m.Unbind();
  EXPECT_EQ(m.texture, nullptr);
  // The mapping function is cleared along with the texture, as it has no place on a page to map
  // into any more.
  EXPECT_EQ(m.mapTexCoord, nullptr);
  EXPECT_EQ(FindTextureEntry("canvas.bmp"), nullptr);
  m.Unbind();  // one too many changes nothing
  EXPECT_EQ(m.bindCount, 0);
}

// No texture hooks are set here, so none.bmp cannot be found. The raster mode depends on type,
// perspective and shading but not on the texture, so it is still 4, and Unbind has to cope with a
// material that never got a texture.
TEST_F(MaterialTest, AMissingTextureLeavesTheMaterialWithoutOne) {
  QVMaterial m = Make(QVMaterial::kTexture, QVMaterial::kUnlit, 0, "none.bmp");
  m.Bind(nullptr);
  EXPECT_EQ(m.texture, nullptr);
  EXPECT_EQ(m.rasterMode, 4);
  m.Unbind();
}

std::vector<uint8_t> StoreOne(QVMaterial& m) {
  // GetChunkSize covers the 8-byte header, the body and any padding byte, so the buffer has
  // exactly the size of the chunk and the result can be compared whole.
  std::vector<uint8_t> bytes(static_cast<size_t>(m.GetChunkSize()));
  MemRWStream s(static_cast<int32_t>(bytes.size()), bytes.data());
  StoreClassItem(&m, s, nullptr);
  return bytes;
}

TEST_F(MaterialTest, AMaterialIsStoredByteForByte) {
  QVMaterial m = Make(QVMaterial::kTexture, QVMaterial::kFlat, 0x34, "wood.bmp");
  m.reserved1 = 7;
  m.reserved2 = 9;
  // Two different non-zero bytes make the byte order visible: 0x102 must be stored as 2, 1, 0, 0.
  m.colorIndex = 0x102;
  m.rgb[0] = 1, m.rgb[1] = 2, m.rgb[2] = 3, m.rgb[3] = 4;
  const std::vector<uint8_t> expected = {
      0x1F, 0, 0x14, 0, 41, 0, 0, 0,                               // tag 20:31, length 41
      3, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 2, 1, 0, 0,  // type .. colour index
      1, 2, 3, 4, 0x34, 0, 0, 0, 9, 0, 0, 0,                       // rgb, flags, name length
      'w', 'o', 'o', 'd', '.', 'b', 'm', 'p', 0, 0,                // the name and the padding
  };
  // 32 fixed bytes plus the 8 letters of the name and its zero make 41. As that is odd, one
  // padding byte follows which the length leaves out, so the chunk takes 8 + 41 + 1 = 50 bytes.
  EXPECT_EQ(m.GetStoredSize(), 41);
  EXPECT_EQ(StoreOne(m), expected);

  MemRWStream in(static_cast<int32_t>(expected.size()), const_cast<uint8_t*>(expected.data()));
  std::unique_ptr<ClassItem> item(LoadClassItem(in, nullptr));
  ASSERT_NE(item, nullptr);
  // The tag is checked first because the static_cast below is valid only if the loader really
  // built a QVMaterial.
  ASSERT_EQ(item->GetClassTag(), kMaterialTag);
  auto* back = static_cast<QVMaterial*>(item.get());
  EXPECT_EQ(back->reserved1, 7);
  EXPECT_EQ(back->reserved2, 9);
  EXPECT_EQ(back->textureName, "wood.bmp");
  // 0x34 is 6 << 3 plus the low bit 4, so the orientation read from it is 6.
  EXPECT_EQ(back->Orientation(), 6);
  EXPECT_EQ(StoreOne(*back), expected);
}

TEST_F(MaterialTest, AnEmptyNameStoresThirtyTwoBytesAndReadsBackEmpty) {
  QVMaterial m = Make(QVMaterial::kPalette, QVMaterial::kUnlit, 0);
  // An empty name is written without even its zero: 28 bytes from type to flags and a length word
  // of 0. With the header in front, that word lies at bytes 36 to 39.
  EXPECT_EQ(m.GetStoredSize(), 32);
  std::vector<uint8_t> bytes = StoreOne(m);
  ASSERT_EQ(bytes.size(), 40u);
  EXPECT_EQ(bytes[4], 32);
  EXPECT_EQ(bytes[36] | bytes[37] | bytes[38] | bytes[39], 0);  // no name
  MemRWStream in(40, bytes.data());
  std::unique_ptr<ClassItem> item(LoadClassItem(in, nullptr));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(static_cast<QVMaterial*>(item.get())->textureName, "");
}

// A material chunk with the given name length word and name bytes.
std::vector<uint8_t> MaterialChunk(int32_t nameLength, const std::string& name) {
  std::vector<uint8_t> b = {0x1F, 0, 0x14, 0, 0, 0, 0, 0};
  // The chunk length follows the bytes really present, while the name length word below is
  // whatever the caller asks for. That lets a test make the two disagree without breaking the
  // chunk itself.
  const uint32_t length = 32 + static_cast<uint32_t>(name.size());
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(length >> (8 * i));
  // These 28 zero bytes are the fields from type to flags; the next line then sets the type to 3,
  // a texture.
  b.insert(b.end(), 28, 0);
  b[8] = 3;
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(nameLength) >> (8 * i)));
  b.insert(b.end(), name.begin(), name.end());
  if (b.size() & 1) b.push_back(0);
  return b;
}

// The name field holds 20 bytes with the closing zero, which must be the last byte counted and the
// only zero among them. The name with a zero inside is built with an explicit length, as the
// string constructor would otherwise stop at that zero.
TEST_F(MaterialTest, NamesThatDoNotFitTheirFieldOrLackTheirZeroAreRefused) {
  struct Case {
    int32_t length;
    std::string name;
    bool loads;
  } cases[] = {
      {20, std::string("abcdefghijklmno.bmp") + '\0', true},   // 19 characters: the most there is room for
      {21, std::string("abcdefghijklmnop.bmp") + '\0', false}, // past the field
      {9, "wood.bmpX", false},                                  // no zero
      {9, std::string("wo\0d.bmp", 8) + '\0', false},           // a zero before the end
      {-4, "", false},
      {1, std::string(1, '\0'), true},                          // only the zero: an empty name
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = MaterialChunk(c.length, c.name);
    MemRWStream in(static_cast<int32_t>(bytes.size()), bytes.data());
    std::unique_ptr<ClassItem> item(LoadClassItem(in, nullptr));
    EXPECT_EQ(item != nullptr, c.loads) << c.length;
  }
}

// Gives one material of each kind, in two rows of two. The last has type 9, which matches no kind,
// so the tests also show that such a material is stored, loaded and dumped without failing.
QVMaterialList SampleList() {
  QVMaterialList list(2, 2);
  list.materials[0]->type = QVMaterial::kPalette;
  list.materials[0]->shading = QVMaterial::kFlat;
  list.materials[0]->colorIndex = 12;
  list.materials[1]->type = QVMaterial::kRgb;
  list.materials[1]->shading = QVMaterial::kSmooth;
  list.materials[1]->flags = QVMaterial::kTransparent;
  list.materials[1]->rgb[0] = 1, list.materials[1]->rgb[1] = 2, list.materials[1]->rgb[2] = 3;
  list.materials[2]->type = QVMaterial::kTexture;
  list.materials[2]->flags = 7;
  list.materials[2]->textureName = "water.bmp";
  list.materials[3]->type = 9;
  return list;
}

TEST_F(MaterialTest, AListRoundTripsAndAPrivateCopyStartsUnbound) {
  QVMaterialList list = SampleList();
  std::vector<uint8_t> bytes = StoreMaterialList(list);
  // 8 + three 40-byte chunks + a 42-byte one ("water.bmp" and its zero, 10 bytes, even).
  EXPECT_EQ(list.GetStoredSize(), 8 + 40 + 40 + 50 + 40);
  // The size in the line above leaves out the list's own 8-byte header, which makes up the
  // difference here.
  ASSERT_EQ(bytes.size(), 8u + 8 + 40 + 40 + 50 + 40);
  std::unique_ptr<QVMaterialList> back(ParseMaterialList(bytes.data(), bytes.size()));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->materialsPerRow, 2);
  EXPECT_EQ(back->rows, 2);
  EXPECT_EQ(StoreMaterialList(*back), bytes);

  // The original gets a bind and a different row before it is copied, so the zeros expected in the
  // copy show that neither is carried over.
  back->materials[0]->Bind(nullptr);
  ASSERT_TRUE(back->SetRow(1));
  QVMaterialList copy(*back);
  EXPECT_EQ(copy.Count(), 4);
  EXPECT_EQ(copy.currentRow, 0);
  EXPECT_EQ(copy.Face(0)->bindCount, 0);
  EXPECT_EQ(copy.Face(0)->colorIndex, 12);
  EXPECT_NE(copy.Face(0), back->materials[0]);
  // Face counts from the start of the current row: row 1 with two materials per row begins at
  // index 2. Face(2) would lie past the end of the row and gives null.
  EXPECT_EQ(back->Face(0), back->materials[2]);
  EXPECT_EQ(back->Face(2), nullptr);
  EXPECT_FALSE(back->SetRow(2));
  // Neither the bind nor the chosen row is part of the stored form, so the copy still gives the
  // bytes that were loaded.
  EXPECT_EQ(StoreMaterialList(copy), bytes);
  back->materials[0]->Unbind();

  // The memory size: the list object, a pointer per material and every material object.
  EXPECT_EQ(copy.GetMemorySize(),
            static_cast<int32_t>(sizeof(QVMaterialList) + 4 * sizeof(QVMaterial*) + 4 * sizeof(QVMaterial)));
}

// A list chunk of the given dimensions followed by the given material chunks.
std::vector<uint8_t> ListChunk(int32_t perRow, int32_t rows, const std::vector<std::vector<uint8_t>>& children,
                               int32_t extraLength = 0) {
  std::vector<uint8_t> body;
  for (int32_t v : {perRow, rows})
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  for (const auto& c : children) body.insert(body.end(), c.begin(), c.end());
  std::vector<uint8_t> b = {0x1E, 0, 0x14, 0};
  // The extra bytes are counted in the length and added as zeros at the end, which makes a chunk
  // that is long enough to look roomy but holds no further materials.
  const uint32_t length = static_cast<uint32_t>(body.size() + static_cast<size_t>(extraLength));
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(length >> (8 * i)));
  b.insert(b.end(), body.begin(), body.end());
  b.insert(b.end(), static_cast<size_t>(extraLength), 0);
  return b;
}

// The dimensions must be valid one by one, not just as a product: -1 times -2 is 2, the number of
// children present, and 0x10000 times 0x10000 wraps to 0 in 32 bits. A width of 0 is a valid empty
// list.
TEST_F(MaterialTest, ListsWithDimensionsTheirChunkCannotHoldAreRefused) {
  const std::vector<uint8_t> one = MaterialChunk(0, "");
  std::vector<uint8_t> other = one;
  // The low byte of the tag is enough to change the class, here from 20:31 to 20:30.
  other[0] = 0x1E;  // a list where a material belongs
  std::vector<uint8_t> obsolete = one;
  obsolete[0] = 0x05;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool loads;
  } cases[] = {
      {"two by one", ListChunk(2, 1, {one, one}), true},
      {"empty", ListChunk(0, 3, {}), true},
      {"negative width", ListChunk(-1, -2, {one, one}), false},
      {"negative rows", ListChunk(2, -1, {one, one}), false},
      {"overflowing", ListChunk(0x10000, 0x10000, {one}), false},
      {"more than the chunk holds", ListChunk(100000, 1, {one}, 4000), false},
      {"one short", ListChunk(3, 1, {one, one}), false},
      {"a child of another class", ListChunk(1, 1, {other}), false},
      {"an obsolete child", ListChunk(1, 1, {obsolete}), false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<QVMaterialList> list(ParseMaterialList(c.bytes.data(), c.bytes.size()));
    EXPECT_EQ(list != nullptr, c.loads) << c.what;
  }
}

// The name has 21 characters and needs 22 bytes with its zero, but the field holds 20. An empty
// result reports the failure, so no chunk is made that the loader would turn down.
TEST_F(MaterialTest, StoringRefusesANameLongerThanItsField) {
  QVMaterialList list(1, 1);
  list.materials[0]->type = QVMaterial::kTexture;
  list.materials[0]->textureName = "abcdefghijklmnopq.bmp";
  EXPECT_TRUE(StoreMaterialList(list).empty());
}

TEST_F(MaterialTest, DumpWritesEachMaterialsLine) {
  QVMaterialList list = SampleList();
  // Shading 5 has no name, so the dump line ends after the comma and blank. The default material
  // added next is the one shown as Null.
  list.materials.push_back(new QVMaterial(Make(QVMaterial::kPalette, 5, QVMaterial::kPerspective)));
  list.materials.push_back(new QVMaterial());
  // Six materials now need three per row to fill the two rows. The dump prints this width as
  // fnMaterials, not the total.
  list.materialsPerRow = 3;
  testing::internal::CaptureStdout();
  list.Dump(2);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(text,
            "  Class type: 20:30 \"QVMaterialList\"\n"
            "  fnMaterials: 3\n"
            "   Class type: 20:31 \"QVMaterial\"\n"
            "   Palette: #12, Flat\n"
            "   Class type: 20:31 \"QVMaterial\"\n"
            "   RGB: (1,2,3) Transparent, Smooth\n"
            "   Class type: 20:31 \"QVMaterial\"\n"
            "   Texture: water.bmp, Transparent, Translucent, Perspective, Unlit\n"
            "   Class type: 20:31 \"QVMaterial\"\n"
            "   Garbage material type\n"
            "   Class type: 20:31 \"QVMaterial\"\n"
            "   Palette: #0, Perspective, \n"
            "   Class type: 20:31 \"QVMaterial\"\n"
            "   Null\n");
  // Depth 1 leaves the materials' own lines out; indent 0 still writes one blank.
  testing::internal::CaptureStdout();
  list.Dump(1, 0);
  const std::string shallow = testing::internal::GetCapturedStdout();
  // rfind with position 0 matches only at the very start, so this compares the beginning of the
  // text and leaves the rest open.
  EXPECT_EQ(shallow.rfind("Class type: 20:30 \"QVMaterialList\"\n fnMaterials: 3\n Class type: 20:31", 0), 0u);
  EXPECT_EQ(shallow.find("Palette"), std::string::npos);
}

// Runs each test inside a temporary folder that holds a stored sample list at shapes/plane.dml. As
// the working folder belongs to the whole process, TearDown has to put the old one back.
class MaterialFileTest : public MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    ASSERT_FALSE(temp.path().empty());
    old = std::filesystem::current_path();
    std::filesystem::current_path(temp.path());
    std::filesystem::create_directories("shapes");
    QVMaterialList list = SampleList();
    bytes = StoreMaterialList(list);
    // The unnamed stream is destroyed at the end of this statement, which closes the file and
    // writes it out before a test reads it.
    std::ofstream("shapes/plane.dml", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The working folder and its files have just changed, so paths looked up earlier must not be
    // answered from the cache.
    platform::FlushPathCache();
  }
  void TearDown() override {
    // Leaves the temporary folder while it still exists; the temp member is destroyed only after
    // TearDown.
    std::filesystem::current_path(old);
    platform::FlushPathCache();
    MaterialTest::TearDown();
  }
  TempFolder temp{"vorel_material"};
  std::filesystem::path old;
  std::vector<uint8_t> bytes;
};

TEST_F(MaterialFileTest, AListFileLoadsFromItsFolderAndIsBoundOnRequest) {
  // A search folder that does not hold the file shows two things: the list is found by the path
  // given, and loading leaves this setting as it was.
  SetSearchDir("elsewhere\\");
  std::unique_ptr<QVMaterialList> unbound(LoadMaterialListFile("shapes\\plane.dml", nullptr, false));
  ASSERT_NE(unbound, nullptr);
  EXPECT_STREQ(GetSearchDir(), "elsewhere\\");
  EXPECT_EQ(unbound->materials[0]->bindCount, 0);
  // The file on disk is in lower case, so this also checks that the lookup ignores case.
  std::unique_ptr<QVMaterialList> bound(LoadMaterialListFile("shapes\\PLANE.DML", nullptr, true));
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(bound->materials[1]->bindCount, 1);
  // An RGB material with smooth shading: 1 + 2 = 3. The list loads and binds even though its
  // water.bmp does not exist.
  EXPECT_EQ(bound->materials[1]->rasterMode, 3);
  bound->UnbindAll();
  EXPECT_EQ(LoadMaterialListFile("shapes\\none.dml", nullptr, true), nullptr);
  EXPECT_EQ(LoadMaterialListFile("plane.dml", nullptr, true), nullptr);  // not in the work folder
}

TEST_F(MaterialFileTest, TheResourceCacheLoadsListsThroughTheRegistry) {
  // The cache is asked for a bare name, so the file has to lie in the working folder itself, and
  // the path cache must be flushed again after the copy.
  std::filesystem::copy_file("shapes/plane.dml", "plane.dml");
  platform::FlushPathCache();
  ClassItem* item = LoadCachedClassItem(ResourceType::kMaterialList, "plane.dml");
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(item->GetClassTag(), kMaterialListTag);
  EXPECT_EQ(static_cast<QVMaterialList*>(item)->Count(), 4);
  RegisterShapeClasses();  // a second registration adds nothing
  // The item belongs to the cache, so the test releases it by name and does not delete it.
  ReleaseCachedResource("plane.dml");
  FlushResourceCache();
}

}  // namespace
