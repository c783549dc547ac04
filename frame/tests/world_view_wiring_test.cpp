#include <gtest/gtest.h>

#include "flight/flight_room.h"
#include "flight/view_controller.h"
#include "frame/mission_wiring.h"
#include "world/cockpit_state.h"
#include "datakit/flight_palettes.h"
#include "datakit/period_meshes.h"
#include "frame/display.h"
#include "frame/object_seams_wiring.h"
#include "gfx/gfx_palette.h"
#include "gfx/gfx_surface.h"
#include "frame/sky_wiring.h"
#include "frame/world_view_wiring.h"
#include "frame_test_support.h"
#include "render3d/face/render_face.h"
#include "render3d/objects/base_object.h"
#include "render3d/objects/cloud_object.h"
#include "render3d/objects/display_factory.h"
#include "render3d/view/celestial.h"
#include "render3d/view/world_view.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/shape.h"
#include "render3d/terrain/terrain_scene.h"
#include "render3d/terrain/terrain_seams.h"
#include "services/class_item.h"
#include "services/resource_cache.h"
#include "services/resource_locator.h"
#include "world/sim_world.h"
#include "world/entity_registry.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

class ViewWiring : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    saved_ = GetRenderFace();
    SimWorld::Get().SeedRandom(11, 22, 33);  // as the start room does
    WireWorldView();
    WireSky();
  }
  void TearDown() override {
    ReleaseDisplay();
    ResetDisplayForTest();
    SetRenderFace(saved_);
    FrameTest::TearDown();
  }
  RenderFace saved_;
};

TEST_F(ViewWiring, TheFlightsStepsMakeAndDestroyTheRealView) {
  EXPECT_EQ(GetRenderFace().views, &GetWorldViewSet());
  EXPECT_EQ(GetRenderFace().sky, &GetRealSkyFace());
  // No display yet: no view, and nothing held.
  GetFlightStep("world-view")(0, 0.0f);
  EXPECT_EQ(SimWorld::Get().worldView, nullptr);
  Display().shell = {640, 480, 1};
  InitDisplay();
  ASSERT_NE(Display().backSurface, nullptr);
  GetFlightStep("world-view")(0, 0.0f);
  auto* view = dynamic_cast<WorldView*>(SimWorld::Get().worldView);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(GetWorldViewSet().Held(), view);
  EXPECT_EQ(view->surface, Display().backSurface);
  EXPECT_EQ(view->perspectiveCamera->viewport.right, Display().backSurface->width - 1);
  // The controller step gives it the flight's camera controller: the forward cockpit view, its
  // camera object in the registry; with nothing to ride on, the camera stays where the flight
  // starts.
  GetFlightStep("view-controller")(0, 0.0f);
  ASSERT_NE(view->GetViewController(), nullptr);
  EXPECT_EQ(view->GetViewController()->IsCockpitView(), 1);
  EXPECT_EQ(CockpitState::GetViewMode(), 1);
  EXPECT_EQ(CurrentViewCommand(), kViewForward);
  EXPECT_EQ(SimWorld::Get().registry.lists[EntityClass::kViewPlaceholder].count, 1);
  const Vector3 start = view->position;
  EXPECT_EQ(start.x, kQuickStartX);
  GetRenderFace().views->RenderAll(0.02f, 0);
  EXPECT_EQ(view->position.x, start.x);
  EXPECT_EQ(view->position.z, start.z);
  GetFlightStep("leave:display-objects")(0, 0.0f);
  EXPECT_EQ(GetWorldViewSet().Held(), nullptr);
  EXPECT_EQ(SimWorld::Get().worldView, nullptr);
  EXPECT_EQ(CurrentViewCommand(), 0u);
  EXPECT_EQ(SimWorld::Get().registry.lists[EntityClass::kViewPlaceholder].count, 0);
}

TEST_F(ViewWiring, TheSkyStepSetsTheClockFromTheWorldsDateAndTime) {
  SimWorld& w = SimWorld::Get();
  w.date.Set(6, 21, 1917);
  w.timeOfDay.Set(12, 0, 0, 0);
  GetFlightStep("sky")(0, 0.0f);
  ASSERT_NE(CurrentSun(), nullptr);
  ASSERT_NE(CurrentMoon(), nullptr);
  EXPECT_EQ(GetSkyClock().milliseconds, 12 * 3600000);
  EXPECT_FLOAT_EQ(GetSkyClock().latitude, kFlightOriginLatitude);
  EXPECT_GT(CurrentSun()->elevation, 45.0f);  // midsummer noon over Flanders
  DeleteSunAndMoon();
}

