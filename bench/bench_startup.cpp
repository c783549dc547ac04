// Start-up as a tester meets it: the installed game (sample data, the intro already shown) started
// headless for one frame tick, beside an empty SDL program (SDL_Init(0), SDL_Quit) started the same
// way. Both are started as processes; an iteration is one start to its exit. The table at the end
// gives the game's wall-clock time, CPU time (user + system of the child) and peak memory over the
// empty program's, from medians of the repetitions (interleave them on a shared machine:
// --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "datakit/datakit.h"
#include "platform/tests/temp_folder.h"
#include "ratio_report.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

class StartupFixture {
 public:
  StartupFixture() {
    if (folder_.path().empty() || !datakit::RunBuild(folder_.path() / "game")) return;
    game = folder_.path() / "game" / "vorel";
    fs::copy_file(fs::path(VOREL_BINARY_DIR) / "vorel", game);
    peer = fs::path(VOREL_BINARY_DIR) / "bench_empty_sdl";
    // The intro counts as shown (preference 17 at 100), so the one frame is the intro room's wait.
    const fs::path prefs = folder_.path() / "game" / "data" / "voprefs.dat";
    std::ifstream in(prefs, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    in.close();
    if (bytes.size() != 240) return;
    bytes[17 * 4] = 100;
    std::ofstream(prefs, std::ios::binary) << bytes;
    fs::create_directories(folder_.path() / "run");
    run = folder_.path() / "run";
    ready = fs::exists(peer);
  }
  bool ready = false;
  fs::path game, peer, run;

 private:
  TempFolder folder_{"vorel_bench_startup"};
};

StartupFixture& Fixture() {
  static StartupFixture fixture;
  return fixture;
}

struct Start {
  bool ok = false;
  double wallSeconds = 0, cpuSeconds = 0;
};

// One start of args[0] from the run folder, its output dropped.
Start StartOnce(std::vector<std::string> args, const fs::path& from, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env = extraEnv;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("VOREL_", 0) != 0 && entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0)
      env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, from.c_str());
  Start s;
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return s;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return s;
  s.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  s.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return s;
}

void Measure(benchmark::State& state, const fs::path& program, const std::vector<std::string>& env) {
  StartupFixture& f = Fixture();
  if (!f.ready) {
    state.SkipWithError("the game could not be installed");
    return;
  }
  double cpu = 0;
  for (auto _ : state) {
    const Start s = StartOnce({program.string()}, f.run, env);
    if (!s.ok) {
      state.SkipWithError("the program failed");
      return;
    }
    state.SetIterationTime(s.wallSeconds);
    cpu += s.cpuSeconds;
  }
  state.counters["child_cpu_ms"] = cpu / static_cast<double>(state.iterations()) * 1e3;
  // The peak memory of one more start, untimed, through /usr/bin/time: a child spawned straight
  // from this (large) process would report this process's own peak.
  const fs::path report = f.run / "peak.txt";
  if (StartOnce({"/usr/bin/time", "-f", "%M", "-o", report.string(), program.string()}, f.run, env).ok) {
    std::ifstream in(report);
    double kib = 0;
    if (in >> kib) state.counters["peak_KiB"] = kib;
  }
}

void BM_GameOneFrame(benchmark::State& state) {
  Measure(state, Fixture().game, {"VOREL_PLATFORM=headless", "VOREL_FRAMES=1"});
}
BENCHMARK(BM_GameOneFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EmptySdlProgram(benchmark::State& state) { Measure(state, Fixture().peer, {}); }
BENCHMARK(BM_EmptySdlProgram)->UseManualTime()->Unit(benchmark::kMillisecond);

// Keeps each start's wall time and its counters (the medians with repetitions).
class StartupReporter : public bench::StandingRunReporter {
 public:
  struct Figures {
    double wall = 0, cpu = 0, peak = 0;
  };
  std::map<std::string, Figures> figures;

 private:
  void Keep(const std::string& name, const Run& r) override {
    if (r.error_occurred) return;
    Figures f;
    f.wall = r.GetAdjustedRealTime();
    if (auto it = r.counters.find("child_cpu_ms"); it != r.counters.end()) f.cpu = it->second;
    if (auto it = r.counters.find("peak_KiB"); it != r.counters.end()) f.peak = it->second;
    figures[name] = f;
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  StartupReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto game = reporter.figures.find("BM_GameOneFrame"), peer = reporter.figures.find("BM_EmptySdlProgram");
  if (game == reporter.figures.end() || peer == reporter.figures.end() || peer->second.wall <= 0) return 0;
  const auto& g = game->second;
  const auto& p = peer->second;
  std::printf("\nstart-up, the game headless for one frame / an empty SDL program (both started as processes)\n");
  std::printf("  wall %.2f (%.2f / %.2f ms)  cpu %.2f (%.2f / %.2f ms)  peak memory %.2f (%.0f / %.0f KiB)\n",
              g.wall / p.wall, g.wall, p.wall, p.cpu > 0 ? g.cpu / p.cpu : 0.0, g.cpu, p.cpu,
              p.peak > 0 ? g.peak / p.peak : 0.0, g.peak, p.peak);
  return 0;
}
