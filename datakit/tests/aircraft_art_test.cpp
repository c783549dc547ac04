/*
 * Tests the aircraft art builders by reading back what they produce. Shapes are built in memory,
 * stored to bytes and parsed again, so most shape checks cover the builder and the file format
 * together. Material lists are checked as built, while the cockpit and the full art set are first
 * written to a temporary folder. The last test loads that set through process-wide tables and a
 * search folder, which is why the fixture resets program state around each test.
 */
#include "datakit/aircraft_art.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "render3d/shapes/material.h"
#include "render3d/shapes/mesh.h"
#include "render3d/shapes/shape.h"
#include "render3d/shapes/shape_classes.h"
#include "render3d/shapes/switch_parts.h"
#include "gfx/texture_bitmap.h"
#include "platform/tests/temp_folder.h"
#include "render3d/objects/art_tables.h"
#include "gfx/palette_manager.h"
#include "render3d/objects/cockpit_object.h"
#include "render3d/objects/paint_scheme.h"
#include "render3d/objects/plane_object.h"
#include "services/class_item.h"
#include "services/resource_cache.h"
#include "services/resource_locator.h"
#include "services/state_reset.h"
#include "services/file_stream.h"

namespace {

class AircraftArtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes before the registration, so the shape classes stay registered whatever the
    // reset clears.
    ResetProgramStateForTest();
    RegisterShapeClasses();
  }
  // Runs even when a failed ASSERT ends the test body early, so tables and search folders don't
  // leak into the next test.
  void TearDown() override { ResetProgramStateForTest(); }
};

// The cell parts of a shape by the sequence they follow.
std::map<int32_t, QVCellAnimPart*> CellParts(QVShape& shape) {
  // The pointers are borrowed from the shape and are good only while it lives. If two cell parts
  // follow the same sequence, the later one replaces the earlier.
  std::map<int32_t, QVCellAnimPart*> out;
  for (int32_t i = 0; i < shape.fnParts; ++i)
    if (auto* cell = dynamic_cast<QVCellAnimPart*>(shape.parts[i])) out[cell->animSequence] = cell;
  return out;
}

TEST_F(AircraftArtTest, EveryLevelHasSequencesZeroToTwentyFiveAndStoresWhole) {
  const std::vector<int32_t>& lengths = datakit::AircraftSequenceLengths();
  // An ASSERT, because the fixed indices below would read past a shorter vector.
  ASSERT_EQ(lengths.size(), 26u);
  EXPECT_EQ(lengths[0], 27) << "the propeller's frames 0-26";
  EXPECT_EQ(lengths[9], 9) << "a wing with its aileron";
  // A length counts frame 0 as well, so fire's frames 1-7 need a length of 8, just as the
  // propeller's 0-26 need 27.
  EXPECT_EQ(lengths[23], 8) << "fire, frames 1-7";
  for (const datakit::AircraftArt& art : datakit::AircraftArts())
    for (int32_t level = 0; level < 4; ++level) {
      std::unique_ptr<QVShape> shape = datakit::BuildAircraftShape(art, level);
      // From here on the checks use the parsed copy, so a part or length lost in storing fails as
      // surely as one never built.
      const std::vector<uint8_t> bytes = StoreShapeFile(*shape, false);
      std::unique_ptr<QVShape> back(ParseShapeFile(bytes.data(), bytes.size()));
      ASSERT_NE(back, nullptr) << art.name << " level " << level;
      ASSERT_EQ(back->fnSequences, 26);
      for (int32_t s = 0; s < 26; ++s) EXPECT_EQ(back->sequenceLengths[s], lengths[static_cast<size_t>(s)]);
      // Every airframe part has a cell for each of its frames, the destroyed one empty.
      for (auto [sequence, cell] : CellParts(*back)) {
        EXPECT_EQ(cell->cellCount, lengths[static_cast<size_t>(sequence)]) << art.name << " sequence " << sequence;
        // Frame 2 is the destroyed state for these two sequences. A cell holds an index into the
        // part's own list, so the lookup goes from frame to cell to part.
        if (sequence == 1 || sequence == 9) {
          EXPECT_NE(dynamic_cast<QVNullPart*>(cell->parts[cell->cells[2]]), nullptr) << "destroyed shows nothing";
        }
      }
      // The loop above checks only the parts it finds; these two lines make sure that sequences 1
      // and 0 are present at all.
      EXPECT_EQ(CellParts(*back).count(1), 1u);
      EXPECT_EQ(CellParts(*back).count(0), 1u);
    }
}

