// The terrain scene: seasons and list keys, the view settings from preferences and height, the
// load-and-keep rules, the shading modes, and the kind of ground under a point.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datakit/ground_textures.h"
#include "datakit/record_file_writer.h"
#include "gfx/texture_page.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/shape_classes.h"
#include "render3d/terrain/terrain_scene.h"
#include "render3d/terrain/tests/terrain_fixture.h"
#include "services/pref_index.h"
#include "services/pref_table.h"
#include "services/stream_io.h"

namespace terrain_test {
namespace {

// The boundary days are paired so that a shift of one day in any season start fails a case: 3/19
// is still season 2 and 3/20 is season 0, and the same holds around 9/20 and 12/21. Season 2 wraps
// over the year end, which 1/1 covers, and month 13 yields -1 rather than a season.
TEST(TerrainSeasonTest, DatesAndListKeys) {
  struct Day {
    int32_t month, day, season;
  };
  for (const Day& d : {Day{3, 19, 2}, Day{3, 20, 0}, Day{9, 19, 0}, Day{9, 20, 1}, Day{12, 20, 1}, Day{12, 21, 2},
                       Day{1, 1, 2}, Day{7, 1, 0}, Day{13, 1, -1}})
    EXPECT_EQ(SeasonOfDate(d.month, d.day), d.season) << d.month << "/" << d.day;
  struct Key {
    const char* name;
    int32_t season;
    const char* key;
  };
  // The key is built in one of two ways. A name that already begins with a season letter, in
  // either case, has that letter replaced, so "Summer.dml" in season 2 becomes "wummer.dml". Other
  // names get the letter put in front, so "town.dml" in season 1 becomes "ftown.dml". The two ways
  // give keys of different length, which matters for the length limit on list names.
  for (const Key& k : {Key{"vorel.dml", 0, "svorel.dml"}, Key{"Summer.dml", 2, "wummer.dml"},
                       Key{"forest.dml", 2, "worest.dml"}, Key{"wood.dml", 1, "food.dml"},
                       Key{"town.dml", 1, "ftown.dml"}})
    EXPECT_EQ(SeasonListKey(k.name, k.season), k.key) << k.name;
}

TEST(TerrainSettingsTest, DistancesFromPreferencesHeightAndWind) {
  struct Case {
    const char* what;
    TerrainSettingsInput in;
    bool flat;
    TerrainSettings out;
  };
  // Shift 5, full ranges: b = 147840 >> 5 = 4620; tile limit 462 << 5; rows end at 97.5 %;
  // detail 0.2, 0.5, 0.7 of 4620 cells; haze from 70 % to the view distance.
  const Case cases[] = {
      {"sea level", {5, 100, 100, false, 0.0f, 0, 0.975f}, false, {147840, 14784, 144144, {29568, 73920, 103488}, 103488, 147840}},
      // a = 0.75: b = 1.75 x 4620 = 8085, the detail keeps 0.25 of f.
      {"150,000 up", {5, 100, 100, false, 150000.0f, 0, 0.05f}, true,
       {258720, 25856, 12936, {12928, 32320, 45248}, 181104, 258720}},
      // Reduced: v = d = 0.25 -> vf 0.7375, df 0.6625; b = 3407, f = 2257.1.
      {"reduced", {5, 100, 100, true, 0.0f, 0, 0.975f}, true,
       {109024, 7200, 106298, {14432, 36096, 50528}, 76316, 109024}},
      {"wind 5", {5, 100, 100, false, 0.0f, 5, 0.975f}, false, {147840, 14784, 144144, {29568, 73920, 103488}, 25872, 73920}},
      // Shift 10: b = 144, the tile limit at least 10 cells.
      {"coarse", {10, 0, 0, false, 0.0f, 0, 0.975f}, false, {95232, 10240, 92851, {10240, 25600, 35840}, 66662, 95232}},
  };
  // Flat shading is forced by height and by reduced detail but not by wind. Wind 5 leaves the view
  // and detail distances alone and only pulls the haze in: it ends at half the view distance,
  // 73920, and starts at 35 % of that, 25872.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SettingsForceFlat(c.in), c.flat);
    TerrainSettings s;
    ASSERT_TRUE(ComputeTerrainSettings(c.in, &s));
    EXPECT_EQ(s.viewDistance, c.out.viewDistance);
    EXPECT_EQ(s.tileLimit, c.out.tileLimit);
    EXPECT_EQ(s.rowEnd, c.out.rowEnd);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.detail[i], c.out.detail[i]) << i;
    EXPECT_EQ(s.hazeStart, c.out.hazeStart);
    EXPECT_EQ(s.hazeEnd, c.out.hazeEnd);
  }
  TerrainSettings s;
  // A shift outside the accepted range is refused through the return value, so callers have to
  // check it before they use the settings.
  EXPECT_FALSE(ComputeTerrainSettings({-1}, &s));
  EXPECT_FALSE(ComputeTerrainSettings({257}, &s));
}

