// What the flight room does to the screen and the senses around it: the loading picture, the
// 640x480 raise of a 320-wide full screen, the pointer it hides the cursor by and the listener
// the 3D sound hears from.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "flight/flight_menu_request.h"
#include "flight/flight_room.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/screen.h"
#include "platform/message.h"
#include "platform/tests/temp_folder.h"
#include "render3d/null/null_render.h"
#include "services/input_devices.h"
#include "services/pref_table.h"
#include "services/resource_locator.h"
#include "services/sound_driver.h"
#include "services/state_reset.h"
#include "world/sim_world.h"

namespace fs = std::filesystem;

namespace {

constexpr uint8_t kTitleColour = 42;

// A 640x480 back surface in memory that writes down what the room asks of the screen; a present
// notes the pixel in the middle of the picture.
class RecordingScreen : public ScreenServices {
 public:
  RecordingScreen() : bitmap(GFXBitmap::Create(640, 480, 8)), surface(GFXMemSurface::Create(bitmap)) {
    modes[1] = {640, 480, kDisplayFullScreen};
  }
  ~RecordingScreen() override {
    delete surface;
    delete bitmap;
  }
  bool Exists() override { return true; }
  DisplayValues ModeValues(int32_t mode) override { return modes[mode & 1]; }
  void SetModeValues(int32_t mode, const DisplayValues& v) override { modes[mode & 1] = v; }
  void SetMode(int32_t mode) override {
    const DisplayValues& v = modes[mode & 1];
    calls.push_back("mode " + std::to_string(mode) + " " + std::to_string(v.width) + "x" + std::to_string(v.height));
  }
  GFXSurface* BackSurface() override { return surface; }
  GFXSurface* UnlockBackSurface() override {
    UnlockSurface(surface);
    return surface;
  }
  void Present() override { calls.push_back("present " + std::to_string(bitmap->Row(240)[320])); }
  void SetPalette(GFXPalette*) override { calls.push_back("palette"); }
  void SetResetPending(int32_t flag) override { reset = flag; }
  int32_t IsResetPending() override { return reset; }
  int32_t Switches() const {
    int32_t n = 0;
    for (const std::string& c : calls) n += c.rfind("mode", 0) == 0;
    return n;
  }

  GFXBitmap* bitmap;
  GFXSurface* surface;
  DisplayValues modes[2];
  std::vector<std::string> calls;
  int32_t reset = 0;
};

uint32_t g_now = 0;
uint32_t Clock() { return g_now; }
uint32_t g_view = 0;
uint32_t View() { return g_view; }

class FlightRoomScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp.path().empty());
    fs::create_directories(temp.path() / "data");
    old = fs::current_path();
    fs::current_path(temp.path());
    ResetProgramStateForTest();
    ResetResourceLocatorForTest();
    SetScreenServices(&screen);
    SetScreenScale(ScreenScale{screen.surface, 640, 480, 1.0f, 1.0f});
    g_now = 100000;
    g_view = 0;
    SetFlightTickSource(Clock);
    SetFlightViewCommandSource(View);
    SetPref(15, 2);
    SimWorld::Get().SeedRandom(1, 2, 3);
  }
  void TearDown() override {
    if (GetFlightRoomState().entered) FlightRoom().Leave();
    SetScreenServices(nullptr);
    SetScreenScale(ScreenScale{});
    ResetProgramStateForTest();
    ResetResourceLocatorForTest();
    fs::current_path(old);
  }
  void WriteTitle() {
    GFXBitmap* title = GFXBitmap::Create(640, 480, 8);
    std::fill(title->pixels, title->pixels + title->dataSize, kTitleColour);
    ASSERT_TRUE(GFXBitmap::SaveFile(title, (temp.path() / "data" / "title.bmp").c_str(), GFXBitmap::kSaveBmp));
    delete title;
  }
  // The calls from the first present of colour 0 on: the loading picture's steps.
  std::vector<std::string> Calls() const { return screen.calls; }

  TempFolder temp{"vorel_flight_screen"};
  fs::path old;
  RecordingScreen screen;
};

