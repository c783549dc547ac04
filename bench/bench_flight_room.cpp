// A frame of the flight room (frame time, the fixed steps, the end-of-flight check, the message
// line with the acceleration label, the present) beside presenting the same frame alone, on the
// headless video driver, at acceleration 0 and 8. The sample data is built into a temporary
// folder first; the null renderer stands for the 3D side. allocs_per_tick counts the heap
// allocations of a steady frame (the aim is none).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <filesystem>
#include <string>

#include "datakit/datakit.h"
#include "flight/flight_messages.h"
#include "flight/flight_room.h"
#include "frame/display.h"
#include "frame/program_wiring.h"
#include "render3d/null/null_render.h"
#include "world/sim_world.h"
#include "platform/platform.h"
#include "platform/tests/temp_folder.h"
#include "platform/window.h"
#include "allocation_counter.h"
#include "ratio_report.h"
#include "services/pref_table.h"
#include "shellbase/start_room.h"


namespace {

uint32_t g_now = 0;
uint32_t Now() { return g_now += 20; }  // 20-ms frames, as a headless run flies

class FlightFixture {
 public:
  FlightFixture() {
    setenv("VOREL_PLATFORM", "headless", 1);
    if (folder_.path().empty() || !datakit::RunBuild(folder_.path() / "game")) return;
    std::filesystem::current_path(folder_.path() / "game");
    WireProgram();
    // The room alone: the renderer's null twin in place of the program's world view and sky.
    InstallNullRenderFace();
    SimWorld::Get().viewSet = nullptr;
    for (const char* step : {"world-view", "view-controller", "sky", "leave:display-objects"}) SetFlightStep(step, nullptr);
    std::string error;
    if (!platform::Init(&error) || !platform::CreateMainWindow(640, 480, &error)) {
      std::fprintf(stderr, "bench_flight_room: %s\n", error.c_str());
      return;
    }
    StartRoom().Enter();
    StartRoom().Leave();
    SetFlightTickSource(Now);
    SetPref(15, 2);
    FlightRoom().Enter();
    ready = Display().backSurface != nullptr;
  }
  ~FlightFixture() {
    if (ready) FlightRoom().Leave();
  }
  bool ready = false;

 private:
  TempFolder folder_{"vorel_bench_flight"};
};

FlightFixture& Fixture() {
  static FlightFixture fixture;
  return fixture;
}

// Keeps a message on the line and the acceleration at the bench's value.
void Prepare(int32_t acceleration) {
  GetFlightRoomState().timeAcceleration = acceleration;
  if (GetFlightOverlay().text == nullptr && GetFlightOverlay().queue.empty()) QueueFlightMessage(3);
}

void BM_FlightRoomTick(benchmark::State& state) {
  if (!Fixture().ready) {
    state.SkipWithError("the flight room could not be entered");
    return;
  }
  const int32_t v = static_cast<int32_t>(state.range(0));
  // Settled first: the message queue and the first frames' one-time work.
  for (int i = 0; i < 3; ++i) {
    Prepare(v);
    FlightRoom().Tick();
  }
  const long before = g_allocations.load();
  for (auto _ : state) {
    Prepare(v);
    FlightRoom().Tick();
  }
  state.counters["allocs_per_tick"] = benchmark::Counter(static_cast<double>(g_allocations.load() - before),
                                                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FlightRoomTick)->Arg(0)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_PresentFlightFrameAlone(benchmark::State& state) {
  if (!Fixture().ready) {
    state.SkipWithError("the flight room could not be entered");
    return;
  }
  Prepare(static_cast<int32_t>(state.range(0)));
  FlightRoom().Tick();
  for (auto _ : state) PresentFrame();
}
BENCHMARK(BM_PresentFlightFrameAlone)->Arg(0)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"BM_FlightRoomTick/0", "BM_PresentFlightFrameAlone/0"},
                               {"BM_FlightRoomTick/8", "BM_PresentFlightFrameAlone/8"}});
}
