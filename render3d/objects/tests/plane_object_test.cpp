/*
 * Tests the aircraft display object together with the tables and paint files that decide its
 * textures. Damage, control surfaces, propellers, fire and smoke all end up as a frame number per
 * sequence, which ShownFrame reads back; destroyed wings also cut pieces out of the shadow, and
 * the player's plane passes its changes on to a cockpit. The later tests turn art ids and texture
 * names into ids that the file list holds, and check the stored paint scheme and the paint list.
 * Shapes, tables and seams have to be in place before a plane loads its shapes.
 */
#include "render3d/objects/plane_object.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "platform/path_resolver.h"
#include "platform/tests/temp_folder.h"
#include "render3d/face/player_aircraft.h"
#include "render3d/objects/art_tables.h"
#include "render3d/objects/display_factory.h"
#include "render3d/objects/paint_scheme.h"
#include "render3d/objects/plane_seams.h"
#include "render3d/objects/tests/object_fixture.h"
#include "render3d/shapes/material.h"
#include "services/record_file.h"
#include "services/resource_locator.h"
#include "services/stream_io.h"

namespace {

using objtest::MakeShape;
using objtest::ObjectTest;
using objtest::PutShape;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Serialises records with the program's own writer, so the loaders are fed the layout it produces.
// The length is the size of one stored record in bytes: 8 for a pair of ids, 4 for one id, 16 for
// a colour record.
template <typename Record>
std::vector<uint8_t> Table(const std::vector<Record>& records, int16_t length) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(WriteRecordTable(records, length, &out, &error)) << error;
  return out;
}

// The three art tables from bytes (an empty vector stands for a missing file).
void LoadTables(std::vector<uint8_t> except, std::vector<uint8_t> files, std::vector<uint8_t> colours) {
  MemRWStream e(static_cast<int32_t>(except.size()), except.data());
  MemRWStream f(static_cast<int32_t>(files.size()), files.data());
  MemRWStream c(static_cast<int32_t>(colours.size()), colours.data());
  LoadPlaneArtTablesFrom(except.empty() ? nullptr : &e, files.empty() ? nullptr : &f,
                         colours.empty() ? nullptr : &c);
}

struct FakeShadow : PlaneShadow {
  void Update(const float*, const float*) override { ++updates; }
  bool Visible() const override { return true; }
  void ClearRect(int32_t l, int32_t t, int32_t r, int32_t b) override { cleared.push_back({l, t, r, b}); }
  void Restore() override { ++restores; }
  std::vector<std::vector<int32_t>> cleared;
  int32_t updates = 0, restores = 0;
};
// Points at the shadow made last and is overwritten when another plane gets one, so checks on one
// plane's shadow have to come before the next plane is built. The plane owns the object; nothing
// here deletes it.
FakeShadow* gShadow = nullptr;

// Turns each mirrored call into text, so that one vector shows content and order alike. The
// propeller speed is cut to a whole number, and a shadow cut keeps only its left edge.
struct RecordingCockpit : CockpitMirror {
  void MirrorPartDamage(int32_t part, float d) override { calls.push_back("damage " + std::to_string(part) + " " + std::to_string(d)); }
  void MirrorEngineFire(int32_t on) override { calls.push_back("fire " + std::to_string(on)); }
  void MirrorEngineSmoke(int32_t on) override { calls.push_back("smoke " + std::to_string(on)); }
  void MirrorPropState(float s, int32_t f) override { calls.push_back("prop " + std::to_string(int(s)) + " " + std::to_string(f)); }
  void MirrorSequenceFrame(int32_t s, int32_t f) override { calls.push_back("seq " + std::to_string(s) + " " + std::to_string(f)); }
  void MirrorShadowCut(int32_t l, int32_t, int32_t, int32_t) override { calls.push_back("cut " + std::to_string(l)); }
  void MirrorShadowRestore() override { calls.push_back("restore"); }
  std::vector<std::string> calls;
};

class PlaneTest : public ObjectTest {
 protected:
  void SetUp() override {
    ObjectTest::SetUp();
    gShadow = nullptr;
    PlaneSeams seams;
    seams.makeShadow = [](int32_t, uint32_t) -> PlaneShadow* { return gShadow = new FakeShadow; };
    SetPlaneSeams(seams);
  }
  void TearDown() override {
    // The mirror test leaves its own plane registered as the player's, so the registration is
    // cleared first. The pools are freed last, when the planes of the test body are gone.
    SetPlayerAircraftDisplay(nullptr);
    ObjectTest::TearDown();
    TDPlaneObject::FreePool();
    TDPlanePartObject::FreePool();
  }
  // Four shape levels of 26 sequences of nine frames each, the propellers' of 27.
  static void PutPlaneShapes(uint32_t type) {
    // Nine frames give the indices 0 to 8, enough for the damage states 0 to 2 and the deflection
    // frames 3 to 8. The propellers need 27 because their fast range goes up to 26.
    std::vector<int32_t> frames(26, 9);
    frames[kPropSequence] = frames[kSecondPropSequence] = 27;
    for (int32_t level = 0; level < 4; ++level) PutShape(3, type, level, MakeShape(40.0f - level, frames));
  }
};