TEST_F(FlightRoomScreenTest, TheLoadingPictureShowsAtEnterAndAgainAtLeave) {
  WriteTitle();
  FlightRoom().Enter();
  // Cleared and shown, then the flight mode, its palette and the picture.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"present 0", "mode 1 640x480", "palette", "present 42"}));
  screen.calls.clear();
  FlightRoom().Leave();
  // Back in the shell's mode the cleared frame, the picture again, and the cleared frame at the end.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"mode 0 640x480", "present 0", "present 42", "present 0"}));
}

TEST_F(FlightRoomScreenTest, AMissingLoadingPictureDrawsNothing) {
  FlightRoom().Enter();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"present 0", "mode 1 640x480", "palette", "present 0"}));
  FlightRoom().Leave();
}

TEST_F(FlightRoomScreenTest, TheMapRaisesA320WideFullScreenWhileItShows) {
  struct Case {
    const char* what;
    DisplayValues mode;
    uint32_t view;
    bool raised;
  } cases[] = {
      {"map, 320 full screen", {320, 240, kDisplayFullScreen}, kCmdCockpitMapView, true},
      {"map, 320 window", {320, 240, kDisplayWindowed}, kCmdCockpitMapView, false},
      {"map, 640 full screen", {640, 480, kDisplayFullScreen}, kCmdCockpitMapView, false},
      {"cockpit, 320 full screen", {320, 240, kDisplayFullScreen}, 0xff100701, false},
  };
  RMRoomSim& room = FlightRoom();
  for (const Case& c : cases) {
    screen.modes[1] = c.mode;
    room.Enter();
    screen.calls.clear();
    g_view = c.view;
    room.UpdateDisplayMode();
    EXPECT_EQ(GetFlightRoomState().raisedDisplay != 0, c.raised) << c.what;
    EXPECT_EQ(screen.Switches(), c.raised ? 1 : 0) << c.what;
    // Frames later the raise still holds, with no further switch.
    for (int i = 0; i < 3; ++i) room.UpdateDisplayMode();
    EXPECT_EQ(screen.Switches(), c.raised ? 1 : 0) << c.what;
    EXPECT_EQ(screen.modes[1].width, c.raised ? 640 : c.mode.width) << c.what;
    // The map put away, the display returns to its size.
    g_view = 0xff100701;
    room.UpdateDisplayMode();
    EXPECT_EQ(screen.modes[1].width, c.mode.width) << c.what;
    EXPECT_EQ(screen.modes[1].height, c.mode.height) << c.what;
    EXPECT_EQ(GetFlightRoomState().raisedDisplay, 0) << c.what;
    if (c.raised) {
      EXPECT_EQ(screen.calls.back(), "mode 1 320x240") << c.what;
    }
    room.Leave();
  }
}

TEST_F(FlightRoomScreenTest, OptionsAndResetsWhileRaisedKeepTheSizeToReturnTo) {
  RMRoomSim& room = FlightRoom();
  screen.modes[1] = {320, 240, kDisplayFullScreen};
  room.Enter();
  g_view = kCmdCockpitMapView;
  room.UpdateDisplayMode();
  ASSERT_EQ(screen.modes[1].width, 640);
  // The options page over the raised map: no second raise, 320x240 kept.
  screen.calls.clear();
  SetOptionsRequested(1);
  room.UpdateDisplayMode();
  EXPECT_EQ(IsOptionsRequested(), 0);
  EXPECT_EQ(screen.Switches(), 0);
  EXPECT_EQ(GetFlightRoomState().savedWidth, 320);
  // A display reset while the map shows switches once at the raised size.
  screen.reset = 1;
  room.UpdateDisplayMode();
  EXPECT_EQ(screen.calls, (std::vector<std::string>{"mode 1 640x480"}));
  EXPECT_EQ(screen.reset, 0);
  // A reset once the map is put away goes back to 320x240 and stays there.
  g_view = 0;
  screen.reset = 1;
  room.UpdateDisplayMode();
  room.UpdateDisplayMode();
  EXPECT_EQ(screen.calls.back(), "mode 1 320x240");
  EXPECT_EQ(screen.modes[1].width, 320);
  EXPECT_EQ(screen.Switches(), 2);
  // The options alone raise a 320 screen for their page and lower it on the next frame.
  SetOptionsRequested(1);
  room.UpdateDisplayMode();
  EXPECT_EQ(screen.calls.back(), "mode 1 640x480");
  room.UpdateDisplayMode();
  EXPECT_EQ(screen.calls.back(), "mode 1 320x240");
  room.Leave();
}