// The scene opens a fixture volume for any map and records the keys of the lists it loads.
std::string g_volume;
std::vector<std::string> g_keys;
// The map number is ignored, so tests that use this opener see map changes only through the
// scene's own bookkeeping.
int OpenFixture(TerrainData& t, int32_t) { return OpenTerrainVolume(t, g_volume); }
// Each call leaves one key behind, so the length of g_keys shows whether a load really happened or
// the loaded terrain was kept. The list has two materials in each of three rows, which lets the
// shading test reach row 2 at index 4.
QVMaterialList* CountingLoader(const char* key) {
  g_keys.push_back(key);
  return new QVMaterialList(2, 3);
}

// Fixture around the program-wide scene object. Because that object outlives each test, SetUp
// installs the opener, the loader and the preferences anew, and TearDown resets the program state
// before the base class cleans up.
class TerrainSceneTest : public TerrainTest {
 protected:
  void SetUp() override {
    TerrainTest::SetUp();
    g_keys.clear();
    // Block 5 names its own material list, so one load asks for two lists. The name carries a
    // directory and a capital F to show that the key drops the path and swaps the season letter,
    // giving "sields.dml" in season 0.
    g_volume = SmallTerrain([](TerrainData& t) { SetBlockMaterialListName(t, 5, "maps\\Fields.dml"); });
    scene().SetVolumeOpener(&OpenFixture);
    scene().SetListLoader(&CountingLoader);
    SetPref(pref::kTerrainDetail, 100);
    SetPref(pref::kVisualRange, 100);
    SetPref(pref::kTextureReduction, 1);
  }
  void TearDown() override {
    ResetProgramStateForTest();
    TerrainTest::TearDown();
  }
  static TerrainScene& scene() { return GetTerrainScene(); }
  // One frame's camera and settings steps with the viewer at height z; counts 1 when applied.
  static bool Frame(float z, int32_t ms = 16) {
    const int32_t before = scene().settingsRuns;
    scene().SetTerrainCamera({0, 0, z}, {});
    scene().UpdateSettingsForFrame(z, ms);
    return scene().settingsRuns == before + 1;
  }
};

// Follows one scene through repeated loads and counts the loader calls: 2 after the first load,
// still 2 while nothing changes, 4 after the season change and 6 after the texture change. A
// reload replaces the lists rather than adding to them, so worldCount stays 2.
TEST_F(TerrainSceneTest, KeepsTheTerrainWhileMapDetailAndSeasonStay) {
  TerrainScene& s = scene();
  s.mapToLoad = 1;
  s.season = 0;
  ASSERT_EQ(s.LoadTerrain(), 1);
  EXPECT_EQ(g_keys, (std::vector<std::string>{"svorel.dml", "sields.dml"}));
  TerrainData* first = s.GetTerrainData();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(s.LoadTerrain(), 1);  // unchanged: nothing reloaded
  EXPECT_EQ(s.GetTerrainData(), first);
  EXPECT_EQ(g_keys.size(), 2u);
  s.mapToLoad = kNoMap;  // map 6 keeps what is loaded
  EXPECT_EQ(s.LoadTerrain(), 1);
  EXPECT_EQ(s.GetTerrainData(), first);
  EXPECT_EQ(s.loadedMap, 1);
  s.mapToLoad = 1;
  s.season = 2;  // winter: both lists again, with w
  ASSERT_EQ(s.LoadTerrain(), 1);
  EXPECT_EQ(g_keys, (std::vector<std::string>{"svorel.dml", "sields.dml", "wvorel.dml", "wields.dml"}));
  EXPECT_EQ(s.worldCount, 2);
  SetPref(pref::kTextureReduction, 0);  // another texture detail reloads too
  ASSERT_EQ(s.LoadTerrain(), 1);
  EXPECT_EQ(g_keys.size(), 6u);
  EXPECT_EQ(s.UnloadTerrain(true), 1);
  EXPECT_EQ(s.GetTerrainData(), nullptr);
  // With no terrain loaded the view distance falls back to a fixed large value instead of reading
  // the settings of the terrain that was just unloaded.
  EXPECT_EQ(s.GetTerrainViewDistance(), 1000000);
}

