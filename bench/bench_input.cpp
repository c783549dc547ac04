// Translating a flight frame's input through the default key maps (a linear search of the active
// lists, as the game does it) against a hash table of the same bindings. Prints the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <unordered_map>
#include <vector>

#include "services/command_bindings.h"

namespace {

// One frame of flying: four stick axes every poll, a held button, some keys and the hat.
std::vector<InputEvent> FrameEvents() {
  std::vector<InputEvent> v;
  auto add = [&](uint32_t code, uint32_t flags, int32_t key) {
    InputEvent e;
    e.code = code;
    e.flags = flags;
    e.key = key;
    v.push_back(e);
  };
  for (uint32_t a = 0; a < 4; ++a) add(0x3004000 + a, 0, 0);
  add(0x3001000, 0, 0);
  add(0x1005000, 0x40, 0x78);   // F9 pressed
  add(0x1005000, 0, 0x78);      // and held
  add(0x1006000, 0x90, 'A');    // Shift+A released
  add(0x1006000, 0x80, 0x26);   // Up released
  add(0x1006000, 0x80, 'Q');    // a key no list maps
  add(0x13008002, 0x80, 102);   // hat right
  return v;
}

// The reference: bindings by event code, in the order the lists are searched.
using Reference = std::unordered_map<uint32_t, std::vector<RemapBinding>>;
Reference BuildReference() {
  Reference r;
  for (int32_t i = 0; i < RemapListCount(true); ++i)
    for (int32_t b = 0; b < RemapBindingCount(true, i); ++b) {
      const RemapBinding x = RemapBindingAt(true, i, b);
      r[x.eventCode].push_back(x);
    }
  return r;
}
int32_t TranslateByHash(const Reference& r, InputEvent* e) {
  auto it = r.find(e->code);
  if (it == r.end()) return 0;
  for (const RemapBinding& b : it->second)
    if (!b.keyMatching || (b.flags == e->flags && b.key == e->key)) {
      e->code = b.command;
      return 1;
    }
  return 0;
}

template <typename F>
double NsPerEvent(const std::vector<InputEvent>& events, F&& translate) {
  constexpr int kRounds = 20000;
  int32_t sink = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int n = 0; n < kRounds; ++n)
    for (InputEvent e : events) sink += translate(&e);
  const auto t1 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(sink);
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / (double(kRounds) * events.size());
}

void BM_TranslateFlightFrame(benchmark::State& state) {
  ReleaseRemapLists();
  BuildDefaultRemaps(RemapLanguage::Other, false);
  for (int32_t id : {2, 3, 4}) ActivateRemapList(id);
  const std::vector<InputEvent> events = FrameEvents();
  for (auto _ : state) {
    for (InputEvent e : events) benchmark::DoNotOptimize(TranslateInputEvent(&e));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(events.size()));
  const Reference ref = BuildReference();
  const double linear = NsPerEvent(events, [](InputEvent* e) { return TranslateInputEvent(e); });
  const double hashed = NsPerEvent(events, [&](InputEvent* e) { return TranslateByHash(ref, e); });
  state.counters["ns_linear"] = linear;
  state.counters["ns_hash"] = hashed;
  state.counters["linear_vs_hash"] = linear / hashed;
  ReleaseRemapLists();
}
BENCHMARK(BM_TranslateFlightFrame);

}  // namespace

BENCHMARK_MAIN();
