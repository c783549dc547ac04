/*
 * Runs a cockpit through whole frames while a scripted view decides what it should show. The seams
 * read one shared view state at each call, so a test changes a field there, runs a frame and looks
 * at what was drawn, hidden or switched. Other tests feed the cockpit record table and the
 * gunsight text with good and broken input. The last one links a player's plane to the cockpit and
 * follows damage, smoke, fire and propeller speed across.
 */
#include "render3d/objects/cockpit_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render3d/face/player_aircraft.h"
#include "render3d/objects/display_factory.h"
#include "render3d/objects/ground_objects.h"
#include "render3d/objects/line_object.h"
#include "render3d/objects/plane_seams.h"
#include "render3d/objects/tests/object_fixture.h"
#include "services/record_file.h"
#include "services/stream_io.h"

namespace {

using objtest::MakeShape;
using objtest::ObjectTest;
using objtest::PutShape;

constexpr float kPi = 3.14159265f;

struct ViewState {
  int32_t mode = 21;
  Vector3 look, eye;
  std::vector<int32_t> paletteModes;
};
ViewState& View() {
  static ViewState v;
  return v;
}

class CockpitTest : public ObjectTest {
 protected:
  void SetUp() override {
    ObjectTest::SetUp();
    // The view state is static because the seam lambdas capture nothing, so it outlives a test and
    // has to be put back to view 21 with no palette modes recorded.
    View() = ViewState{};
    CockpitSeams seams;
    seams.viewMode = [] { return View().mode; };
    seams.lookAngles = [] { return View().look; };
    seams.eyeOffset = [] { return View().eye; };
    seams.setPaletteMode = [](int32_t mode, int32_t) { View().paletteModes.push_back(mode); };
    SetCockpitSeams(seams);
    SetCurrentCamera(&camera);
  }
  void TearDown() override {
    SetPlayerAircraftDisplay(nullptr);
    ObjectTest::TearDown();
    TDPlaneObject::FreePool();
    FreeGroundObjectPools();
    TDLineObject::FreePool();
  }
  // One frame of the flight: before the scene, then after it.
  static void Frame(TDCockpitObject& c) {
    c.Prepare(0);
    c.DrawBackLayers(0);
    c.DrawFrontLayers(0);
  }
};

// The squadrons stand on both sides of the limits: 93 and 94, 131 and 132, 165 and 166. Number 191
// is in group 3 in single play but in group 4 in multiplayer, where 190 is still in group 1.
TEST(CockpitGroups, SquadronsFallIntoNationGroupsAndEveryGroupHasEyeHeights) {
  struct Case {
    int32_t squadron;
    bool multiplayer;
    int32_t group;
  } cases[] = {{188, false, 0}, {94, false, 1}, {166, false, 3}, {93, false, 0},  {131, false, 1}, {132, false, 2},
               {165, false, 2}, {191, false, 3}, {188, true, 0},  {94, true, 1},  {190, true, 1},  {191, true, 4}};
  for (const Case& c : cases) EXPECT_EQ(CockpitNationGroup(c.squadron, c.multiplayer), c.group) << c.squadron;
  EXPECT_FLOAT_EQ(CockpitEyeHeight(0, 1), -10.0f);
  EXPECT_FLOAT_EQ(CockpitEyeHeight(2, 4), -10.0f);
  EXPECT_FLOAT_EQ(CockpitEyeHeight(3, 0), -4.0f);
  EXPECT_FLOAT_EQ(CockpitEyeHeight(1, 7), 0.0f) << "other views have no height";
  // The multiplayer program's group 4 has no row of its own: group 3's.
  for (int32_t view : {0, 1, 2, 4}) EXPECT_FLOAT_EQ(CockpitEyeHeight(4, view), CockpitEyeHeight(3, view)) << view;
}

TEST(CockpitData, TheFirstMatchingRecordGivesTheCockpitId) {
  // The first and third records share the key 36, 0x60, so the answer 2 and not 7 shows that the
  // first match wins.
  std::vector<CockpitDataRecord> records = {{36, 0x60, 2, 0}, {13, 0x21, 5, 0}, {36, 0x60, 7, 0}};
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(WriteRecordTable(records, kCockpitDataRecordSize, &bytes, &error)) << error;
  auto find = [&](std::vector<uint8_t> b, uint8_t type, uint8_t squadron) {
    MemRWStream s(static_cast<int32_t>(b.size()), b.data());
    return FindCockpitId(&s, type, squadron);
  };
  EXPECT_EQ(find(bytes, 36, 0x60), 2);
  EXPECT_EQ(find(bytes, 13, 0x21), 5);
  EXPECT_EQ(find(bytes, 13, 0x22), 0);
  // Records too short for the three bytes, and a header alone, give no cockpit.
  EXPECT_EQ(find(BuildRecordFile(1, 2, {36, 0x60}), 36, 0x60), 0);
  EXPECT_EQ(find(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40), 36, 0x60), 0);
  // A short file keeps the records before its end.
  bytes.resize(bytes.size() - 2);
  // Two bytes less cut into the third record only; the second still lies whole before the end.
  EXPECT_EQ(find(bytes, 13, 0x21), 5);
}