TEST_F(PlaneTest, DamageShowsIntactFromPointTwoDamagedAndFromOneDestroyed) {
  PutPlaneShapes(0x24);
  TDPlaneObject plane(3, 0x24, 0x60);
  ASSERT_EQ(plane.LoadShapes(0), kObjLoaded);
  // Damage below 0.2 shows frame 0, from 0.2 to just under 1.0 frame 1, and from 1.0 on frame 2.
  // Part 26 is a valid number, so its damage is accepted, but the sequences end at 25 and
  // ShownFrame answers -1.
  struct Case {
    int32_t part;
    float damage;
    int32_t frame;
  } cases[] = {{1, 0.19f, 0}, {1, 0.2f, 1}, {1, 0.99f, 1}, {1, 1.0f, 2}, {1, 3.0f, 2}, {4, 0.0f, 0}, {26, 0.5f, -1}};  // part 26 has no sequence
  for (const Case& c : cases) {
    EXPECT_EQ(plane.SetPartDamage(c.part, c.damage), 1);
    EXPECT_EQ(plane.ShownFrame(c.part), c.frame) << c.part << " at " << c.damage;
    if (c.frame >= 0) {
      EXPECT_EQ(plane.items[1]->currentFrames[static_cast<size_t>(c.part)], c.frame) << "level 1 follows";
    }
  }
  // Parts outside 0-26 and a damage that is no number change nothing.
  EXPECT_EQ(plane.SetPartDamage(27, 1.0f), 0);
  EXPECT_EQ(plane.SetPartDamage(-1, 1.0f), 0);
  EXPECT_EQ(plane.SetPartDamage(1, kNaN), 0);
  // The refused calls leave part 1 as the 3.0 case set it; the stored damage is not limited to
  // 1.0.
  EXPECT_EQ(plane.ShownFrame(1), 2);
  EXPECT_FLOAT_EQ(plane.partDamage[1], 3.0f);
}

TEST_F(PlaneTest, ShadowPiecesGoWithTheirWingsByTheSizeCategory) {
  PutPlaneShapes(0x24);
  TDPlaneObject plane(3, 0x24, 0x60);  // a biplane
  plane.LoadShapes(0);
  ASSERT_NE(gShadow, nullptr);
  EXPECT_NE(plane.flags & kObjOwnsShadow, 0u);
  // No part is checked for the second piece on a biplane: losing part 3 cuts it at once.
  plane.SetPartDamage(3, 1.0f);
  // Bit 0x4 stands for the second piece and bit 0x1 for the first.
  EXPECT_EQ(plane.shadowCuts, 0x4u);
  ASSERT_EQ(gShadow->cleared.size(), 1u);
  EXPECT_EQ(gShadow->cleared[0], (std::vector<int32_t>{11, 0, 23, 35}));
  // The first piece waits for part 9 on a biplane; part 2 alone is not enough.
  plane.SetPartDamage(2, 1.0f);
  EXPECT_EQ(plane.shadowCuts, 0x4u);
  plane.SetPartDamage(9, 0.5f);
  EXPECT_EQ(plane.shadowCuts, 0x4u);
  plane.SetPartDamage(9, 1.5f);  // beyond 1.0 is destroyed too
  EXPECT_EQ(plane.shadowCuts, 0x5u);
  // A piece goes once.
  plane.SetPartDamage(3, 1.0f);
  EXPECT_EQ(gShadow->cleared.size(), 2u);
  // Damage back to exactly 0 restores the whole shadow; a little damage does not.
  plane.SetPartDamage(3, 0.1f);
  EXPECT_EQ(gShadow->restores, 0);
  // Exactly 0 on part 3 clears the bits of both pieces, although parts 2 and 9 still hold their
  // damage.
  plane.SetPartDamage(3, 0.0f);
  EXPECT_EQ(gShadow->restores, 1);
  EXPECT_EQ(plane.shadowCuts, 0u);

  // A monoplane checks part 2 for the first piece, part 3 for the second.
  PutPlaneShapes(0);
  TDPlaneObject mono(3, 0, 1);
  mono.LoadShapes(0);
  mono.SetPartDamage(9, 1.0f);
  EXPECT_EQ(mono.shadowCuts, 0u);
  mono.SetPartDamage(2, 1.0f);
  mono.SetPartDamage(13, 1.0f);
  EXPECT_EQ(mono.shadowCuts, 0x1u);
  mono.SetPartDamage(3, 1.0f);
  EXPECT_EQ(mono.shadowCuts, 0x5u);
}