// The multiplayer load: map 4, the world list over 84 % of the span and the coast list over the
// next 14 %, each material reported once bound; the block list without reports. A report that
// abandons the load leaves that list unbound, unnamed and uncounted.
std::vector<int32_t> g_reports;
// No expected progress value is negative, so -1 lets the load run to its end.
int32_t g_abandonAt = -1;
int32_t g_openedMap = -1;
int OpenFixtureMap(TerrainData& t, int32_t map) {
  g_openedMap = map;
  return OpenTerrainVolume(t, g_volume);
}
// Binds the list as it is loaded and passes the scene's progress hook along. When the report
// abandons the load, the bind must have taken back the bindings it had already made. The bind
// counts are checked for that before the list is deleted, and the null return tells the scene that
// there is no list.
QVMaterialList* ProgressLoader(const char* key) {
  g_keys.push_back(key);
  auto* list = new QVMaterialList(2, 2);  // four materials
  if (BindAllWithProgress(*list, nullptr, GetTerrainScene().ListLoadProgress())) return list;
  for (QVMaterial* m : list->materials) EXPECT_EQ(m->bindCount, 0) << key;
  delete list;
  return nullptr;
}
bool Report(int32_t progress) {
  g_reports.push_back(progress);
  return progress != g_abandonAt;
}

TEST_F(TerrainSceneTest, TheMultiplayerLoadReportsItsProgressAndCanBeAbandoned) {
  TerrainScene& s = scene();
  s.SetVolumeOpener(&OpenFixtureMap);
  s.SetListLoader(&ProgressLoader);
  s.SetProgressReport(&Report);
  struct Case {
    int32_t abandonAt;
    std::vector<int32_t> reports;
    int32_t lists;
  };
  // The load starts at 10 with a span of 100. The world list has 84 for four materials, 21 each,
  // giving 31, 52, 73 and 94. The coast list has 14, 3.5 each, giving 97.5, 101, 104.5 and 108
  // with fractions dropped. Abandoning at 101 stops in the middle of the coast list, so no later
  // value is reported.
  for (const Case& c : {Case{-1, {31, 52, 73, 94, 97, 101, 104, 108}, 3},
                        Case{101, {31, 52, 73, 94, 97, 101}, 2}}) {
    SCOPED_TRACE(c.abandonAt);
    // Without this the second case would find the map, season and detail unchanged and could keep
    // the terrain from the first case, so no list would be loaded.
    s.UnloadTerrain(true);
    g_keys.clear();
    g_reports.clear();
    g_abandonAt = c.abandonAt;
    s.mapToLoad = 1;
    s.season = 1;
    // An abandoned coast list does not fail the load: the result is still 1 and the block list is
    // loaded after it, moving up into slot 1. The map asked for in mapToLoad is overridden by the
    // multiplayer map.
    ASSERT_EQ(s.LoadTerrainNet(10, 100), 1);
    EXPECT_EQ(g_openedMap, kMultiplayerMap);
    EXPECT_EQ(s.loadedMap, kMultiplayerMap);
    EXPECT_EQ(g_keys, (std::vector<std::string>{"fvorel.dml", "fcoast.dml", "fields.dml"}));
    EXPECT_EQ(g_reports, c.reports);
    EXPECT_EQ(s.worldCount, c.lists);
    EXPECT_EQ(s.worldNames[1], c.lists == 3 ? "fcoast.dml" : "fields.dml");
  }
  // The single-player load reports nothing.
  s.UnloadTerrain(true);
  g_reports.clear();
  s.mapToLoad = 1;
  ASSERT_EQ(s.LoadTerrain(), 1);
  EXPECT_EQ(g_openedMap, 1);
  EXPECT_TRUE(g_reports.empty());
}