TEST(CockpitData, GunsightFilesHoldACountAndThatManyLines) {
  Gunsight g;
  EXPECT_TRUE(g.Parse("2\r\n0,-10,0,10\r\n-10, 0, 10, 0\r\n"));
  ASSERT_EQ(g.lines.size(), 2u);
  EXPECT_EQ(g.lines[1].x1, -10);
  EXPECT_EQ(g.lines[1].x2, 10);
  for (const char* bad : {"", "0\n", "501\n", "2\n0,0,0,0\n", "1\n0,0,0\n", "1\n0,0,0,x\n", "x\n1,2,3,4\n",
                          "1\n99999999999,0,0,0\n"}) {
    EXPECT_FALSE(g.Parse(bad)) << bad;
    // The gunsight still holds two lines from the good text when the first bad one comes, so a
    // failed parse has to empty the list and not just refuse.
    EXPECT_TRUE(g.lines.empty()) << bad;
  }
}

TEST_F(CockpitTest, TheMapViewTakesPaletteModeFiveAndStayingDoesNotSwitch) {
  TDCockpitObject cockpit(0x24, 0x60);
  ASSERT_EQ(cockpit.LoadShapes(1), kObjLoaded);
  Frame(cockpit);
  EXPECT_TRUE(View().paletteModes.empty()) << "outside at the start: no switch";
  EXPECT_EQ(cockpit.active, 0);
  View().mode = 3;
  Frame(cockpit);
  Frame(cockpit);
  View().mode = 0;
  Frame(cockpit);
  View().mode = 7;
  Frame(cockpit);
  // View 3 records 5 once in its two frames, view 0 records 1, and going on to view 7 records
  // nothing.
  EXPECT_EQ(View().paletteModes, (std::vector<int32_t>{5, 1}));
  EXPECT_EQ(cockpit.active, 1);
  View().mode = 21;
  Frame(cockpit);
  EXPECT_EQ(cockpit.active, 0);
}

TEST_F(CockpitTest, InViewTwentyTheCockpitIsDrawnTwoMoreFramesAfterTheLookStops) {
  TDCockpitObject cockpit(0x24, 0x60);
  cockpit.LoadShapes(1);
  View().mode = 20;
  View().look = {0, 0, kPi};  // behind: the every-fifth-call redraw leaves it alone
  std::vector<int32_t> draws;
  for (int i = 0; i < 8; ++i) {
    if (i == 5) View().look = {0, 0.1f, kPi};
    Frame(cockpit);
    draws.push_back(cockpit.cockpitDraws);
  }
  // Frames 0 to 2 draw for the first look, 3 and 4 leave the count at 3, and the turn at frame 5
  // draws on through frame 7: the frame of the change and two more.
  EXPECT_EQ(draws, (std::vector<int32_t>{1, 2, 3, 3, 3, 4, 5, 6}));
}

