// The registry's searches over a flight's worth of entities, beside a brute-force scan of one
// vector of every entity with the same tests. The world: N entities (2 % aircraft, 30 % ground
// units of classes 6-9, 35 % projectiles, the rest debris, explosions, smoke, soldiers and fires)
// plus the 280 stars, made interleaved as a flight makes them; the pooled classes (projectiles
// and effects) lie in pool blocks as the game's pools keep them. Each case checks once that both give the same answers, and counts the
// allocations of its timed loop (it must make none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "services/state_reset.h"
#include "allocation_counter.h"
#include "ratio_report.h"
#include "world/sim_world.h"


namespace {

class BenchEntity : public Entity {
 public:
  using Entity::Entity;
};

// The effect and projectile classes come from pools in the game, so their entities lie together
// in memory; the others are made one by one as they spawn.
constexpr int32_t kPoolBlock = 1024;
struct PoolArena {
  std::vector<unsigned char*> blocks;
  int32_t used = kPoolBlock;
  void* Take() {
    if (used == kPoolBlock) {
      blocks.push_back(static_cast<unsigned char*>(std::malloc(sizeof(BenchEntity) * kPoolBlock)));
      used = 0;
    }
    return blocks.back() + sizeof(BenchEntity) * used++;
  }
};
PoolArena g_arenas[EntityClass::kCount];

class PooledEntity : public BenchEntity {
 public:
  using BenchEntity::BenchEntity;
  static void* operator new(std::size_t, int32_t code) { return g_arenas[code].Take(); }
  static void operator delete(void*) {}  // the arena goes with the program
  static void operator delete(void*, int32_t) {}
};
static_assert(sizeof(PooledEntity) == sizeof(BenchEntity));

bool Pooled(int32_t code) {
  return code == EntityClass::kProjectile || code == EntityClass::kDebris || code == EntityClass::kExplosion ||
         code == EntityClass::kSmokeBall || code == EntityClass::kFire;
}

struct World {
  std::vector<Entity*> all;  // the brute force's one vector
  std::vector<Vector3> points;
  int32_t size = 0;
};

uint32_t g_lcg = 12345;
float Uniform(float lo, float hi) {
  g_lcg = g_lcg * 1664525u + 1013904223u;
  return lo + (hi - lo) * static_cast<float>(g_lcg >> 8) / 16777216.0f;
}

// Builds the world into the program's world object (once per size).
World& Build(int32_t n) {
  static World world;
  if (world.size == n) return world;
  ResetProgramStateForTest();
  world = World{};
  world.size = n;
  g_lcg = 12345;
  SimWorld& w = SimWorld::Get();
  auto add = [&](int32_t code, float zLo, float zHi) {
    const auto type = static_cast<uint8_t>(Uniform(0, 20));
    Entity* e = Pooled(code) ? static_cast<Entity*>(new (code) PooledEntity(code, type)) : new BenchEntity(code, type);
    e->position = Vector3{Uniform(-400000, 400000), Uniform(-400000, 400000), Uniform(zLo, zHi)};
    e->side = static_cast<uint8_t>(Uniform(0, 3));
    e->damageLevel = static_cast<uint8_t>(Uniform(0, 2.5f));
    w.registry.Add(e);
    world.all.push_back(e);
  };
  const int32_t aircraft = n * 2 / 100, ground = n * 30 / 100, projectiles = n * 35 / 100;
  const int32_t rest = n - aircraft - ground - projectiles;
  const int32_t others[] = {EntityClass::kDebris, EntityClass::kExplosion, EntityClass::kSmokeBall, EntityClass::kSoldier,
                            EntityClass::kFire};
  // Interleaved, as a flight makes them, so the vector is in no class order.
  for (int32_t i = 0; i < n; ++i) {
    if (i % 50 == 0 && aircraft > i / 50) add(EntityClass::kAircraft, 8000, 80000);
    if (i < ground) add(6 + i % 4, 0, 100);
    if (i < projectiles) add(EntityClass::kProjectile, 0, 60000);
    if (i < rest) add(others[i % 5], 0, 2000);
  }
  for (int32_t i = 0; i < 280; ++i) add(EntityClass::kCelestial, 1e7f, 1e7f);
  for (int32_t i = 0; i < 64; ++i) world.points.push_back(Vector3{Uniform(-300000, 300000), Uniform(-300000, 300000), Uniform(0, 40000)});
  return world;
}

enum class Case { NearestAircraft, NearestGround, RandomProjectile };

EntitySearch SearchFor(Case c, const Vector3& p) {
  EntitySearch s;
  s.point = p;
  s.sideFilter = 1;
  s.maxDamage = 2;
  if (c == Case::NearestAircraft) s.radius = 126720;
  if (c == Case::NearestGround) {
    s.radius = 4000;
    s.heading = 30;
    s.halfAngle = 45;
  }
  if (c == Case::RandomProjectile) s.radius = 60000;
  return s;
}

bool InCase(Case c, const Entity& e) {
  switch (c) {
    case Case::NearestAircraft: return e.classCode == EntityClass::kAircraft;
    case Case::NearestGround: return e.classCode >= 6 && e.classCode <= 9;
    case Case::RandomProjectile: return e.classCode == EntityClass::kProjectile;
  }
  return false;
}

Entity* ByRegistry(Case c, const EntitySearch& s) {
  EntityRegistry& r = SimWorld::Get().registry;
  EntityQuery* q = r.AcquireQuery();
  if (c == Case::NearestAircraft) q->classMask.SetBit(EntityClass::kAircraft);
  if (c == Case::NearestGround)
    for (int32_t k = 6; k <= 9; ++k) q->classMask.SetBit(k);
  if (c == Case::RandomProjectile) q->classMask.SetBit(EntityClass::kProjectile);
  Entity* found = c == Case::RandomProjectile ? q->FindRandom(s) : q->FindNearest(s);
  r.ReleaseQuery(q);
  return found;
}

// The same tests over the one vector, in the registry's walking order within a class (the vector
// holds each class's entities in the order they were added, so the first nearest wins alike).
Entity* ByBruteForce(Case c, const EntitySearch& s, const std::vector<Entity*>& all) {
  if (c != Case::RandomProjectile) {
    float best = s.radius * s.radius;
    Entity* found = nullptr;
    int32_t foundClass = 99;
    for (Entity* e : all) {
      if (!InCase(c, *e)) continue;
      const float d = PointEntityDistanceSq3D(s.point, *e);
      // Equal distances go to the lower class first, as the class walk would meet it.
      if ((d < best || (d == best && found != nullptr && e->classCode < foundClass)) && PassesSearchFilters(*e, s)) {
        best = d;
        found = e;
        foundClass = e->classCode;
      }
    }
    return found;
  }
  const float limit = s.radius * s.radius;
  int32_t count = 0;
  for (Entity* e : all)
    if (InCase(c, *e) && PointEntityDistanceSq3D(s.point, *e) <= limit && PassesSearchFilters(*e, s)) ++count;
  if (count == 0) return nullptr;
  int32_t n = static_cast<int32_t>(SimWorld::Get().Random() * static_cast<float>(count) + 1.0f);
  if (n > count) n = count;
  for (Entity* e : all)
    if (InCase(c, *e) && PointEntityDistanceSq3D(s.point, *e) <= limit && PassesSearchFilters(*e, s) && --n == 0) return e;
  return nullptr;
}

// Every point, both ways, with the generator at the same state for each pair of draws.
bool SameAnswers(Case c, World& w) {
  for (const Vector3& p : w.points) {
    const EntitySearch s = SearchFor(c, p);
    SimWorld& sw = SimWorld::Get();
    sw.SeedRandom(7, 8, 9);
    Entity* a = ByRegistry(c, s);
    sw.SeedRandom(7, 8, 9);
    Entity* b = ByBruteForce(c, s, w.all);
    if (a != b) return false;
  }
  return true;
}

template <bool kRegistry>
void Run(benchmark::State& state, Case c) {
  World& w = Build(static_cast<int32_t>(state.range(0)));
  if (!SameAnswers(c, w)) {
    state.SkipWithError("the registry and the brute force disagree");
    return;
  }
  SimWorld::Get().SeedRandom(1, 2, 3);
  size_t i = 0;
  int64_t found = 0;
  const long before = g_allocations.load();
  for (auto _ : state) {
    const EntitySearch s = SearchFor(c, w.points[i++ & 63]);
    Entity* e = kRegistry ? ByRegistry(c, s) : ByBruteForce(c, s, w.all);
    found += e != nullptr;
    benchmark::DoNotOptimize(e);
  }
  state.counters["allocations"] = static_cast<double>(g_allocations.load() - before);
  state.counters["found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}

void BM_RegistryNearestAircraft(benchmark::State& s) { Run<true>(s, Case::NearestAircraft); }
void BM_BruteNearestAircraft(benchmark::State& s) { Run<false>(s, Case::NearestAircraft); }
void BM_RegistryNearestGround(benchmark::State& s) { Run<true>(s, Case::NearestGround); }
void BM_BruteNearestGround(benchmark::State& s) { Run<false>(s, Case::NearestGround); }
void BM_RegistryRandomProjectile(benchmark::State& s) { Run<true>(s, Case::RandomProjectile); }
void BM_BruteRandomProjectile(benchmark::State& s) { Run<false>(s, Case::RandomProjectile); }

// Pairs run side by side, each size in turn, so a busy machine's changes of speed fall on both.
BENCHMARK(BM_RegistryNearestAircraft)->Arg(500);
BENCHMARK(BM_BruteNearestAircraft)->Arg(500);
BENCHMARK(BM_RegistryNearestGround)->Arg(500);
BENCHMARK(BM_BruteNearestGround)->Arg(500);
BENCHMARK(BM_RegistryRandomProjectile)->Arg(500);
BENCHMARK(BM_BruteRandomProjectile)->Arg(500);
BENCHMARK(BM_RegistryNearestAircraft)->Arg(5000);
BENCHMARK(BM_BruteNearestAircraft)->Arg(5000);
BENCHMARK(BM_RegistryNearestGround)->Arg(5000);
BENCHMARK(BM_BruteNearestGround)->Arg(5000);
BENCHMARK(BM_RegistryRandomProjectile)->Arg(5000);
BENCHMARK(BM_BruteRandomProjectile)->Arg(5000);

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::RatioPair> pairs;
  for (const char* size : {"500", "5000"})
    for (const char* c : {"NearestAircraft", "NearestGround", "RandomProjectile"})
      pairs.push_back({std::string("BM_Registry") + c + "/" + size, std::string("BM_Brute") + c + "/" + size});
  return bench::RunWithRatios(argc, argv, pairs);
}