// The sample data carries what the multiplayer load reads: map 4 and the seasons' coast lists.
std::filesystem::path g_data;
int OpenSampleMap(TerrainData& t, int32_t map) {
  return OpenTerrainVolume(t, (g_data / ("vorel" + std::to_string(map) + ".ted")).string());
}
// The shape classes are registered before the parse. Missing or empty data gives null, and so does
// a bind abandoned by the report, after the list has been deleted.
QVMaterialList* SampleList(const char* key) {
  RegisterShapeClasses();
  const Bytes bytes = Load((g_data / key).string());
  QVMaterialList* list = bytes.empty() ? nullptr : ParseMaterialList(bytes.data(), bytes.size());
  if (list && !BindAllWithProgress(*list, nullptr, GetTerrainScene().ListLoadProgress())) {
    delete list;
    return nullptr;
  }
  return list;
}

TEST_F(TerrainSceneTest, TheSampleDataHoldsTheMultiplayerMapAndItsCoast) {
  std::filesystem::create_directories(dir_ / "data");
  ASSERT_TRUE(datakit::BuildSampleTerrainFiles(dir_) && datakit::BuildSampleGround(dir_));
  g_data = dir_ / "data";
  TerrainScene& s = scene();
  s.SetVolumeOpener(&OpenSampleMap);
  s.SetListLoader(&SampleList);
  s.SetProgressReport(&Report);
  g_reports.clear();
  g_abandonAt = -1;
  for (int32_t season = 0; season < 3; ++season) {
    s.UnloadTerrain(true);
    s.season = season;
    ASSERT_EQ(s.LoadTerrainNet(0, 1000), 1) << season;
    ASSERT_EQ(s.worldCount, 3);
    EXPECT_EQ(s.worldNames[1], std::string(1, SeasonLetter(season)) + "coast.dml");
    ASSERT_NE(s.worldLists[1], nullptr);
    EXPECT_EQ(s.worldLists[1]->materials.size(), 3u);
    ASSERT_FALSE(g_reports.empty());
    // The span starts at 0 and is 1000 long, so the coast list ends at 840 + 140. The block list
    // loaded after it reports nothing, which leaves this as the last value.
    EXPECT_EQ(g_reports.back(), 980);  // 84 % and 14 % of the span
  }
}

TEST_F(TerrainSceneTest, MissingVolumeLeavesNoTerrain) {
  g_volume = Path("absent.ted");
  EXPECT_EQ(scene().LoadTerrain(), 0);
  EXPECT_EQ(scene().GetTerrainData(), nullptr);
  EXPECT_EQ(scene().GetHazeLevel(1.0e9f), 0);
}

// The season letter counts towards the length: "abcdefghij.dml" has 14 characters and grows to 15,
// while "abcdefghi.dml" grows to 14 and is accepted. The refused name takes no slot, so the
// accepted one sits in slot 0 and "l1" in slot 1. "eleventh" is short enough and fails only
// because every slot is taken.
TEST_F(TerrainSceneTest, ListNamesAndSlotsAreBounded) {
  TerrainScene& s = scene();
  EXPECT_EQ(s.GetSeasonMaterialList("abcdefghij.dml"), nullptr);  // key of 15 characters
  EXPECT_NE(s.GetSeasonMaterialList("abcdefghi.dml"), nullptr);
  for (int i = 1; i < kWorldListSlots; ++i) EXPECT_NE(s.GetSeasonMaterialList("l" + std::to_string(i)), nullptr);
  EXPECT_EQ(s.GetSeasonMaterialList("eleventh"), nullptr);
  EXPECT_EQ(s.GetSeasonMaterialList("L1"), s.worldLists[1]);  // found again without regard to case
  EXPECT_EQ(s.worldCount, kWorldListSlots);
}