TEST_F(AircraftArtTest, NearLevelsPaintBySlotAndFarLevelsByTheSquadronsColours) {
  const datakit::AircraftArt& scout = datakit::AircraftArts()[0];
  // A set drops repeats, so the comparison fails on a missing or extra texture name but not on how
  // many materials share one.
  std::set<std::string> names;
  std::unique_ptr<QVMaterialList> near = datakit::BuildAircraftMaterials(scout, 0);
  for (const QVMaterial* m : near->materials)
    if (m->type == QVMaterial::kTexture) names.insert(m->textureName);
  EXPECT_EQ(names, (std::set<std::string>{"fus.bmp", "uwt.bmp", "uwb.bmp", "lwt.bmp", "lwb.bmp", "rud.bmp", "elt.bmp",
                                          "elb.bmp", "prop0000.bmp"}));
  std::unique_ptr<QVMaterialList> far = datakit::BuildAircraftMaterials(scout, 2);
  for (const QVMaterial* m : far->materials) {
    EXPECT_NE(m->type, QVMaterial::kTexture);
    // Palette materials must use indices 1 to 14. Other untextured kinds are let through without a
    // colour check.
    if (m->type == QVMaterial::kPalette) {
      EXPECT_GE(m->colorIndex, 1);
      EXPECT_LT(m->colorIndex, 15);
    }
  }
}