// The sky's bodies are entities of the world's registry: the world walks them in class 17, sees
// where they are, holds them against deletion, and deleting the world's entities takes the bodies.
TEST_F(ViewWiring, TheSkysBodiesAreEntitiesOfTheWorldsRegistry) {
  EntityRegistry& registry = SimWorld::Get().registry;
  const EntityClassList& celestials = registry.lists[EntityClass::kCelestial];
  EXPECT_EQ(&GetCelestialList(), &RegistryCelestials());
  auto walk = [&] {
    std::vector<Entity*> seen;
    EntityClassIterator* it = registry.AcquireIterator();
    it->classMask.SetBit(EntityClass::kCelestial);
    for (Entity* e = it->First(); e != nullptr; e = it->Next()) seen.push_back(e);
    registry.ReleaseIterator(it);
    return seen;
  };
  CreateSunAndMoon();
  CreateStars();
  EXPECT_EQ(celestials.count, 2 + kStarCount);
  EXPECT_EQ(GetCelestialList().Count(), 2 + kStarCount);
  std::vector<Entity*> seen = walk();
  ASSERT_EQ(seen.size(), static_cast<size_t>(2 + kStarCount));
  for (Entity* e : seen) EXPECT_EQ(e->classCode, EntityClass::kCelestial);

  // A clock jump moves every body; the entities follow (the sun was added first).
  SetCelestialTime(kFlightOriginLatitude, kFlightOriginLongitude, 2421400, 6 * 3600000);
  AdvanceCelestialClock(15 * 3600000);
  ASSERT_NE(CurrentSun(), nullptr);
  const Vector3 sun = CurrentSun()->position;
  EXPECT_GT(sun.Length(), 1.0f);
  EXPECT_EQ(seen[0]->position.x, sun.x);
  EXPECT_EQ(seen[0]->position.y, sun.y);
  EXPECT_EQ(seen[0]->position.z, sun.z);
  EXPECT_EQ(seen[5]->position.x, GetCelestialList().At(5)->position.x);

  // A star someone holds outlives the deletion of the unheld bodies.
  Entity* held = seen[7];
  CelestialObject* heldBody = GetCelestialList().At(7);
  held->AddReference();
  DeleteSunAndMoon();
  DeleteCelestialObjects();
  EXPECT_EQ(CurrentSun(), nullptr);
  ASSERT_EQ(celestials.count, 1);
  EXPECT_EQ(celestials.head, held);
  ASSERT_EQ(GetCelestialList().Count(), 1);
  EXPECT_EQ(GetCelestialList().At(0), heldBody);
  held->ReleaseReference();
  DeleteCelestialObjects();
  EXPECT_EQ(celestials.count, 0);
  EXPECT_EQ(GetCelestialList().Count(), 0);

  // The world's own clean-up deletes the bodies with their entities.
  CreateSunAndMoon();
  registry.DeleteAll();
  EXPECT_EQ(CurrentSun(), nullptr);
  EXPECT_EQ(CurrentMoon(), nullptr);
  EXPECT_EQ(GetCelestialList().Count(), 0);
  CreateSunAndMoon();
  EXPECT_EQ(celestials.count, 2);
  DeleteSunAndMoon();
  EXPECT_EQ(celestials.count, 0);
}

// The world's display objects come from the real factory: each wraps a display object that
// reads its ranges from the object table through the wired hooks.
TEST(DisplayObjectWiring, TheFaceMakesRealDisplayObjects) {
  const RenderFace saved = GetRenderFace();
  WireDisplayObjectSeams();
  WireDisplayObjectFactory();
  auto* factory = dynamic_cast<ObjectDisplayFactory*>(GetRenderFace().display);
  ASSERT_NE(factory, nullptr);
  DisplayObject* shed = factory->MakeArtifact(9, 3, 0);
  ASSERT_NE(shed, nullptr);
  EXPECT_NE(DisplayObjectOf(shed), nullptr);
  LineDisplay* line = factory->MakeLine(11, 0);
  ASSERT_NE(line, nullptr);
  EXPECT_NE(DisplayObjectOf(line), nullptr);
  delete line;
  delete shed;
  factory->ClearDrawQueue();
  SetRenderFace(saved);
}

// Objects load between frames, with no render context current: their colour materials are
// matched against the flight's palette set as loaded, and only once there is one.
TEST(DisplayObjectWiring, ColourMaterialsAreMatchedAgainstTheLoadedPaletteSet) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vorel_object_palette_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::unique_ptr<GFXPalette> clear(datakit::MakeFlightPaletteSet(1, true));
    ASSERT_NE(clear, nullptr);
    ASSERT_TRUE(GFXPalette::SaveFile(clear.get(), (dir / "00000001.spl").string().c_str(), 0));
  }
  SetExtraSearchDir(dir.string().c_str());
  WireDisplayObjectSeams();
  PaletteManager& palette = SimWorld::Get().paletteManager;
  palette.LoadSimPalette(0);
  EXPECT_EQ(ObjPalette(), nullptr);
  palette.LoadSimPalette(1);
  ASSERT_TRUE(palette.IsLoaded());
  EXPECT_EQ(ObjPalette(), palette.ReferencePalette());
  // A brick red finds a colour of the set, not the black of index 0.
  ASSERT_NE(ObjPalette(), nullptr);
  EXPECT_NE(ObjPalette()->FindNearestColor(150u | 60u << 8 | 40u << 16), 0);
  palette.LoadSimPalette(0);
  SetObjectSeams(ObjectSeams{});
  SetExtraSearchDir("");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// The ground's world lists load with the flight, between frames too: the scene's own loader