TEST_F(TerrainSceneTest, ClimbingReappliesAndHighUpForcesFlatShading) {
  TerrainScene& s = scene();
  ASSERT_EQ(s.LoadTerrain(), 1);
  s.UpdateSettingsForFrame(0.0f, 16);
  EXPECT_EQ(s.settingsRuns, 0);  // no render context yet: nothing is applied
  // The settings are applied again once the height differs from the last applied height by more
  // than 5000. From -5100 to 0 is enough, from 0 to 5000 is not, and 5001 is. The second frame at
  // 5001 is measured from 5001 and does nothing.
  s.lastSettingsHeight = -5100;
  EXPECT_TRUE(Frame(0.0f));  // first frame after loading (-5100)
  EXPECT_FALSE(Frame(5000.0f));
  EXPECT_TRUE(Frame(5001.0f));
  EXPECT_FALSE(Frame(5001.0f));
  EXPECT_EQ(s.settingsRuns, 2);
  const QVMaterial* m = s.worldLists[0]->materials[0];
  const QVMaterial* row2 = s.worldLists[0]->materials[4];
  EXPECT_EQ(s.forced, 0);
  s.SetWorldShadingMode(1);
  EXPECT_EQ(row2->shading, QVMaterial::kUnlit);  // only rows 0 and 1 change
  EXPECT_EQ(s.worldLists[0]->currentRow, 2);
  EXPECT_EQ(m->shading, QVMaterial::kSmooth);
  ASSERT_TRUE(Frame(150000.0f));
  EXPECT_EQ(s.forced, 1);
  EXPECT_EQ(m->shading, QVMaterial::kFlat);
  // High up the row end factor is 0.05 instead of 0.975, hence one twentieth of the view distance.
  EXPECT_EQ(s.settings.rowEnd, s.settings.viewDistance / 20);
  ASSERT_TRUE(Frame(0.0f));  // down again: the remembered mode returns
  EXPECT_EQ(s.forced, 0);
  EXPECT_EQ(m->shading, QVMaterial::kSmooth);
  EXPECT_EQ(s.rowEndFactor, 0.975f);
  s.SetWorldShadingMode(0);
  EXPECT_EQ(m->shading, QVMaterial::kFlat);
}

TEST_F(TerrainSceneTest, ReducedDetailLastsThirtySecondsAfterFiring) {
  TerrainScene& s = scene();
  ASSERT_EQ(s.LoadTerrain(), 1);
  Frame(0.0f);
  s.StartReducedDetail();
  EXPECT_EQ(s.reducedCountdown, 0);  // the combat-detail preference is off
  SetPref(pref::kCombatDetail, 1);
  s.StartReducedDetail();
  // Three frames of 10000 ms use up the 30 seconds. Settings are applied on the frame that enters
  // the reduced state and on the one that leaves it, not on the frame between, though the height
  // never changes.
  EXPECT_TRUE(Frame(0.0f, 10000));
  EXPECT_EQ(s.forced, 1);
  EXPECT_FALSE(Frame(0.0f, 10000));  // forced: not again while it runs
  EXPECT_TRUE(Frame(0.0f, 10000));   // ran out
  EXPECT_EQ(s.forced, 0);
  // Shifting down and up again cuts the full distance to whole cells; with a shift of 10 it would
  // be 144 cells, or 147456.
  EXPECT_EQ(s.settings.viewDistance, 147840 >> s.GetTerrainData()->baseShift << s.GetTerrainData()->baseShift);
}

TEST_F(TerrainSceneTest, HazeLevelOverTheRange) {
  TerrainScene& s = scene();
  ASSERT_EQ(s.LoadTerrain(), 1);
  EXPECT_EQ(s.GetHazeLevel(1.0e9f), 0);  // no render context
  Frame(0.0f);
  const TerrainSettings& t = s.settings;
  const TerrainRenderContext& c = *s.GetRenderContext();
  EXPECT_EQ(c.hazeNear, t.hazeStart);
  EXPECT_EQ(c.tileLimit, t.tileLimit);
  EXPECT_EQ(c.rampEnd, t.rowEnd);
  EXPECT_EQ(c.bands[2].distanceEnd, t.detail[2]);
  EXPECT_EQ(c.bands[3].distanceStart, t.detail[2]);
  EXPECT_EQ(c.firstLevel, 0);
  EXPECT_EQ(c.lastLevel, 3);
  EXPECT_EQ(s.GetHazeLevel(0.0f), 0);
  EXPECT_EQ(s.GetHazeLevel(static_cast<float>(t.hazeStart)), 0);
  // Halfway the haze is 0.5 x 65535 = 32767.5, which rounds to the even neighbour 32768. The
  // halving is done in float so that an odd sum keeps its half.
  EXPECT_EQ(s.GetHazeLevel(static_cast<float>(t.hazeStart + t.hazeEnd) / 2.0f), 32768);
  EXPECT_EQ(s.GetHazeLevel(static_cast<float>(t.viewDistance)), 0xFFFF);
}

