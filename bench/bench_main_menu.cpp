// A frame of the main menu (the pointer moving over the buttons, the dialogs painted, the frame
// presented) beside presenting the same frame alone with one row changed, on the headless video
// driver. The sample
// data is built into a temporary folder first.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "services/input_devices.h"
#include "frame/display.h"
#include "frame/program_wiring.h"
#include "datakit/datakit.h"
#include "gfx/gfx_surface.h"
#include "gfx/screen.h"
#include "shellbase/start_room.h"
#include "platform/platform.h"
#include "platform/tests/temp_folder.h"
#include "platform/window.h"
#include "ratio_report.h"
#include "shell/main_menu_room.h"

namespace {

// The installed sample game with the main menu entered, for the whole run.
class MenuFixture {
 public:
  MenuFixture() {
    setenv("VOREL_PLATFORM", "headless", 1);
    if (folder_.path().empty() || !datakit::RunBuild(folder_.path() / "game")) return;
    std::filesystem::current_path(folder_.path() / "game");
    WireProgram();
    std::string error;
    if (!platform::Init(&error) || !platform::CreateMainWindow(640, 480, &error)) {
      std::fprintf(stderr, "bench_main_menu: %s\n", error.c_str());
      return;
    }
    StartRoom().Enter();
    StartRoom().Leave();
    MainMenuRoom().Enter();
    ready = Display().backSurface != nullptr && MainMenuRoom().guiManager != nullptr;
  }
  ~MenuFixture() {
    if (ready) MainMenuRoom().Leave();
  }
  bool ready = false;

 private:
  TempFolder folder_{"vorel_bench_menu"};
};

MenuFixture& Fixture() {
  static MenuFixture fixture;
  return fixture;
}

// The pointer moves down the button column, a step a frame.
void MovePointer(int frame) {
  InputEvent e;
  e.code = kEventMouseX;
  e.SetPointer(75.0f / 640.0f, static_cast<float>(78 + (frame * 7) % 308) / 480.0f);
  PushInputEventCopy(e);
  e.code = kEventMouseY;
  PushInputEventCopy(e);
}

void BM_MainMenuFrame(benchmark::State& state) {
  if (!Fixture().ready) {
    state.SkipWithError("the main menu could not be entered");
    return;
  }
  int frame = 0;
  for (auto _ : state) {
    MovePointer(frame++);
    MainMenuRoom().Tick();
  }
}
BENCHMARK(BM_MainMenuFrame)->Unit(benchmark::kMicrosecond);

void BM_PresentMainMenuFrameAlone(benchmark::State& state) {
  if (!Fixture().ready) {
    state.SkipWithError("the main menu could not be entered");
    return;
  }
  MainMenuRoom().Tick();
  // One row of the frame changes between presents (a different one each time), as the pointer's
  // moves do in the frame above; an unchanged frame would be skipped by the canvas.
  GFXSurface* back = Display().backSurface;
  int32_t call = 0;
  for (auto _ : state) {
    LockSurface(back);
    uint8_t* row = back->pixels + static_cast<intptr_t>(call++ * 53 % back->height) * back->stride;
    for (int32_t x = 0; x < back->width; ++x) row[x] = static_cast<uint8_t>(row[x] ^ 1);
    UnlockSurface(back);
    PresentFrame();
  }
}
BENCHMARK(BM_PresentMainMenuFrameAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv, {{"BM_MainMenuFrame", "BM_PresentMainMenuFrameAlone"}});
}