int32_t g_sourceX = 0, g_sourceY = 0;
void Source(int32_t* x, int32_t* y) {
  *x = g_sourceX;
  *y = g_sourceY;
}
bool Surface(MouseSurface* out) {
  *out = MouseSurface{640, 480, 0, 0};
  return true;
}

TEST_F(FlightRoomScreenTest, ThePointerComesFromTheLastMouseMessageUnlessASourceIsNamed) {
  CreateInputDevices();
  SetMouseSurfaceProbe(Surface);
  auto move = [](int32_t x, int32_t y) {
    platform::Message m;
    m.kind = platform::MessageKind::MouseMove;
    m.lparam = static_cast<int32_t>((static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFF));
    FilterInputMessage(m);
    FlushInputEvents();
  };
  move(120, 45);
  int32_t x = 0, y = 0;
  GetPointerPosition(&x, &y);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 45);
  move(-3, 7);  // left of the window
  GetPointerPosition(&x, &y);
  EXPECT_EQ(x, -3);

  RMRoomSim& room = FlightRoom();
  room.Enter();
  EXPECT_EQ(room.lastCursorX, -3);
  EXPECT_FLOAT_EQ(room.cursorTimer, 0.5f);
  move(300, 200);
  g_now += 20;
  room.Tick();
  EXPECT_EQ(room.lastCursorX, 300);
  EXPECT_EQ(room.lastCursorY, 200);
  EXPECT_FLOAT_EQ(room.cursorTimer, 1.0f);
  // A named source is asked instead.
  g_sourceX = 7;
  g_sourceY = 8;
  SetFlightCursorPositionSource(Source);
  g_now += 20;
  room.Tick();
  EXPECT_EQ(room.lastCursorX, 7);
  EXPECT_EQ(room.lastCursorY, 8);
  room.Leave();
}

FakeViewCamera g_camera;
void MoveCamera(int32_t, float dt) { g_camera.position.x += 100.0f * dt; }

TEST_F(FlightRoomScreenTest, EachStepTheListenerTakesTheViewCameraAfterTheWorldMoved) {
  g_camera = FakeViewCamera{};
  g_camera.angles = {0.0f, 0.0f, 1.5707964f};
  g_camera.velocity = {1.0f, 2.0f, 3.0f};
  ASSERT_TRUE(SetFlightStep("debris", MoveCamera));  // the last family of a step
  RMRoomSim& room = FlightRoom();
  room.Enter();
  SimWorld::Get().worldView = &g_camera;
  GetFlightRoomState().timeAcceleration = 1;
  g_now += 50;
  room.Tick();  // 20 steps of 0.05 s
  const SoundListener& l = GetSoundListener();
  EXPECT_FLOAT_EQ(l.position.x, 100.0f);
  EXPECT_FLOAT_EQ(l.velocity.y, 2.0f);
  // Turned a quarter to the left, the listener's left is -y.
  EXPECT_NEAR(l.leftAxis.x, 0.0f, 1e-6);
  EXPECT_NEAR(l.leftAxis.y, -1.0f, 1e-6);
  SimWorld::Get().worldView = nullptr;
  room.Leave();
}

}  // namespace
