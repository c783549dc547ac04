// The message line: the queue's timing, the fades, the pause notice and the acceleration label,
// drawn with the sample font and texts on a memory surface.
#include "flight/flight_messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "services/resource_locator.h"
#include "services/state_reset.h"
#include "datakit/font_maker.h"
#include "datakit/string_table_writer.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/screen.h"
#include "platform/tests/temp_folder.h"
#include "render3d/null/null_render.h"
#include "world/cockpit_state.h"
#include "world/sim_world.h"

namespace fs = std::filesystem;

namespace {

// A 640x480 back surface in memory.
class MemScreen : public ScreenServices {
 public:
  MemScreen() : bitmap(GFXBitmap::Create(640, 480, 8)), surface(GFXMemSurface::Create(bitmap)) {}
  ~MemScreen() override {
    delete surface;
    delete bitmap;
  }
  GFXSurface* BackSurface() override { return surface; }
  void SetDrawMode(int32_t mode) override { modes.push_back(mode); }
  int32_t DrawMode() override { return 1; }
  // The lowest and highest row holding a pixel of the colour, and the leftmost column.
  bool Find(int32_t colour, int32_t* top, int32_t* bottom, int32_t* left) const {
    *top = 1 << 30;
    *bottom = -1;
    *left = 1 << 30;
    for (int32_t y = 0; y < bitmap->height; ++y)
      for (int32_t x = 0; x < bitmap->width; ++x)
        if (bitmap->Row(y)[x] == colour) {
          *top = std::min(*top, y);
          *bottom = std::max(*bottom, y);
          *left = std::min(*left, x);
        }
    return *bottom >= 0;
  }
  void Clear() { std::fill(bitmap->pixels, bitmap->pixels + bitmap->dataSize, uint8_t{0}); }
  GFXBitmap* bitmap;
  GFXSurface* surface;
  std::vector<int32_t> modes;
};

class FlightMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp.path().empty());
    fs::create_directories(temp.path() / "data");
    old = fs::current_path();
    fs::current_path(temp.path());
    ResetProgramStateForTest();
    ResetResourceLocatorForTest();
    std::string error;
    ASSERT_TRUE(datakit::CompileStringTable(datakit::StringSourceDir() / "rmsim.txt", temp.path() / "data" / "rmsim.dat", &error))
        << error;
    // The game's own "arial10.pft", as the sample data makes it.
    const datakit::GameFont* arial = nullptr;
    for (const datakit::GameFont& f : datakit::GameFonts())
      if (std::string(f.file) == "arial10.pft") arial = &f;
    ASSERT_NE(arial, nullptr);
    std::unique_ptr<GFXFont> font = datakit::RasteriseFont(arial->face->path, arial->options, &error);
    ASSERT_TRUE(font) << error;
    ASSERT_TRUE(GFXFont::SaveFile(font.get(), (temp.path() / "data" / "arial10.pft").c_str()));
    twin = &InstallNullRenderFace();
    SetScreenServices(&screen);
    SetScreenScale(ScreenScale{screen.surface, 640, 480, 1.0f, 1.0f});
    CreateFlightMessages();
  }
  void TearDown() override {
    FreeFlightMessages();
    SetScreenServices(nullptr);
    SetScreenScale(ScreenScale{});
    ResetProgramStateForTest();
    ResetResourceLocatorForTest();
    fs::current_path(old);
  }
  // Runs frames of 1/8 s (exact in binary) for the given seconds; the id on the line each frame.
  std::vector<int32_t> Run(float seconds) {
    std::vector<int32_t> ids;
    for (int i = 0; i < static_cast<int>(seconds * 8 + 0.5f); ++i) {
      DrawFlightOverlay(0.125f);
      ids.push_back(GetFlightOverlay().textId);
    }
    return ids;
  }
  static int Count(const std::vector<int32_t>& ids, int32_t id) { return static_cast<int>(std::count(ids.begin(), ids.end(), id)); }

  TempFolder temp{"vorel_messages"};
  fs::path old;
  MemScreen screen;
  NullRender* twin = nullptr;
};