TEST(GroundFactorTest, ClassesAndDust) {
  struct Case {
    int32_t type, cls;
    float factor;
    int32_t dust;
  };
  // Dust depends on type and class together: type 4 raises it on class 2 but not on class 4, and
  // type 11 the other way round. Classes outside 0 to 4 get the neutral factor 1 and no dust.
  for (const Case& c : {Case{4, 2, 10.0f, 1}, Case{4, 4, 10.0f, 0}, Case{13, 4, 10.0f, 1}, Case{5, 4, 10.0f, 1},
                        Case{11, 4, 10.0f, 1}, Case{11, 2, 10.0f, 0}, Case{0, 0, 0.5f, 0}, Case{0, 1, 1.0f, 0},
                        Case{0, 3, 5.0f, 0}, Case{4, 5, 1.0f, 0}, Case{4, -1, 1.0f, 0}}) {
    EXPECT_EQ(GroundFactorOfClass(c.cls), c.factor) << c.cls;
    EXPECT_EQ(DustOf(c.type, c.cls), c.dust) << c.type << " " << c.cls;
  }
}

// The small terrain with every level-0 cell of the root on material 0, a texture whose left
// half is colour 7 and whose thumbnail's top-right quarter is class 2 (the rest 4, water).
class GroundInfoTest : public TerrainTest {
 protected:
  void SetUp() override {
    TerrainTest::SetUp();
    const std::string path = SmallTerrain([](TerrainData& t) {
      ASSERT_TRUE(SetLevelMaterials(*t.root, 0, *Samples(8, 8, [](int32_t, int32_t) { return uint8_t{0}; })) >= 0);
    });
    ASSERT_EQ(OpenTerrainVolume(terrain, path), 1);
    QVMaterial& m = *list.materials[0];
    m.type = QVMaterial::kTexture;
    m.textureName = "Plough.bmp";
    texture.view = Samples(16, 16, [](int32_t x, int32_t) { return uint8_t(x < 8 ? 7 : 9); }).release();
    m.texture = &texture;
    SetWorldMaterialList(terrain, &list);
    std::vector<GroundInfoRecord> records(3);
    records[0] = {1, 4, "plough.bmp"};
    records[1] = {2, 13, "meadow.bmp"};
    records[2] = {3, 5, "apple.bmp"};
    std::vector<uint8_t> bytes = datakit::BuildRecordTable(records, kGroundInfoRecordSize);
    MemRWStream stream(static_cast<int32_t>(bytes.size()), bytes.data());
    ASSERT_EQ(table.LoadFrom(&stream), 1);
    // The thumbnail is attached by the number in the record's first field, not by position. After
    // loading, the records are sorted by name, so position 1 holds "meadow.bmp" while number 1 is
    // still "plough.bmp".
    table.SetThumbnail(1, Samples(4, 4, [](int32_t x, int32_t y) { return uint8_t(x >= 2 && y >= 2 ? 2 : 4); }).release());
  }
  void TearDown() override {
    // The material points at the texture member, and members are destroyed in reverse order, so
    // texture goes before list. Clearing the pointer here keeps the list from holding a dangling
    // one while it is destroyed.
    list.materials[0]->texture = nullptr;
    TerrainTest::TearDown();
  }
  TerrainData terrain;
  QVMaterialList list{1, 1};
  TextureEntry texture;
  GroundInfoTable table;
};

