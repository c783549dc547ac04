#include "datakit/aircraft_art.h"

#include <gtest/gtest.h>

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
#include "services/state_reset.h"

namespace {

class AircraftArtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    RegisterShapeClasses();
  }
  void TearDown() override { ResetProgramStateForTest(); }
};

// The cell parts of a shape by the sequence they follow.
std::map<int32_t, QVCellAnimPart*> CellParts(QVShape& shape) {
  std::map<int32_t, QVCellAnimPart*> out;
  for (int32_t i = 0; i < shape.fnParts; ++i)
    if (auto* cell = dynamic_cast<QVCellAnimPart*>(shape.parts[i])) out[cell->animSequence] = cell;
  return out;
}

TEST_F(AircraftArtTest, EveryLevelHasSequencesZeroToTwentyFiveAndStoresWhole) {
  const std::vector<int32_t>& lengths = datakit::AircraftSequenceLengths();
  ASSERT_EQ(lengths.size(), 26u);
  EXPECT_EQ(lengths[0], 27) << "the propeller's frames 0-26";
  EXPECT_EQ(lengths[9], 9) << "a wing with its aileron";
  EXPECT_EQ(lengths[23], 8) << "fire, frames 1-7";
  for (const datakit::AircraftArt& art : datakit::AircraftArts())
    for (int32_t level = 0; level < 4; ++level) {
      std::unique_ptr<QVShape> shape = datakit::BuildAircraftShape(art, level);
      const std::vector<uint8_t> bytes = StoreShapeFile(*shape, false);
      std::unique_ptr<QVShape> back(ParseShapeFile(bytes.data(), bytes.size()));
      ASSERT_NE(back, nullptr) << art.name << " level " << level;
      ASSERT_EQ(back->fnSequences, 26);
      for (int32_t s = 0; s < 26; ++s) EXPECT_EQ(back->sequenceLengths[s], lengths[static_cast<size_t>(s)]);
      // Every airframe part has a cell for each of its frames, the destroyed one empty.
      for (auto [sequence, cell] : CellParts(*back)) {
        EXPECT_EQ(cell->cellCount, lengths[static_cast<size_t>(sequence)]) << art.name << " sequence " << sequence;
        if (sequence == 1 || sequence == 9) {
          EXPECT_NE(dynamic_cast<QVNullPart*>(cell->parts[cell->cells[2]]), nullptr) << "destroyed shows nothing";
        }
      }
      EXPECT_EQ(CellParts(*back).count(1), 1u);
      EXPECT_EQ(CellParts(*back).count(0), 1u);
    }
}

TEST_F(AircraftArtTest, NearLevelsPaintBySlotAndFarLevelsByTheSquadronsColours) {
  const datakit::AircraftArt& scout = datakit::AircraftArts()[0];
  std::set<std::string> names;
  std::unique_ptr<QVMaterialList> near = datakit::BuildAircraftMaterials(scout, 0);
  for (const QVMaterial* m : near->materials)
    if (m->type == QVMaterial::kTexture) names.insert(m->textureName);
  EXPECT_EQ(names, (std::set<std::string>{"fus.bmp", "uwt.bmp", "uwb.bmp", "lwt.bmp", "lwb.bmp", "rud.bmp", "elt.bmp",
                                          "elb.bmp", "prop0000.bmp"}));
  std::unique_ptr<QVMaterialList> far = datakit::BuildAircraftMaterials(scout, 2);
  for (const QVMaterial* m : far->materials) {
    EXPECT_NE(m->type, QVMaterial::kTexture);
    if (m->type == QVMaterial::kPalette) {
      EXPECT_GE(m->colorIndex, 1);
      EXPECT_LT(m->colorIndex, 15);
    }
  }
}

}  // namespace
