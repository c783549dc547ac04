// The intro videos played on the headless drivers (decoded, converted into the picture and
// presented, a tick at a time), beside copying the shown picture once per frame: the logo at its
// size (320x240) beside a 320x240 copy, the introduction doubled (640x480) beside a 640x480 copy.
// An iteration is the whole video on both sides, so the ratio is a tick over a frame copy
// (interleave repetitions on a shared machine: --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "datakit/game_palette.h"
#include "datakit/intro_videos.h"
#include "gfx/gfx_palette.h"
#include "platform/platform.h"
#include "platform/tests/temp_folder.h"
#include "platform/video_player.h"
#include "platform/window.h"
#include "ratio_report.h"

namespace {

struct Clip {
  std::string path;
  int32_t frames = 0;
};

class VideoFixture {
 public:
  VideoFixture() {
    setenv("VOREL_PLATFORM", "headless", 1);
    std::string error;
    if (folder_.path().empty() || !platform::Init(&error) || !platform::CreateMainWindow(640, 480, &error)) {
      std::fprintf(stderr, "bench_video: %s\n", error.c_str());
      return;
    }
    std::unique_ptr<GFXPalette> palette(datakit::MakeGamePaletteEntries());
    ready = Write(&logo, "ostrel.avi", datakit::PublisherLogoFrames(), &error) &&
            Write(&intro, "intro.avi", datakit::IntroductionFrames(*palette), &error);
    if (!ready) std::fprintf(stderr, "bench_video: %s\n", error.c_str());
  }
  bool ready = false;
  Clip logo, intro;

 private:
  bool Write(Clip* clip, const char* name, const std::vector<std::vector<uint32_t>>& frames, std::string* error) {
    clip->path = (folder_.path() / name).string();
    clip->frames = static_cast<int32_t>(frames.size());
    return platform::WriteAviVideo(clip->path, datakit::kIntroVideoWidth, datakit::kIntroVideoHeight,
                                   datakit::kIntroVideoRate, frames, error);
  }
  TempFolder folder_{"vorel_bench_video"};
};

VideoFixture& Fixture() {
  static VideoFixture fixture;
  return fixture;
}

void BM_VideoTicks(benchmark::State& state) {
  VideoFixture& f = Fixture();
  if (!f.ready) {
    state.SkipWithError("no video");
    return;
  }
  const bool doubled = state.range(0) == 2;
  const Clip& clip = doubled ? f.intro : f.logo;
  for (auto _ : state) {
    if (!platform::PlayVideo(clip.path, doubled ? platform::kVideoDoubleSize : platform::kVideoNaturalSize, nullptr)) {
      state.SkipWithError("the video did not play");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * clip.frames);
}
BENCHMARK(BM_VideoTicks)->Arg(1)->Arg(2);

void BM_FrameCopies(benchmark::State& state) {
  VideoFixture& f = Fixture();
  if (!f.ready) {
    state.SkipWithError("no video");
    return;
  }
  const bool doubled = state.range(0) == 2;
  const int32_t frames = doubled ? f.intro.frames : f.logo.frames;
  const size_t pixels = static_cast<size_t>(datakit::kIntroVideoWidth) * datakit::kIntroVideoHeight * (doubled ? 4 : 1);
  std::vector<uint32_t> from(pixels, 0xff405060u), to(pixels);
  for (auto _ : state) {
    for (int32_t k = 0; k < frames; ++k) {
      from[static_cast<size_t>(k)] = static_cast<uint32_t>(k);  // a different frame each time
      std::memcpy(to.data(), from.data(), pixels * 4);
      benchmark::DoNotOptimize(to.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_FrameCopies)->Arg(1)->Arg(2);

}  // namespace

int main(int argc, char** argv) {
  std::printf("a video tick (decode, convert into the picture, present) over a copy of the shown picture; "
              "/1 the logo at 320x240, /2 the introduction doubled to 640x480\n");
  return bench::RunWithRatios(argc, argv, {{"BM_VideoTicks/1", "BM_FrameCopies/1"}, {"BM_VideoTicks/2", "BM_FrameCopies/2"}});
}
