// A 640 x 480 memory surface, a view on it, sky art written to a folder the locator searches, and
// the view's hooks answering from a small table the tests set.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"
#include "render3d/objects/base_object.h"
#include "render3d/objects/ground_objects.h"
#include "render3d/objects/object_seams.h"
#include "render3d/view/celestial.h"
#include "render3d/view/sky_manager.h"
#include "render3d/view/view_seams.h"
#include "render3d/view/world_view.h"
#include "services/resource_locator.h"
#include "services/state_reset.h"

namespace viewtest {

// The hooks read and write this one table, and SetUp puts it back to these defaults before each
// test. Numbers in randoms are handed out in turn and start over at the end; nextRandom goes on
// counting, so a test can tell how many were drawn.
struct Answers {
  int32_t weather = 1;
  std::vector<int32_t> weatherSets;
  int32_t viewMode = 21;
  std::vector<float> randoms;
  size_t nextRandom = 0;
  std::vector<SkyLayer> layers;
  std::vector<QVCamera*> cameras;
};
inline Answers& A() {
  static Answers a;
  return a;
}

// A 256 x 256 picture with every pixel in one colour (0 transparent).
inline void WriteArt(const std::filesystem::path& folder, const char* name, int32_t w = 256, int32_t h = 256) {
  std::unique_ptr<GFXBitmap> b(GFXBitmap::Create(w, h, 8));
  // The squares are 16 pixels wide: (0, 0) gives 0, (16, 0) gives 60, (16, 16) gives 0 again.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->Row(y)[x] = static_cast<uint8_t>(((x / 16 + y / 16) & 1) ? 60 : 0);
  ASSERT_TRUE(GFXBitmap::SaveFile(b.get(), (folder / name).string().c_str(), GFXBitmap::kSaveBmp));
}

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    A() = Answers{};
    // The process id and the test's name keep test runs side by side out of each other's folders.
    folder = std::filesystem::temp_directory_path() /
             ("vorel_view_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    SetExtraSearchDir(folder.string().c_str());
    ViewSeams seams;
    seams.syncWindLevel = [] { return A().weather; };
    seams.setWindLevel = [](int32_t level) {
      A().weather = level;
      A().weatherSets.push_back(level);
    };
    seams.random = [] {
      Answers& a = A();
      const size_t i = a.nextRandom++;
      return a.randoms.empty() ? 0.5f : a.randoms[i % a.randoms.size()];
    };
    seams.cockpitViewMode = [] { return A().viewMode; };
    SetViewSeams(seams);
    // The camera is noted at the moment of the report, as it may differ from layer to layer.
    SetSkyLayerSpy([](SkyLayer layer) {
      A().layers.push_back(layer);
      A().cameras.push_back(CurrentCamera());
    });
    surface.reset(GFXMemSurface::CreateWithBitmap(640, 480, 8));
    ASSERT_NE(surface, nullptr);
  }
  void TearDown() override {
    SetSkyLayerSpy(nullptr);
    TDBaseObject::ClearDrawQueue();
    // The surface is a member and outlives this method, so state that still points to it is reset
    // while it exists.
    ResetProgramStateForTest();
    SetViewSeams(ViewSeams{});
    SetObjectSeams(ObjectSeams{});
    TDBaseObject::FreePools();
    FreeGroundObjectPools();
    SetExtraSearchDir("");
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  // A view made and held in the program's set, looking north along +y from the origin.
  WorldView* HeldView(int32_t perspective = 1) {
    WorldView* v = WorldView::Create(surface.get(), nullptr, kFlightFieldOfView, kFlightProjectionDistance, perspective);
    EXPECT_NE(v, nullptr);
    // An EXPECT does not stop the test, so a null view is returned and the caller must check it
    // with an ASSERT of its own.
    if (v) {
      EXPECT_EQ(GetWorldViewSet().Add(v), 1);
    }
    return v;
  }
  std::filesystem::path folder;
  std::unique_ptr<GFXMemSurface> surface;
};

}  // namespace viewtest
