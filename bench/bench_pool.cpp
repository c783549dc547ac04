// Pool allocation against new/delete of the same element size.
#include <benchmark/benchmark.h>

#include <vector>

#include "services/block_pool.h"

namespace {

constexpr int kElement = 48;
struct Element {
  unsigned char bytes[kElement];
};

// Allocates a batch, then frees it: the frame pattern of input events and display objects.
void BM_PoolAllocFree(benchmark::State& state) {
  const int batch = static_cast<int>(state.range(0));
  BlockPool pool(batch, 64, kElement);
  std::vector<void*> held(batch);
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) held[i] = pool.Alloc();
    benchmark::DoNotOptimize(held.data());
    for (int i = batch - 1; i >= 0; --i) pool.Free(held[i]);
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PoolAllocFree)->Arg(16)->Arg(256)->Arg(4096);

void BM_NewDelete(benchmark::State& state) {
  const int batch = static_cast<int>(state.range(0));
  std::vector<Element*> held(batch);
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) held[i] = new Element;
    benchmark::DoNotOptimize(held.data());
    for (int i = batch - 1; i >= 0; --i) delete held[i];
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_NewDelete)->Arg(16)->Arg(256)->Arg(4096);

// A queue that is filled and drained every pass, as the input event queue is.
void BM_PoolQueueCycle(benchmark::State& state) {
  PoolQueue q(64, 64, kElement);
  for (auto _ : state) {
    for (int i = 0; i < 64; ++i) q.Push(q.Alloc());
    while (void* e = q.Pop()) q.Free(e);
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_PoolQueueCycle);

}  // namespace

BENCHMARK_MAIN();