TEST_F(PlaneTest, ShadowIsDrawnAtTheThreeFinestLevelsOnly) {
  PutPlaneShapes(0x24);
  objtest::Tab().ranges[{3, 0x24}] = {500, 1000, 2000, 3000, 4000};
  TDPlaneObject plane(3, 0x24, 0x60);
  plane.LoadShapes(0);
  // The flag changes between depths 1500 and 2500, on either side of the 2000 in the third range
  // column. It is worked out in PrepareDraw, which therefore has to run after each SetPosition.
  for (auto [depth, drawn] : {std::pair{400.0f, true}, {1500.0f, true}, {2500.0f, false}}) {
    plane.SetPosition({0, depth, 0});
    plane.PrepareDraw();
    EXPECT_EQ((plane.flags & kObjDrawShadow) != 0, drawn) << depth << " level " << plane.level;
  }
}

TEST_F(PlaneTest, PropellerSpeedsChooseFramesAndPeriods) {
  PutPlaneShapes(0x24);
  // Slow speeds use the range 1 to 20, speeds from 11 on the range 21 to 26, and a standing
  // propeller holds frame 1 with no period. The fast periods fit 125 minus the speed in
  // milliseconds, but not below 1: 11 gives 114, while 125 would give 0 and gets 1. Half damage
  // changes nothing, full damage pins the propeller to frame 0, and a speed that is no number
  // counts as standing.
  struct Case {
    float speed;
    float damage;
    int32_t first, last;
    float periodMs;
  } cases[] = {
      {10, 0, 1, 20, 25},   {11, 0, 21, 26, 114}, {0, 0, 1, 1, 0},       {4, 0, 1, 20, 40},
      {11, 0.5f, 21, 26, 114}, {11, 1.0f, 0, 0, 0}, {125, 0, 21, 26, 1}, {1000, 0, 21, 26, 1}, {kNaN, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    TDPlaneObject plane(3, 0x24, 0x60);
    plane.LoadShapes(0);
    plane.SetPartDamage(0, c.damage);
    plane.SetPropSpeed(c.speed);
    EXPECT_EQ(plane.propFirst, c.first) << c.speed;
    EXPECT_EQ(plane.propLast, c.last) << c.speed;
    EXPECT_NEAR(plane.propPeriod * 1000.0f, c.periodMs, 1e-3) << c.speed;
    // No Animate runs in between, so choosing a new range must itself bring the current frame
    // inside it.
    EXPECT_GE(plane.propFrame, c.first);
    EXPECT_LE(plane.propFrame, c.last);
    // The second propeller keeps its own fields.
    plane.SetSecondPropSpeed(10);
    EXPECT_EQ(plane.prop2Last, 20);
    EXPECT_EQ(plane.propLast, c.last);
  }
}

TEST_F(PlaneTest, ASlowPropellerShowsFramesOneToNineteenNeverTwenty) {
  PutPlaneShapes(0x24);
  TDPlaneObject plane(3, 0x24, 0x60);
  plane.LoadShapes(0);
  plane.SetPropSpeed(10);
  std::set<int32_t> shown;
  // At speed 10 the period is 25 ms, so a call moves about one frame and 100 calls go round the
  // range about five times. The last frame is a limit that is not shown: 1 to 20 has 19 frames, 21
  // to 26 has five.
  for (int i = 0; i < 100; ++i) {
    plane.Animate(0.025f);
    shown.insert(plane.ShownFrame(kPropSequence));
  }
  EXPECT_EQ(shown.size(), 19u);
  EXPECT_EQ(*shown.begin(), 1);
  EXPECT_EQ(*shown.rbegin(), 19);
  // Several periods in one step move as many frames.
  plane.SetPropSpeed(11);
  const int32_t before = plane.propFrame;
  // The extra 10 ms keep rounding from losing the third period. Five frames are shown in turn, so
  // from 23 three steps lead back to 21: 21 + (2 + 3) % 5.
  plane.Animate(0.114f * 3 + 0.01f);
  EXPECT_EQ(plane.propFrame, 21 + (before - 21 + 3) % 5);
}

TEST_F(PlaneTest, HugeSpeedsAndStepsNeverHang) {
  PutPlaneShapes(0x24);
  TDPlaneObject plane(3, 0x24, 0x60);
  plane.LoadShapes(0);
  const auto start = std::chrono::steady_clock::now();
  // At a period of 1 ms, 1e9 s hold 1e12 periods, so the frame has to be calculated and not
  // reached by stepping; the five second limit below catches a loop. Speeds and steps that are
  // infinite, negative or no number must still leave the frame inside its range.
  for (float speed : {125.0f, 1000.0f, kNaN, std::numeric_limits<float>::infinity(), -1e30f}) {
    plane.SetPropSpeed(speed);
    plane.SetSecondPropSpeed(speed);
    for (float step : {0.016f, 1e9f, kNaN, -1.0f, std::numeric_limits<float>::infinity()}) plane.Animate(step);
    EXPECT_GE(plane.propFrame, plane.propFirst) << speed;
    EXPECT_LE(plane.propFrame, plane.propLast) << speed;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(PlaneTest, FireStepsSevenFramesATenthOfASecondApartAndSmokeShows) {
  PutPlaneShapes(0x24);
  TDPlaneObject plane(3, 0x24, 0x60);
  plane.LoadShapes(0);
  plane.SetEngineFire(1);
  EXPECT_EQ(plane.ShownFrame(kFireSequenceA), 1);
  std::vector<int32_t> frames;
  // The time past a tenth of a second is dropped at each change: two calls reach 0.12 s, the frame
  // moves and the timer starts from 0, so a frame lasts two calls. Carrying the rest over would
  // show frame 5 at the seventh call, 0.42 s, where the list has 4. Frame 7 is followed by 1,
  // since 0 shows no fire.
  for (int i = 0; i < 16; ++i) {
    plane.Animate(0.06f);
    frames.push_back(plane.ShownFrame(kFireSequenceB));
  }
  EXPECT_EQ(frames, (std::vector<int32_t>{1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 1, 1, 2}));
  plane.SetEngineFire(0);
  plane.Animate(0.2f);
  EXPECT_EQ(plane.ShownFrame(kFireSequenceA), 0);
  plane.SetEngineSmoke(5);
  EXPECT_EQ(plane.engineSmoke, 1);
  plane.Animate(0.1f);
  EXPECT_EQ(plane.ShownFrame(kSmokeSequenceA), 1);
  EXPECT_EQ(plane.ShownFrame(kSmokeSequenceB), 1);
}

TEST(PlaneSurfaces, DeflectionsGiveFramePairs) {
  // Each range includes its lower bound: -70 to just under -45 gives 4 and 7, -10 to just under 10
  // is neutral, 45 to just under 70 gives 7 and 4. The opposite deflection swaps the pair. Frames
  // 1 and 2 show damage, so the deflected positions start at 3.
  struct Case {
    float degrees;
    int32_t a, b;
  } cases[] = {{-90, 5, 8}, {-70.01f, 5, 8}, {-70, 4, 7}, {-45, 3, 6}, {-10.5f, 3, 6}, {-10, 0, 0}, {9.9f, 0, 0},
               {10, 6, 3},  {44, 6, 3},      {45, 7, 4},  {70, 8, 5},  {200, 8, 5},    {kNaN, 0, 0}};
  for (const Case& c : cases) {
    const SurfaceFrames f = DeflectionToFrames(c.degrees);
    EXPECT_EQ(f.a, c.a) << c.degrees;
    EXPECT_EQ(f.b, c.b) << c.degrees;
  }
}

TEST_F(PlaneTest, ControlSurfacesMoveOnlyWhileTheirPartsAreIntact) {
  PutPlaneShapes(0x24);
  TDPlaneObject plane(3, 0x24, 0x60);
  plane.LoadShapes(0);
  // Part 11 is damaged beforehand, so the aileron call has to pass it over. The -50 below lies in
  // the range with frames 4 and 7: sequences 2, 9 and 12 show the first, 5 and 15 the second.
  plane.SetPartDamage(11, 0.5f);
  plane.SetAileronDeflection(-50);
  for (int32_t s : {2, 9, 12}) EXPECT_EQ(plane.ShownFrame(s), 4) << s;
  for (int32_t s : {5, 15}) EXPECT_EQ(plane.ShownFrame(s), 7) << s;
  EXPECT_EQ(plane.ShownFrame(11), 1) << "the damaged wing keeps its damage frame";
  // Rudder and elevator show the second frame of the pair: 20 degrees gives 6 and 3, -80 gives 5
  // and 8.
  plane.SetRudderDeflection(20);
  EXPECT_EQ(plane.ShownFrame(7), 3);
  plane.SetElevatorDeflection(-80);
  EXPECT_EQ(plane.ShownFrame(6), 8);
  EXPECT_EQ(plane.ShownFrame(8), 8);
  // Frames past a sequence's length are ignored, not clamped.
  plane.SetSequenceFrame(7, 9);
  EXPECT_EQ(plane.ShownFrame(7), 3);
}

TEST_F(PlaneTest, ThePlayersPlaneMirrorsToTheCockpit) {
  PutPlaneShapes(0x24);
  ObjectDisplayFactory factory;
  PlaneDisplay* face = factory.MakePlane(3, 0x24, 0x60);
  PlaneDisplay* other = factory.MakePlane(3, 0x24, 0x60);
  ASSERT_NE(face, nullptr);
  face->LoadShapes(0);
  other->LoadShapes(0);
  SetPlayerAircraftDisplay(face);
  RecordingCockpit cockpit;
  // The mirror is set after both planes have loaded, so the list holds only what the calls below
  // send. Only the registered plane reports; damage and smoke on the other leave no entry.
  SetCockpitMirror(&cockpit);
  face->SetPartDamage(3, 1.0f);
  face->SetEngineFire(1);
  face->SetRudderDeflection(50);
  face->SetPropSpeed(10);
  other->SetPartDamage(4, 1.0f);
  other->SetEngineSmoke(1);
  // Losing part 3 sends the damage and then the cut of the second shadow piece, whose left edge is
  // 11. The rudder at 50 gives the pair 7 and 4, of which 4 is shown, and speed 10 starts at frame
  // 1.
  EXPECT_EQ(cockpit.calls, (std::vector<std::string>{"damage 3 1.000000", "cut 11", "fire 1", "seq 7 4", "prop 10 1"}));
  // The recorder is a local variable, so the mirror pointer must be taken back before the test
  // ends.
  SetCockpitMirror(nullptr);
  delete face;
  delete other;
}

TEST_F(PlaneTest, APartFallsWithTheShapeOfItsNumber) {
  // The file name carries 8009 where the object's id ends in 0009: the shape file has 0x8000 added
  // to the part number.
  char name[16] = "0b0b8009.dts";
  ASSERT_TRUE(InsertCachedResource(ResourceType::kShape, name, static_cast<ClassItem*>(MakeShape(12))));
  ReleaseCachedResource(name);
  TDPlaneObject plane(3, 0x24, 0x60);
  TDPlanePartObject wing(&plane, 9);
  EXPECT_EQ(wing.id, 0x0b0b0009u);
  EXPECT_TRUE(wing.Loaded());
  ASSERT_NE(wing.items[0], nullptr);
  EXPECT_EQ(wing.items[0]->GetRadius(), 12);
  EXPECT_EQ(wing.items[1]->GetRadius(), 3);
  for (int32_t part : {0, 19, 26}) {
    TDPlanePartObject nothing(&plane, part);
    EXPECT_FALSE(nothing.Loaded()) << part;
  }
}

// ---- art tables and paint ---------------------------------------------------------------

TEST_F(PlaneTest, ArtIdsFallBackThroughTheFileListAndExceptions) {
  // An id holds 03, the aircraft type, the slot and the squadron, one byte each; the nation's
  // fallback adds 0x10 to the slot byte and puts the nation last. 030c0033 is not in the list, so
  // nation 4 gives 030c1004, which is held and which EXCEPT turns into 030c1104. 030c0233 becomes
  // 030c1204, held and without an exception.
  LoadTables(Table<ArtExceptRecord>({{0x03ff00ffu, 0x03ff01ffu}, {0x030c1004u, 0x030c1104u}}, 8),
             Table<ArtFileRecord>({{0x030c0021u}, {0x030c1004u}, {0x030c1204u}}, 4), {});
  EXPECT_TRUE(GetPlaneArtTables().fileListLoaded);
  EXPECT_FALSE(GetPlaneArtTables().coloursLoaded);
  struct Case {
    uint32_t in, out;
  } cases[] = {
      {0x030c0021u, 0x030c0021u},  // held: kept
      {0x030c0033u, 0x030c1104u},  // nation 4 (no squadron entity), then EXCEPT
      {0x030c0233u, 0x030c1204u},
      {0x030d0533u, 0x03ff05ffu},  // nothing held: 03 ff slot ff
      {0x030d0033u, 0x03ff01ffu},  // ... which EXCEPT may replace
  };
  for (const Case& c : cases) EXPECT_EQ(RemapArtId(c.in), c.out) << std::hex << c.in;
  // A squadron's side picks the nation's texture first.
  PlaneSeams seams;
  // Squadron 0x34 belongs to side 1, so 030c1001 is chosen; -1 stands for no side, and 0x35 falls
  // back to nation 4.
  seams.squadronSide = [](uint32_t squadron) { return squadron == 0x34 ? 1 : -1; };
  SetPlaneSeams(seams);
  LoadTables(Table<ArtExceptRecord>({}, 8), Table<ArtFileRecord>({{0x030c1001u}, {0x030c1004u}}, 4), {});
  EXPECT_EQ(RemapArtId(0x030c0034u), 0x030c1001u);
  EXPECT_EQ(RemapArtId(0x030c0035u), 0x030c1004u);
}

TEST_F(PlaneTest, PaintSlotsTakeTheArtIdOfTheirPlane) {
  // The slot comes from the base name: fus is 0, uwt 1, mwt 3, uwb-1 13 and uwb-2 14. The list
  // also holds 030c0e21, so using the plane's squadron for slot 14 would return that id; the
  // expected 03ff0eff shows that this slot does not use it.
  LoadTables(Table<ArtExceptRecord>({}, 8), Table<ArtFileRecord>({{0x030c0021u}, {0x030c0121u}, {0x030c0e21u}, {0x030c0d05u}, {0x030c0e05u}, {0x030c0e33u}, {0x030c0333u}}, 4), {});
  PaintScheme scheme;
  // A first byte of 255 makes the second byte a variant number in place of a file name: 0x33 in
  // slot 3 leads to 030c0333.
  scheme.bitmaps[3][0] = static_cast<char>(255);
  scheme.bitmaps[3][1] = 0x33;
  std::memset(scheme.bitmaps[1], 'x', kPaintNameSize);  // unterminated, and no such file
  struct Case {
    const char* name;
    const PaintScheme* scheme;
    int32_t variant;
    const char* out;
  } cases[] = {
      {"fus.bmp", nullptr, -1, "030c0021.bmp"},
      {"FUS.BMP", nullptr, -1, "030c0021.BMP"},
      {"uwt.bmp", &scheme, -1, "030c0121.bmp"},   // the scheme's bitmap cannot be opened
      {"mwt.bmp", &scheme, -1, "030c0333.bmp"},   // 255: the scheme's variant
      {"uwb-2.bmp", nullptr, -1, "03ff0eff.bmp"},  // slot 14 without a variant: 030c0eff, not held
      {"uwb-2.bmp", nullptr, 5, "030c0e05.bmp"},
      {"uwb-1.bmp", nullptr, 5, "030c0d05.bmp"},
      {"prop0000.bmp", &scheme, -1, "prop0000.bmp"},
      {"fuselage.bmp", nullptr, -1, "fuselage.bmp"},
  };
  for (const Case& c : cases) {
    std::string out = RemapPaintTexture(0x030c0021u, c.scheme, c.name, c.variant);
    EXPECT_EQ(out, c.out) << c.name;
  }
  EXPECT_EQ(PaintSlotOf("elb2"), 11);
  EXPECT_EQ(PaintSlotOf("Elt1"), 9);
  EXPECT_EQ(PaintSlotOf("elt3"), -1);
  // With no terminator in the field, Bitmap has to stop at the field's 16 bytes.
  EXPECT_EQ(scheme.Bitmap(1).size(), 16u);
}

TEST_F(PlaneTest, LoadingRemapsThePlanesOwnMaterialsAndFindsItsPropellers) {
  // The record with squadron 255 is the type's default: squadron 0x21 has a record of its own and
  // gets dot colour 60, while 0x22 has none and gets 40.
  LoadTables(Table<ArtExceptRecord>({}, 8), Table<ArtFileRecord>({{0x030c0021u}}, 4),
             Table<PlaneColorRecord>({{0x0c, 255, {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53}},
                                      {0x0c, 0x21, {60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73}}},
                                     16));
  for (int32_t level = 0; level < 4; ++level) {
    PutShape(3, 0x0c, level, MakeShape(40, std::vector<int32_t>(26, 3)));
    auto* list = new QVMaterialList(4, 1);
    const char* names[4] = {"fus.bmp", "prop0000.bmp", "PROP0000.BMP", nullptr};
    for (int i = 0; i < 3; ++i) {
      list->materials[i]->type = QVMaterial::kTexture;
      list->materials[i]->textureName = names[i];
    }
    list->materials[3]->type = QVMaterial::kPalette;
    list->materials[3]->colorIndex = 2;
    char name[16];
    MaterialListFileName(3, 0x0c, level, name);
    ASSERT_TRUE(InsertCachedResource(ResourceType::kMaterialList, name, static_cast<ClassItem*>(list)));
    ReleaseCachedResource(name);
  }
  TDPlaneObject plane(3, 0x0c, 0x21);
  plane.LoadShapes(0);
  EXPECT_EQ(plane.dotColor, 60);
  QVMaterialList* own = plane.items[0]->materialList;
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->materials[0]->textureName, "030c0021.bmp");
  EXPECT_EQ(plane.propMaterial, 1);
  EXPECT_EQ(plane.prop2Material, 2);
  // Levels 2 and 3 take the squadron's colours (index i: byte i + 1 of the record).
  EXPECT_EQ(plane.items[2]->materialList->materials[3]->colorIndex, 61);
  EXPECT_EQ(plane.items[1]->materialList->materials[3]->colorIndex, 2);
  // The list in the cache is untouched: another squadron gets its own names.
  char name[16];
  MaterialListFileName(3, 0x0c, 0, name);
  // The cast goes through ClassItem, the type the list was inserted as, to undo the same
  // conversion on the way back.
  auto* shared = static_cast<QVMaterialList*>(static_cast<ClassItem*>(FindCachedResource(name, 0)));
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->materials[0]->textureName, "fus.bmp");
  // The shell's close-up views: perspective, smooth textures, but a translucent one stays.
  own->materials[2]->flags |= QVMaterial::kTranslucent;
  plane.SetCloseUpMaterials();
  EXPECT_NE(own->materials[0]->flags & QVMaterial::kPerspective, 0u);
  EXPECT_EQ(own->materials[0]->shading, QVMaterial::kSmooth);
  EXPECT_EQ(own->materials[0]->rasterMode, RasterModeOf(QVMaterial::kTexture, true, QVMaterial::kSmooth));
  EXPECT_EQ(own->materials[2]->flags & QVMaterial::kPerspective, 0u);
  EXPECT_EQ(own->materials[3]->shading, QVMaterial::kUnlit) << "not a texture";
  // Neither 030c0022 nor the nation's 030c1004 is in the list, so slot 0 ends at the general id
  // 03ff00ff.
  TDPlaneObject other(3, 0x0c, 0x22);
  other.LoadShapes(0);
  EXPECT_EQ(other.dotColor, 40);
  EXPECT_EQ(other.items[0]->materialList->materials[0]->textureName, "03ff00ff.bmp");
}

TEST_F(PlaneTest, BadTablesLoadAsNoTable) {
  // A record length other than the table's: that table and those after it are left out.
  LoadTables(Table<ArtExceptRecord>({{1, 2}}, 8), Table<ArtExceptRecord>({{0x030c0021u, 0}}, 8), {});
  EXPECT_TRUE(GetPlaneArtTables().exceptLoaded);
  EXPECT_FALSE(GetPlaneArtTables().fileListLoaded);
  EXPECT_EQ(RemapArtId(0x030c0055u), 0x030c0055u) << "without a file list ids stay";
  // A short file keeps its whole records; a header shorter than 100 bytes is no file.
  std::vector<uint8_t> files = Table<ArtFileRecord>({{5}, {6}, {7}}, 4);
  // Losing two bytes leaves the third 4-byte record incomplete, so only 5 and 6 remain.
  files.resize(files.size() - 2);
  std::vector<uint8_t> colours(60, 0);
  LoadTables(Table<ArtExceptRecord>({}, 8), files, colours);
  EXPECT_EQ(GetPlaneArtTables().fileList, (std::vector<uint32_t>{5, 6}));
  EXPECT_FALSE(GetPlaneArtTables().coloursLoaded);
  // A negative count reads as no table.
  std::vector<uint8_t> negative = BuildRecordFile(-3, 8, {});
  LoadTables(negative, {}, {});
  EXPECT_FALSE(GetPlaneArtTables().exceptLoaded);
}

TEST(PaintSchemes, StoredIn272BytesWithTheirMagic) {
  PaintScheme s;
  s.aircraftId = 0x0d;
  std::memcpy(s.bitmaps[0], "lozenge1.bmp", 12);
  std::memcpy(s.name, "Red nose", 8);
  std::vector<uint8_t> bytes = StorePaintScheme(s);
  ASSERT_EQ(bytes.size(), 272u);
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 64187);
  PaintScheme back;
  ASSERT_TRUE(ParsePaintScheme(bytes.data(), bytes.size(), &back));
  EXPECT_EQ(back.Bitmap(0), "lozenge1.bmp");
  EXPECT_EQ(back.aircraftId, 0x0du);
  EXPECT_FALSE(ParsePaintScheme(bytes.data(), 271, &back));
  // One changed bit in the magic is enough for the whole record to be refused.
  bytes[0] ^= 1;
  EXPECT_FALSE(ParsePaintScheme(bytes.data(), bytes.size(), &back));
}