// The airframes are stored in world units, eight to the foot: a scout of about 8 m span and a
// two-seater of about 12 m, their parts' spheres around them. The cockpit about the pilot's eye
// is modelled in world units and stays within a few feet of the eye.
TEST_F(AircraftArtTest, AirframesHaveTheirRealSizesAndTheCockpitStaysAboutTheEye) {
  // In world units the scout's 24 to 29 ft is 192 to 232, and the two-seater's 36 to 44 ft is 288
  // to 352.
  const float spans[2][2] = {{24, 29}, {36, 44}};  // feet: the scout's, the two-seater's
  // The second bound keeps k inside the two rows of spans if more aircraft are added; those would
  // go unmeasured here.
  for (size_t k = 0; k < datakit::AircraftArts().size() && k < 2; ++k) {
    const datakit::AircraftArt& art = datakit::AircraftArts()[k];
    std::unique_ptr<QVShape> built = datakit::BuildAircraftShape(art, 0);
    const std::vector<uint8_t> bytes = StoreShapeFile(*built, false);
    std::unique_ptr<QVShape> back(ParseShapeFile(bytes.data(), bytes.size()));
    ASSERT_NE(back, nullptr) << art.name;
    // Bounds is read only after ComputeBounds has worked on the parsed shape. Span runs along x
    // and length along y.
    back->ComputeBounds();
    const Box b = back->Bounds();
    const float span = (b.maximum.x - b.minimum.x) / 8, length = (b.maximum.y - b.minimum.y) / 8;
    EXPECT_GE(span, spans[k][0]) << art.name;
    EXPECT_LE(span, spans[k][1]) << art.name;
    EXPECT_GE(length, 15.0f) << art.name;
    EXPECT_LE(length, 28.0f) << art.name;
    // The propeller's part holds the blades' tips in its sphere.
    const std::map<int32_t, QVCellAnimPart*> cells = CellParts(*back);
    ASSERT_TRUE(cells.count(0)) << art.name;
    const QVCellAnimPart* prop = cells.at(0);
    // Each vertex is measured from the centre of the whole propeller part, not of its own mesh, so
    // every frame's blades must fit one sphere. The 0.01 allows for rounding.
    for (int32_t i = 0; i < prop->fnParts; ++i)
      if (auto* blades = dynamic_cast<QVMesh*>(prop->parts[i]))
        for (const MeshVertex& v : blades->vertices) {
          const Vector3 d = v.position - prop->fCenter;
          EXPECT_LE(std::sqrt(Dot(d, d)), prop->fRadius + 0.01f) << art.name;
        }
  }
  TempFolder out("cockpit_units");
  ASSERT_FALSE(out.path().empty());
  // BuildCockpitArt runs here without BuildAircraftArt before it, so the test makes the data
  // folder itself.
  std::filesystem::create_directories(out.path() / "data");
  ASSERT_TRUE(datakit::BuildCockpitArt(out.path()));
  std::ifstream in(out.path() / "data" / "03248f00.dts", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::unique_ptr<QVShape> cockpit(ParseShapeFile(bytes.data(), bytes.size()));
  ASSERT_NE(cockpit, nullptr);
  cockpit->ComputeBounds();
  const Box b = cockpit->Bounds();
  // The board a couple of feet ahead, the sides about an arm's length away, all within 5 ft.
  EXPECT_GE(b.maximum.y, 2.0f * 8);
  // Limits each coordinate to 40 units from the origin, which stands for the eye, so a cockpit of
  // the right size but placed too far off still fails.
  for (float c : {b.minimum.x, b.minimum.y, b.minimum.z, b.maximum.x, b.maximum.y, b.maximum.z})
    EXPECT_LE(std::fabs(c), 5.0f * 8);
}

// The built set read back by the game's own readers: every art id the file list names has its
// picture, the colours and the cockpit table cover both types, and the sample plane swaps its
// propeller's texture with the damage.
TEST_F(AircraftArtTest, TheBuiltSetReadsBackThroughTheDisplayObjects) {
  TempFolder out("aircraft_art");
  ASSERT_FALSE(out.path().empty());
  ASSERT_TRUE(datakit::BuildAircraftArt(out.path()));
  ASSERT_TRUE(datakit::BuildCockpitArt(out.path()));
  const std::filesystem::path data = out.path() / "data";
  InitClassRegistry();
  InstallBitmapResourceTypes();
  // LoadPlaneArtTables takes no path, so the search folder must point at the new data before it is
  // called.
  SetExtraSearchDir(data.string().c_str());
  LoadPlaneArtTables();
  const PlaneArtTables& t = GetPlaneArtTables();
  ASSERT_TRUE(t.exceptLoaded && t.fileListLoaded && t.coloursLoaded);
  // Without a minimum, an empty list would let the loop below pass having checked nothing.
  EXPECT_GE(t.fileList.size(), 40u);
  for (uint32_t id : t.fileList) {
    char name[16];
    std::snprintf(name, sizeof name, "%08x.bmp", id);
    EXPECT_TRUE(std::filesystem::exists(data / name)) << name;
  }
  for (int32_t i = 0; i < kPropTextureCount; ++i) EXPECT_NE(t.propTextures[i], nullptr) << kPropTextureNames[i];
  for (const datakit::AircraftArt& art : datakit::AircraftArts()) {
    const PlaneColorRecord* own = FindPlaneColours(static_cast<uint8_t>(art.type), static_cast<uint8_t>(art.squadron));
    ASSERT_NE(own, nullptr);
    // Confirms that the record found belongs to this squadron and not to another of the same type.
    EXPECT_EQ(own->squadron, art.squadron);
    const int32_t cockpitId = FindCockpitId(nullptr, static_cast<uint8_t>(art.type), static_cast<uint8_t>(art.squadron));
    EXPECT_EQ(cockpitId, art.allied ? 1 : 2);
    // The cockpit's flight palette set loads as the palette manager reads it.
    PaletteManager cockpitPalette;
    // The type goes into bits 16 and up and the cockpit id into the low bits: type 3 with cockpit
    // 1 gives 0x03034501.
    cockpitPalette.LoadSimPalette(static_cast<int32_t>(0x03004500u | static_cast<uint32_t>(art.type) << 16 |
                                                       static_cast<uint32_t>(cockpitId)));
    EXPECT_TRUE(cockpitPalette.IsLoaded()) << art.type;
  }
  Gunsight sight;
  EXPECT_TRUE(sight.Load("vo2sight.inf"));
  EXPECT_EQ(sight.lines.size(), 26u);
  PaintScheme scheme;
  EXPECT_TRUE(scheme.Load((out.path() / "paint" / datakit::kSampleSchemeFolder / datakit::kSampleSchemeFile).string()));
  EXPECT_EQ(scheme.aircraftId, 13u);

  {
    // The inner block ends the plane's life before the object pools are freed below.
    TDPlaneObject plane(3, 36, 0x60);
    ASSERT_EQ(plane.LoadShapes(1), kObjLoaded);
    // A negative index would become a huge one in the size_t cast on the next line.
    ASSERT_GE(plane.propMaterial, 0);
    QVMaterial* prop = plane.items[0]->materialList->materials[static_cast<size_t>(plane.propMaterial)];
    EXPECT_EQ(prop->texture, t.propTextures[kPropIntact]);
    struct Case {
      float damage;
      int32_t texture;
    } cases[] = {{0.5f, kPropDamaged}, {1.0f, kPropGone}, {0.1f, kPropIntact}};
    // The order matters: 0.1 comes after 1.0, so the intact texture must return when damage falls,
    // not just be left from loading.
    for (const Case& c : cases) {
      plane.SetPartDamage(0, c.damage);
      EXPECT_EQ(prop->texture, t.propTextures[c.texture]) << c.damage;
    }
    // Unload then runs with the swapped texture in the material instead of the one present after
    // loading.
    plane.SetPartDamage(0, 1.0f);
    plane.Unload();
  }
  TDPlaneObject::FreePool();
  TDBaseObject::FreePools();
  SetExtraSearchDir("");
}

}  // namespace