TEST_F(CockpitTest, PropellerFrameZeroHidesTheDiscAndSlowBladesShowInstead) {
  PutShape(3, 0x24, 0xf, MakeShape(30, std::vector<int32_t>(26, 3)));
  TDCockpitObject cockpit(0x24, 0x60);
  cockpit.LoadShapes(1);
  ASSERT_NE(cockpit.prop, nullptr);
  View().mode = 0;
  // The first three cases stay in view 0 and vary speed and frame. The rest keep speed 11 and
  // frame 22, which showed the disc, so that the view or the yaw alone decides.
  struct Case {
    int32_t view;
    float speed;
    int32_t frame;
    float yaw;
    TDPropObject::Shown shown;
  } cases[] = {
      {0, 11, 0, 0, TDPropObject::kNothing}, {0, 11, 22, 0, TDPropObject::kDisc},   {0, 5, 7, 0, TDPropObject::kBlades},
      {3, 11, 22, 0, TDPropObject::kNothing}, {7, 11, 22, 0, TDPropObject::kRim},   {0, 11, 22, -1.3f, TDPropObject::kNothing},
      {5, 11, 22, 0, TDPropObject::kNothing},
  };
  for (const Case& c : cases) {
    View().mode = c.view;
    View().look = {0, 0, c.yaw};
    cockpit.SetPropState(c.speed, c.frame);
    Frame(cockpit);
    EXPECT_EQ(cockpit.prop->lastShown, c.shown) << "view " << c.view << " frame " << c.frame;
  }
}

TEST_F(CockpitTest, ThePlayersPlaneReachesTheCockpitThroughItsMirror) {
  for (int32_t level = 0; level < 4; ++level) PutShape(3, 0x24, level, MakeShape(40, std::vector<int32_t>(26, 9)));
  PutShape(3, 0x24, 0xf, MakeShape(30, std::vector<int32_t>(26, 3)));
  // Shadows that count their cuts: the plane's and the cockpit's copy.
  static std::vector<std::vector<int32_t>>* cuts;
  std::vector<std::vector<int32_t>> made;
  // A local class and a lambda without captures cannot use a local vector, so they reach it
  // through this static pointer.
  cuts = &made;
  struct CountingShadow : PlaneShadow {
    explicit CountingShadow(size_t i) : index(i) { cuts->emplace_back(); }
    void Update(const float*, const float*) override {}
    bool Visible() const override { return true; }
    void ClearRect(int32_t l, int32_t, int32_t, int32_t) override { (*cuts)[index].push_back(l); }
    void Restore() override { (*cuts)[index].push_back(-1); }
    size_t index;
  };
  PlaneSeams planeSeams;
  // The size is read before the constructor adds a list, so it is the index of the shadow's own
  // list: 0 for the plane, loaded first, and 1 for the cockpit.
  planeSeams.makeShadow = [](int32_t, uint32_t) -> PlaneShadow* { return new CountingShadow(cuts->size()); };
  SetPlaneSeams(planeSeams);
  ObjectDisplayFactory factory;
  PlaneDisplay* face = factory.MakePlane(3, 0x24, 0x60);
  face->LoadShapes(0);
  SetPlayerAircraftDisplay(face);
  TDCockpitObject cockpit(0x24, 0x60);
  cockpit.LoadShapes(1);
  ASSERT_EQ(made.size(), 2u);
  // Full damage cuts a rectangle, noted by its left edge 11, and no damage restores it, noted as
  // -1. Both reach the cockpit's copy although the mirror is not set yet.
  face->SetPartDamage(13, 1.0f);
  face->SetPartDamage(13, 0.0f);
  EXPECT_EQ(made[0], (std::vector<int32_t>{11, -1}));
  EXPECT_EQ(made[1], made[0]) << "the cockpit's copy loses the same piece and gets it back";
  SetCockpitMirror(&cockpit);
  face->SetPartDamage(3, 0.5f);
  face->SetEngineSmoke(1);
  face->SetEngineFire(1);
  face->SetPropSpeed(10);
  face->SetPartDamage(0, 0.7f);
  EXPECT_FLOAT_EQ(cockpit.partDamage[3], 0.5f);
  EXPECT_EQ(cockpit.items[0]->currentFrames[3], 1);
  EXPECT_EQ(cockpit.items[0]->currentFrames[22], 1);
  EXPECT_EQ(cockpit.smokeOn, 1);
  EXPECT_EQ(cockpit.panel->smokeMark, 1);
  EXPECT_EQ(cockpit.fireOn, 1);
  EXPECT_EQ(cockpit.prop->frame, 1);
  EXPECT_FLOAT_EQ(cockpit.prop->speed, 10);
  EXPECT_FLOAT_EQ(cockpit.prop->propellerDamage, 0.7f);
  // The mirror points to a cockpit on this test's stack, so it is taken back before that cockpit
  // goes.
  SetCockpitMirror(nullptr);
  delete face;
}

}  // namespace