TEST_F(GroundInfoTest, ClassTexelTypeAndDustAtPoints) {
  ASSERT_EQ(table.records.front().groundType, 5);  // sorted by name
  ASSERT_NE(table.Find("PLOUGH.BMP"), nullptr);
  const int32_t cell = 1 << terrain.baseShift;
  struct Case {
    int32_t x, y;  // in quarters of a level-0 cell
    uint8_t texel;
    int32_t cls, dust;
  };
  // The texture and the thumbnail each span the whole cell. Point (3, 3) reads texture column 12
  // of 16, colour 9, and thumbnail sample (3, 3) of 4, class 2, which gives dust with type 4.
  // Point (3, 1) has the same colour but lands on class 4, so the class cannot be coming from the
  // texel.
  for (const Case& c : {Case{1, 1, 7, 4, 0}, Case{3, 3, 9, 2, 1}, Case{1, 3, 7, 4, 0}, Case{3, 1, 9, 4, 0}}) {
    GroundInfo info;
    GetGroundInfo(&terrain, table, terrain.left + c.x * cell / 4, terrain.top + c.y * cell / 4, &info);
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(info.textureName, "Plough.bmp");
    EXPECT_EQ(info.texel, c.texel);
    EXPECT_EQ(info.surfaceClass, c.cls);
    EXPECT_EQ(info.groundType, 4);
    EXPECT_EQ(info.factor, GroundFactorOfClass(c.cls));
    EXPECT_EQ(info.dust, c.dust);
  }
  EXPECT_EQ(GetGroundTypeAt(&terrain, table, terrain.left + 1, terrain.top + 1), kWaterClass);
  // A texture the table does not know: its type and class stay 0.
  list.materials[0]->textureName = "unknown.bmp";
  GroundInfo info;
  GetGroundInfo(&terrain, table, terrain.left + 1, terrain.top + 1, &info);
  EXPECT_EQ(info.groundType, 0);
  EXPECT_EQ(info.surfaceClass, 0);
  EXPECT_EQ(info.texel, 7);
  // Outside the terrain: the defaults.
  GetGroundInfo(&terrain, table, terrain.right, terrain.top, &info);
  EXPECT_EQ(info.bitmap, nullptr);
  EXPECT_EQ(info.factor, 1.0f);
}

TEST_F(GroundInfoTest, TexturedCellIsTheFinestWithATexture) {
  LocatedCell out;
  // A level that no cell can have, to show that a failed search does not write to the result.
  out.level = -7;
  EXPECT_FALSE(FindTexturedCell(&terrain, terrain.right, terrain.bottom, &out));
  EXPECT_EQ(out.level, -7);  // untouched
  ASSERT_TRUE(FindTexturedCell(&terrain, terrain.left + 1, terrain.top + 1, &out));
  EXPECT_EQ(out.level, 0);
  list.materials[0]->type = QVMaterial::kRgb;  // no texture anywhere: the top-level entry
  ASSERT_TRUE(FindTexturedCell(&terrain, terrain.left + 1, terrain.top + 1, &out));
  EXPECT_EQ(out.level, terrain.root->topLevel);
}

// A record whose name fills its field without a terminator is skipped and the rest of the table
// still loads. A wrong record length refuses the whole table and also empties it, so the record
// from the first load does not survive.
TEST(GroundInfoTableTest, RefusesWrongLengthsAndUnterminatedNames) {
  std::vector<GroundInfoRecord> records(2);
  records[0] = {0, 1, "a.bmp"};
  std::memset(records[1].textureName, 'x', sizeof records[1].textureName);
  std::vector<uint8_t> bytes = datakit::BuildRecordTable(records, kGroundInfoRecordSize);
  GroundInfoTable table;
  MemRWStream stream(static_cast<int32_t>(bytes.size()), bytes.data());
  ASSERT_EQ(table.LoadFrom(&stream), 1);
  EXPECT_EQ(table.records.size(), 1u);
  bytes[22] = 24;  // another record length
  MemRWStream again(static_cast<int32_t>(bytes.size()), bytes.data());
  EXPECT_EQ(table.LoadFrom(&again), 0);
  EXPECT_TRUE(table.records.empty());
}

}  // namespace
}  // namespace terrain_test