// matches their colours against the palette set as loaded, as the objects' are.
TEST(DisplayObjectWiring, TheGroundsColoursAreMatchedAgainstTheLoadedPaletteSet) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vorel_ground_palette_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  constexpr uint8_t kMeadow[3] = {84, 112, 60};
  {
    std::unique_ptr<GFXPalette> clear(datakit::MakeFlightPaletteSet(1, true));
    ASSERT_NE(clear, nullptr);
    ASSERT_TRUE(GFXPalette::SaveFile(clear.get(), (dir / "00000001.spl").string().c_str(), 0));
    QVMaterialList list(1, 1);
    QVMaterial& m = *list.materials[0];
    m.type = QVMaterial::kRgb;
    m.shading = QVMaterial::kFlat;
    for (int c = 0; c < 3; ++c) m.rgb[c] = kMeadow[c];
    const std::vector<uint8_t> bytes = StoreMaterialList(list);
    std::ofstream out(dir / "sground.dml", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  SetExtraSearchDir(dir.string().c_str());
  WireDisplayObjectSeams();
  PaletteManager& palette = SimWorld::Get().paletteManager;
  palette.LoadSimPalette(0);
  EXPECT_EQ(TerrainListPalette(), nullptr);
  palette.LoadSimPalette(1);
  ASSERT_TRUE(palette.IsLoaded());
  EXPECT_EQ(TerrainListPalette(), palette.ReferencePalette());
  // Loaded with no context current, the meadow finds its colour of the set, not index 0.
  TerrainScene& scene = GetTerrainScene();
  scene.InitTerrain();
  scene.season = 0;
  QVMaterialList* loaded = scene.GetSeasonMaterialList("ground.dml");
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->materials.size(), 1u);
  const uint32_t rgb = uint32_t{kMeadow[0]} | uint32_t{kMeadow[1]} << 8 | uint32_t{kMeadow[2]} << 16;
  const int32_t meadow = palette.ReferencePalette()->FindNearestColor(rgb);
  EXPECT_NE(meadow, 0);
  EXPECT_EQ(loaded->materials[0]->colorIndex, meadow);
  scene.InitTerrain();
  palette.LoadSimPalette(0);
  SetObjectSeams(ObjectSeams{});
  SetTerrainSeams(TerrainSeams{});
  SetExtraSearchDir("");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// The cloud's inside comes from its hull's faces as the data set stores them: the middle is
// solid, just above the dome fades, far above is clear.
TEST(DisplayObjectWiring, ACloudsInsideIsItsHullsFaces) {
  WireDisplayObjectSeams();
  const datakit::PeriodMesh* cumulus = nullptr;
  for (const datakit::PeriodMesh& mesh : datakit::PeriodMeshes())
    if (mesh.name == "cumulus") cumulus = &mesh;
  ASSERT_NE(cumulus, nullptr);
  for (int32_t level = 0; level < 3; ++level) {
    const std::string name = datakit::PeriodShapeName(*cumulus, level);
    ASSERT_TRUE(InsertCachedResource(ResourceType::kShape, name.c_str(),
                                     static_cast<ClassItem*>(datakit::BuildPeriodShape(*cumulus, level).release())));
    ReleaseCachedResource(name.c_str());
  }
  AddCloudShape("cumulus");
  auto* cloud = new TDCloudObject(0, 0);
  ASSERT_EQ(cloud->LoadShapes(0), 1u);
  // The dome's top stands 1,700 ft (13,600 world units) over the cloud's base.
  cloud->SetPosition({1000, 2000, 5000});
  EXPECT_EQ(cloud->PointDensity({1000, 2000, 5000 + 700 * 8}), 1.0f);
  const float fading = cloud->PointDensity({1000, 2000, 5000 + 1700 * 8 + 500});
  EXPECT_GT(fading, 0.0f);
  EXPECT_LT(fading, 1.0f);
  EXPECT_EQ(cloud->PointDensity({1000, 2000, 5000 + 1700 * 8 + 1700}), 0.0f);
  delete cloud;
  ReleaseCloudShapes();
}

}  // namespace