TEST(PaintSchemes, ConfigLinesSplitCutAndClean) {
  // The comment, the empty line and the last line, which has three fields of five, give no entry.
  // Spaces after commas and the carriage return go, and control characters are dropped from the
  // folder. A scheme name is cut at its first blank and to eight characters before .cfg is put on,
  // so averylongname.cfg becomes averylon.cfg.
  const std::string text =
      "; type, squadron, flag, scheme, folder\n"
      "\n"
      "13, 33, 0, rednose.cfg, Jasta 5\r\n"
      "36,96,1,averylongname.cfg,\x01sq\x7f""uad\n"
      "36,96,0,two words,x\n"
      "12,1,0\n";
  std::vector<PaintConfigLine> lines = ParsePaintConfig(text);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].type, 13);
  EXPECT_EQ(lines[0].squadron, 33);
  EXPECT_EQ(lines[0].schemeFile, "rednose.cfg");
  EXPECT_EQ(lines[0].folder, "Jasta 5");
  EXPECT_EQ(lines[1].flag, 1);
  EXPECT_EQ(lines[1].schemeFile, "averylon.cfg");
  EXPECT_EQ(lines[1].folder, "squad");
  EXPECT_EQ(lines[2].schemeFile, "two.cfg");
}

// The multiplayer program's paint list: the folder and the scheme stay inside "paint\".
TEST(PaintSchemes, PaintConfigLoadsTheFirstMatchingSchemeInsideThePaintFolder) {
  TempFolder root("paintcfg");
  ASSERT_FALSE(root.path().empty());
  namespace fs = std::filesystem;
  const fs::path before = fs::current_path();
  // The paths below are relative, so cached lookups are thrown away as soon as the current folder
  // changes, and again after it is set back.
  fs::current_path(root.path());
  ResetResourceLocatorForTest();
  platform::FlushPathCache();
  fs::create_directories("paint/jasta");
  fs::create_directories("secret");
  std::ofstream("paint/paintcfg.ini") << "; type, squadron, flag, scheme, folder\n"
                                         "36,96,1,rednose,../../secret\n"
                                         "36,96,0,rednose.cfg,jasta\n"
                                         "13,1,0,rednose,jasta\n";
  std::ofstream("paint/jasta/nose.bmp") << "BM";
  PaintScheme s;
  s.aircraftId = 36;
  std::memcpy(s.bitmaps[0], "nose.bmp", 8);
  std::memcpy(s.bitmaps[1], "gone.bmp", 8);
  // Seen from paint/jasta this name leads to secret/x, which exists, so it is cleared for where it
  // lies and not because it cannot be opened.
  std::memcpy(s.bitmaps[2], "../../secret/x", 14);
  s.bitmaps[3][0] = static_cast<char>(255);
  s.bitmaps[3][1] = 7;
  const std::vector<uint8_t> bytes = StorePaintScheme(s);
  std::ofstream("paint/jasta/rednose.cfg", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 272);
  // The same valid scheme also lies outside paint, so the null result for flag 1 comes from the
  // folder named in the list and not from an unreadable file.
  std::ofstream("secret/rednose.cfg", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 272);
  std::ofstream("secret/x") << "BM";
  std::ofstream("paint/jasta/short.cfg") << "short";

  // The caller owns the returned scheme. Type, squadron and flag must all match, so this call
  // passes over the first line, whose flag is 1, and takes the second.
  std::unique_ptr<PaintScheme> scheme(LoadPaintConfig(36, 96, 0));
  ASSERT_NE(scheme, nullptr);
  EXPECT_EQ(scheme->Bitmap(0), "nose.bmp");
  EXPECT_EQ(scheme->Bitmap(1), "") << "a bitmap that cannot be opened is cleared";
  EXPECT_EQ(scheme->Bitmap(2), "") << "so is one outside the game's folders";
  EXPECT_EQ(static_cast<uint8_t>(scheme->Bitmap(3)[0]), 255) << "an art-id name is no file";
  EXPECT_NE(GetExtraSearchDir().find("jasta"), std::string::npos);
  // Loading a scheme leaves its folder set as the extra search folder; clearing it keeps later
  // lookups from finding files there.
  SetExtraSearchDir("");
  // The player's line names a folder outside paint\: no scheme.
  EXPECT_EQ(LoadPaintConfig(36, 96, 1), nullptr);
  EXPECT_EQ(LoadPaintConfig(36, 97, 0), nullptr);
  EXPECT_FALSE(s.Load("paint/jasta/short.cfg"));
  fs::current_path(before);
  ResetResourceLocatorForTest();
  platform::FlushPathCache();
}

}  // namespace
