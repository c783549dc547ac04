/*
 * Checks what WireCockpit puts behind the cockpit: the paint lookup, the propeller's clock, the
 * palette switches and the ground shadows. Each test wires the cockpit anew, then calls the hooks
 * directly or through the seam structures and looks at the result. Palette sets and the shadow
 * bitmap are written to a temporary folder, which the locator finds once it is named as the extra
 * search directory. The render face, the world and the view set are shared by the whole process,
 * so the fixture puts back what it can.
 */
#include "frame/cockpit_wiring.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "frame_test_support.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "render3d/face/render_face.h"
#include "render3d/objects/cockpit_object.h"
#include "render3d/objects/paint_scheme.h"
#include "render3d/objects/plane_seams.h"
#include "render3d/view/sky_manager.h"
#include "render3d/view/world_view.h"
#include "services/resource_locator.h"
#include "shell/paint_assign_table.h"
#include "world/sim_world.h"
#include "world/weather.h"

namespace {

class CockpitWiring : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // The face is copied before WireCockpit runs, so that TearDown can restore what was there
    // before.
    saved_ = GetRenderFace();
    SimWorld::Get().SeedRandom(11, 22, 33);  // as the start room does
    WireCockpit();
  }
  void TearDown() override {
    if (GetWorldViewSet().Held()) GetWorldViewSet().Remove(GetWorldViewSet().Held());
    SetExtraSearchDir("");
    SetRenderFace(saved_);
    FrameTest::TearDown();
  }
  // A palette set whose entry 100 is (code, 0, 0).
  void PutSet(uint32_t id, uint8_t code) {
    // The file name is the id in eight hex digits, which is how the set is found later: id 1
    // becomes "00000001.spl" and 0x03244501 becomes "03244501.spl".
    GFXPalette p;
    p.entries[100] = {code, 0, 0, 0};
    char name[16];
    std::snprintf(name, sizeof name, "%08x.spl", id);
    ASSERT_TRUE(GFXPalette::SaveFile(&p, (sets_.path() / name).string().c_str(), 0));
  }
  // The sets differ only in the red of entry 100, which is the low byte here, so the masked value
  // is the code given to PutSet.
  static uint32_t ShownSet() { return SimWorld::Get().paletteManager.GetReferenceEntry(100) & 0xFF; }
  RenderFace saved_;
  TempFolder sets_{"vorel_cockpit_sets"};
};

PaintScheme Named(const char* name) {
  PaintScheme s;
  std::strncpy(s.name, name, sizeof s.name - 1);
  return s;
}

TEST_F(CockpitWiring, PaintComesFromThePlayersTableThenTheSquadrons) {
  EXPECT_EQ(AssignedPaintScheme(36, 0x60), nullptr);
  ASSERT_EQ(SquadronPaintTable().Assign(36, 0x60, Named("squadron")), 0);
  ASSERT_NE(AssignedPaintScheme(36, 0x60), nullptr);
  EXPECT_STREQ(AssignedPaintScheme(36, 0x60)->name, "squadron");
  // Table 0 is the player's alone.
  EXPECT_EQ(GetPlaneSeams().paintAssignment(0, 36, 0x60), nullptr);
  // Both tables now hold an entry for the same pair of keys. The player's wins in the combined
  // lookup, while table 1 still answers with the squadron's.
  ASSERT_EQ(PlayerPaintTable().Assign(36, 0x60, Named("player")), 0);
  EXPECT_STREQ(AssignedPaintScheme(36, 0x60)->name, "player");
  EXPECT_STREQ(GetPlaneSeams().paintAssignment(1, 36, 0x60)->name, "squadron");
  EXPECT_EQ(AssignedPaintScheme(36, 0x61), nullptr);
}

TEST_F(CockpitWiring, ThePropellerTurnsWithTheViewsFrameTimeAndHoldsWhilePaused) {
  // No view: no time passes.
  EXPECT_EQ(CockpitFrameSeconds(), 0.0f);
  WorldView view;
  ASSERT_EQ(GetWorldViewSet().Add(&view), 1);
  // The frame time is in milliseconds: 40 / 1000 gives 0.04 seconds.
  view.lastFrameMs = 40;
  EXPECT_FLOAT_EQ(CockpitFrameSeconds(), 0.04f);
  GetWorldViewSet().Remove(&view);
  EXPECT_FALSE(CockpitHoldsPropeller());
  SimWorld::Get().flags |= kWorldPaused;
  EXPECT_TRUE(CockpitHoldsPropeller());
  // The flags belong to the shared world, so the pause is taken off again.
  SimWorld::Get().flags &= ~kWorldPaused;
}

TEST_F(CockpitWiring, PaletteModesSwitchTheFlightsSetAndAMissingSetKeepsTheOneShown) {
  PutSet(1, 10);
  PutSet(4, 40);
  PutSet(5, 50);
  PutSet(0x03244501u, 77);
  SetExtraSearchDir(sets_.path().string().c_str());
  PaletteManager& palette = SimWorld::Get().paletteManager;
  palette.LoadSimPalette(1);
  ASSERT_TRUE(palette.IsLoaded());
  const CockpitSeams& seams = GetCockpitSeams();
  ASSERT_NE(seams.setPaletteMode, nullptr);
  ASSERT_NE(seams.loadPalette, nullptr);
  // The map's set, then back to the weather's own (overcast: set 4).
  SetWindLevel(4);
  seams.setPaletteMode(5, 0);
  EXPECT_EQ(ShownSet(), 50u);
  seams.setPaletteMode(1, 1);
  EXPECT_EQ(ShownSet(), 40u);
  // The cockpit's own set of its type and id.
  seams.loadPalette(0x03244501u);
  // Code 77 can only come from the file named after this id.
  EXPECT_EQ(ShownSet(), 77u);
  // No such set: the palette stays loaded with what it showed.
  seams.loadPalette(0x03244507u);
  EXPECT_TRUE(palette.IsLoaded());
  EXPECT_EQ(ShownSet(), 77u);
}

TEST_F(CockpitWiring, AircraftGetGroundShadowsFromTheirBitmap) {
  // No "sp01.bmp" here: the hook answers no shadow rather than an empty one.
  EXPECT_EQ(MakePlaneShadow(40, 1), nullptr);
  std::unique_ptr<GFXBitmap> b(GFXBitmap::Create(16, 16, 8));
  ASSERT_TRUE(GFXBitmap::SaveFile(b.get(), (sets_.path() / "sp01.bmp").string().c_str(), GFXBitmap::kSaveBmp));
  SetExtraSearchDir(sets_.path().string().c_str());
  // The caller owns the shadow the hook returns.
  std::unique_ptr<PlaneShadow> shadow(MakePlaneShadow(40, 1));
  ASSERT_NE(shadow, nullptr);
  EXPECT_NE(shadow->Ground(), nullptr);
}

}  // namespace