TEST_F(FlightMessagesTest, QueuedMessagesTakeFiveSecondsEachAndAFrontPushCutsIn) {
  QueueFlightMessage(3);
  QueueFlightMessage(13);
  QueueFlightMessage(14);
  const std::vector<int32_t> ids = Run(16);
  // Each text stays 5 s (40 frames); the frame that ends one leaves the line empty once.
  EXPECT_EQ(Count(ids, 3), 40);
  EXPECT_EQ(Count(ids, 13), 40);
  EXPECT_EQ(Count(ids, 14), 40);
  EXPECT_EQ(ids.front(), 3);
  EXPECT_STREQ(GetFlightOverlay().text, nullptr);

  QueueFlightMessage(4);
  Run(1);
  EXPECT_EQ(GetFlightOverlay().textId, 4);
  PushFlightMessageFront(6);
  DrawFlightOverlay(0.125f);  // the current text ends ...
  EXPECT_EQ(GetFlightOverlay().textId, -1);
  DrawFlightOverlay(0.125f);  // ... and the pushed one follows
  EXPECT_EQ(GetFlightOverlay().textId, 6);
  EXPECT_STREQ(GetFlightOverlay().text, "Gun jammed!");
  EXPECT_EQ(GetFlightOverlay().queue, std::vector<int32_t>{});  // id 4 was consumed when it was shown
}

TEST_F(FlightMessagesTest, TextsFadeThroughTheirRampInTheLastSecondAndAHalf) {
  struct Case {
    float timeLeft;
    int32_t normal, map;
  };
  for (const Case& c : {Case{5.0f, 17, 175}, Case{1.75f, 17, 175}, Case{1.6f, 17, 175}, Case{1.4f, 23, 223},
                        Case{0.5f, 26, 226}, Case{0.1f, 28, 228}, Case{0.0f, 28, 228}}) {
    EXPECT_EQ(MessageColour(c.timeLeft, false), c.normal) << c.timeLeft;
    EXPECT_EQ(MessageColour(c.timeLeft, true), c.map) << c.timeLeft;
  }
  QueueFlightMessage(9);
  Run(4.5f);
  EXPECT_EQ(GetFlightOverlay().colour, 26);  // 0.625 s left: int(2.5) = 2
  int32_t top, bottom, left;
  EXPECT_TRUE(screen.Find(26, &top, &bottom, &left));
  EXPECT_LT(top, 20);  // along the top
}

TEST_F(FlightMessagesTest, TheAccelerationLabelSitsTopRightOrAtTheBottomInTheMap) {
  SetOverlayTimeAcceleration(8);
  EXPECT_EQ(twin->cockpit.invalidates, 1);
  SetOverlayTimeAcceleration(8);
  EXPECT_EQ(twin->cockpit.invalidates, 1);  // no change, no redraw
  DrawFlightOverlay(0.02f);
  const FlightOverlay& o = GetFlightOverlay();
  EXPECT_EQ(o.y, 1);
  int32_t top, bottom, left;
  ASSERT_TRUE(screen.Find(17, &top, &bottom, &left));
  EXPECT_GT(left, 560);  // "16x" ends 5 pixels short of the right edge
  EXPECT_LT(bottom, 30);
  EXPECT_EQ(screen.modes, (std::vector<int32_t>{0, 1}));  // direct while drawing, then back

  screen.Clear();
  CockpitState::SetViewMode(3);
  QueueFlightMessage(1);
  DrawFlightOverlay(0.02f);
  EXPECT_GT(o.y, 440);
  ASSERT_TRUE(screen.Find(175, &top, &bottom, &left));  // both texts in the map's colour
  EXPECT_GE(top, o.y);
  EXPECT_LT(left, 320);  // the message, centred, starts left of the middle
}

TEST_F(FlightMessagesTest, PausingShowsThePauseNoticeAndResumingClearsTheLine) {
  QueueFlightMessage(3);
  QueueFlightMessage(13);
  Run(1);
  SimWorld::Get().flags |= kWorldPaused;
  Run(10);
  EXPECT_EQ(GetFlightOverlay().pauseShown, 1);
  EXPECT_STREQ(GetFlightOverlay().text, "PAUSED - press P to fly on");
  const int32_t before = twin->cockpit.invalidates;
  SimWorld::Get().flags &= ~kWorldPaused;
  DrawFlightOverlay(0.125f);
  EXPECT_EQ(GetFlightOverlay().textId, -1);  // the interrupted message is lost
  EXPECT_EQ(twin->cockpit.invalidates, before + 1);
  DrawFlightOverlay(0.125f);
  EXPECT_EQ(GetFlightOverlay().textId, 13);
}

}  // namespace
