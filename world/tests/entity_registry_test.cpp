// Entities, their class lists, the pooled cursors and the searches.
#include "world/entity_registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <vector>

#include "services/state_reset.h"
#include "world/sim_world.h"

namespace {

int g_live = 0;

class TestEntity : public Entity {
 public:
  TestEntity(int32_t code, uint8_t type = 0, int32_t id = 0) : Entity(code, type, id) { ++g_live; }
  ~TestEntity() override { --g_live; }
};

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    g_live = 0;
  }
  void TearDown() override {
    registry.DeleteAll();
    ResetProgramStateForTest();
    EXPECT_EQ(g_live, 0);
  }
  TestEntity* Add(int32_t code, float x = 0, float y = 0, float z = 0, uint8_t type = 0, uint8_t side = 0) {
    auto* e = new TestEntity(code, type);
    e->position = Vector3{x, y, z};
    e->side = side;
    EXPECT_TRUE(registry.Add(e));
    return e;
  }
  template <class Cursor>
  static std::vector<Entity*> Walk(Cursor& c) {
    std::vector<Entity*> out;
    for (Entity* e = c.First(); e != nullptr; e = c.Next()) out.push_back(e);
    return out;
  }
  EntityRegistry registry;
};

TEST_F(RegistryTest, CountsSaturateAndTheBaseSetsTheClassCodeOnDestruction) {
  TestEntity e(EntityClass::kAircraft, 7);
  EXPECT_EQ(e.id, 0);  // the new-entity tag
  EXPECT_EQ(e.type, 7);
  EXPECT_EQ(e.velocity.x, 0.0f);
  EXPECT_FALSE(e.IsListed());
  struct Case {
    const char* name;
    uint32_t start, up, down;
  };
  // References and sounds are 32-bit: they pass 255 and stop at their maximum.
  for (const Case& c : {Case{"at max +1", Entity::kMaxCount, Entity::kMaxCount, Entity::kMaxCount - 1},
                        Case{"past 8 bits", 255, 256, 254}, Case{"at 0 -1", 0, 1, 0}}) {
    e.referenceCount = e.soundCount = c.start;
    e.AddReference();
    e.AddSound();
    EXPECT_EQ(e.referenceCount, c.up) << c.name;
    EXPECT_EQ(e.soundCount, c.up) << c.name;
    e.referenceCount = e.soundCount = c.start;
    e.ReleaseReference();
    e.ReleaseSound();
    EXPECT_EQ(e.referenceCount, c.down) << c.name;
    EXPECT_EQ(e.soundCount, c.down) << c.name;
  }
  e.targetClaims = 255;
  e.AddTargetClaim();
  EXPECT_EQ(e.targetClaims, 255);
  e.targetClaims = 0;
  e.ReleaseTargetClaim();
  EXPECT_EQ(e.targetClaims, 0);

  alignas(TestEntity) unsigned char storage[sizeof(TestEntity)];
  auto* placed = new (storage) TestEntity(EntityClass::kFire);
  placed->~TestEntity();
  EXPECT_EQ(reinterpret_cast<Entity*>(storage)->classCode, EntityClass::kDestroyed);
}

TEST_F(RegistryTest, ListsKeepTheirOrderThroughRemovalsAndAddRefusesUnknownCodes) {
  TestEntity *a = Add(9), *b = Add(9), *c = Add(9);
  EXPECT_EQ(registry.lists[9].head, a);
  EXPECT_EQ(a->previous, c);
  registry.Remove(a);  // the head: its successor leads
  EXPECT_EQ(registry.lists[9].head, b);
  EXPECT_EQ(registry.lists[9].count, 2);
  EXPECT_FALSE(a->IsListed());
  EXPECT_EQ(registry.lists[9].Remove(a), 2);  // not listed: nothing changes
  registry.Remove(b);
  registry.Remove(c);
  EXPECT_EQ(registry.lists[9].head, nullptr);
  delete a;
  delete b;
  delete c;
  for (int32_t code : {-1, 21, 200}) {
    TestEntity bad(code);
    EXPECT_FALSE(registry.Add(&bad)) << code;
    EXPECT_FALSE(bad.IsListed());
  }
  int32_t perClass[EntityClass::kCount];
  Add(3);
  Add(17);
  Add(17);
  EXPECT_EQ(registry.Audit(perClass), 3);
  EXPECT_EQ(perClass[17], 2);
  EXPECT_EQ(perClass[9], 0);
}

// The searches walk each list's array: it must hold the list's entities in link order, each
// knowing its slot, through removals, re-adds and the packing of empty slots.
TEST_F(RegistryTest, SearchArraysFollowTheListsThroughRemovalsReAddsAndPacking) {
  EntityClassList& list = registry.lists[8];
  auto expectSameOrder = [&](const char* when) {
    std::vector<Entity*> linked, arrayed;
    Entity* e = list.head;
    for (int32_t i = 0; e != nullptr && i < list.count; ++i, e = e->next) linked.push_back(e);
    for (size_t i = 0; i < list.slots.size(); ++i)
      if (list.slots[i] != nullptr) {
        arrayed.push_back(list.slots[i]);
        EXPECT_EQ(list.slots[i]->listSlot, static_cast<int32_t>(i)) << when;
      }
    EXPECT_EQ(arrayed, linked) << when;
    EXPECT_EQ(static_cast<int32_t>(list.slots.size()) - list.emptySlots, list.count) << when;
  };
  // Every entity the same distance from the search point: the nearest is the first in list
  // order, and the random place counts in list order too.
  std::vector<TestEntity*> all;
  for (int i = 0; i < 40; ++i) all.push_back(Add(8, i % 2 ? 10.0f : -10.0f));
  EntitySearch s;
  s.radius = 100;
  EntityQuery* q = registry.AcquireQuery();
  q->classMask.SetBit(8);

  for (int i = 0; i < 40; i += 2) registry.Remove(all[i]);  // 20 empty of 40: not packed yet
  EXPECT_EQ(list.slots.size(), 40u);
  EXPECT_EQ(list.emptySlots, 20);
  expectSameOrder("20 removed");
  EXPECT_EQ(q->FindNearest(s), all[1]);
  EXPECT_EQ(all[0]->listSlot, -1);

  registry.Remove(all[1]);  // 21 of 40: packed
  EXPECT_EQ(list.slots.size(), 19u);
  EXPECT_EQ(list.emptySlots, 0);
  expectSameOrder("packed");
  EXPECT_EQ(q->FindNearest(s), all[3]);

  for (int i = 0; i < 6; ++i) registry.Add(all[2 * i]);  // re-added at the tail
  registry.Remove(all[39]);                                // the last before them
  expectSameOrder("re-added");
  SimWorld::Get().SeedRandom(1, 2, 3);  // first draw 0.0166473 of 24: place 1
  EXPECT_EQ(q->FindRandom(s), all[3]);
  std::vector<Entity*> walked;
  for (Entity* e = q->First(); e != nullptr; e = q->Next()) walked.push_back(e);
  ASSERT_EQ(walked.size(), 24u);
  EXPECT_EQ(walked.back(), all[10]);
  SimWorld::Get().SeedRandom(1, 2, 3);
  q->FindRandom(s);
  EXPECT_EQ(q->FindRandom(s), walked[static_cast<size_t>(0.526184 * 24 + 1) - 1]);  // 13th

  // Emptied, the array starts again.
  for (Entity* e : walked) registry.Remove(e);
  EXPECT_TRUE(list.slots.empty());
  EXPECT_EQ(list.emptySlots, 0);
  EXPECT_EQ(q->FindNearest(s), nullptr);
  registry.Add(all[5]);
  EXPECT_EQ(all[5]->listSlot, 0);
  expectSameOrder("started again");
  registry.ReleaseQuery(q);
  for (TestEntity* e : all)
    if (!e->IsListed()) delete e;
}

TEST_F(RegistryTest, DeletingALinkedEntityIsCaught) {
#ifdef NDEBUG
  // Without assertions the statement would run and leave the list on freed memory.
  GTEST_SKIP() << "the check is an assertion";
#endif
  EXPECT_DEATH(
      {
        EntityRegistry r;
        auto* e = new TestEntity(4);
        r.Add(e);
        delete e;
      },
      "still in its class list");
}

TEST_F(RegistryTest, ClassWalksVisitTheSelectedClassesInOrder) {
  TestEntity *a0 = Add(0), *a20 = Add(20), *a3 = Add(3), *b3 = Add(3), *a17 = Add(17), *a5 = Add(5);
  EntityClassIterator* all = registry.AcquireIterator();
  EXPECT_EQ(Walk(*all), (std::vector<Entity*>{a0, a3, b3, a5, a17, a20}));
  // The end is sticky, and the mask never hands out an index past 20.
  EXPECT_EQ(all->Next(), nullptr);
  EXPECT_EQ(all->classMask.NextSetBit(), EntityMask::kEnd);
  all->classMask.SetBit(3);
  all->classMask.SetBit(17);
  EXPECT_EQ(Walk(*all), (std::vector<Entity*>{a3, b3, a17}));
  all->classMask.ClearBit(3);
  EXPECT_EQ(Walk(*all), (std::vector<Entity*>{a17}));
  all->classMask.ClearBit(17);  // the last bit: everything passes again
  EXPECT_EQ(all->classMask.allPass, 1);
  registry.ReleaseIterator(all);
}

TEST_F(RegistryTest, QueriesFilterByTypeIdAndSideAndRefuseIndicesTheMaskWasNotMadeFor) {
  TestEntity* plain = Add(6, 0, 0, 0, 5, 1);
  TestEntity* bigType = Add(6, 0, 0, 0, 200, 1);
  TestEntity* bigSide = Add(6, 0, 0, 0, 5, 7);
  bigSide->id = 42;
  EntityQuery* q = registry.AcquireQuery();
  q->typeMask.SetBit(5);
  EXPECT_EQ(Walk(*q), (std::vector<Entity*>{plain, bigSide}));  // type 200 is past the 128 types
  q->sideMask.SetBit(1);
  EXPECT_EQ(Walk(*q), (std::vector<Entity*>{plain}));  // side 7 is past the 4 sides
  q->Reset();
  q->SelectId(42);
  EXPECT_EQ(Walk(*q), (std::vector<Entity*>{bigSide}));
  q->Reset();
  EXPECT_EQ(Walk(*q), (std::vector<Entity*>{plain, bigType, bigSide}));
  registry.ReleaseQuery(q);
}

TEST_F(RegistryTest, TheEntityJustReturnedMayBeDeleted) {
  for (int i = 0; i < 5; ++i) Add(11, static_cast<float>(i));
  Add(12);
  EntityQuery* q = registry.AcquireQuery();
  q->classMask.SetBit(11);
  q->classMask.SetBit(12);
  int seen = 0;
  for (Entity* e = q->First(); e != nullptr; e = q->Next()) {
    ++seen;
    if (e->classCode == 11 && static_cast<int>(e->position.x) % 2 == 0) {
      registry.Remove(e);
      delete e;
    }
  }
  EXPECT_EQ(seen, 6);
  EXPECT_EQ(registry.lists[11].count, 2);
  registry.ReleaseQuery(q);
}

TEST_F(RegistryTest, FirstAfterContinuesThenWalksItsOwnClassAgain) {
  TestEntity *a = Add(3), *b = Add(3), *c = Add(3), *s = Add(9);
  EntityQuery* q = registry.AcquireQuery();
  q->classMask.SetBit(3);
  EXPECT_EQ(q->FirstAfter(c), a);  // the tail of the one selected class: its head
  EXPECT_EQ(q->Next(), b);
  q->classMask.SetBit(9);
  std::vector<Entity*> rest{q->FirstAfter(a)};
  for (Entity* e = q->Next(); e != nullptr; e = q->Next()) rest.push_back(e);
  EXPECT_EQ(rest, (std::vector<Entity*>{b, c, a, b, c, s}));
  registry.ReleaseQuery(q);
}

TEST_F(RegistryTest, PoolsServeEightThenTheHeapAndAreReusedInIndexOrder) {
  std::vector<EntityQuery*> held;
  for (int i = 0; i < 9; ++i) held.push_back(registry.AcquireQuery());
  EXPECT_EQ(registry.QueryStats().heapFallbacks, 1);
  EXPECT_EQ(registry.QueryStats().peak, 9);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(held[i], held[i - 1] + 1);  // the pool, in index order
  EXPECT_TRUE(held[8] < held[0] || held[8] > held[7]);             // not a pool slot
  registry.ReleaseQuery(held[8]);  // freed (the sanitizer checks it)
  registry.ReleaseQuery(held[5]);
  registry.ReleaseQuery(held[2]);
  EXPECT_EQ(registry.AcquireQuery(), held[2]);
  EXPECT_EQ(registry.AcquireQuery(), held[5]);
  EXPECT_EQ(registry.QueryStats().inUse, 8);
  // A pooled query comes back reset.
  held[5]->classMask.SetBit(4);
  registry.ReleaseQuery(held[5]);
  EXPECT_EQ(registry.AcquireQuery(), held[5]);
  EXPECT_EQ(held[5]->classMask.allPass, 1);
  for (int i = 0; i < 8; ++i) registry.ReleaseQuery(held[i]);
  EXPECT_EQ(registry.QueryStats().inUse, 0);

  EntityClassIterator* it = registry.AcquireIterator();
  registry.ReleaseIterator(it);
  EXPECT_DEBUG_DEATH(registry.ReleaseIterator(it), "released twice");
}

TEST_F(RegistryTest, SearchesTestRangeDamageSideAndBearing) {
  SimWorld::Get().SeedRandom(1, 2, 3);
  EntityQuery* q = registry.AcquireQuery();
  EntitySearch s;
  s.radius = 100;
  TestEntity* edge = Add(7, 100, 0, 0);  // exactly r away
  EXPECT_EQ(q->FindNearest(s), nullptr);
  EXPECT_EQ(q->FindRandom(s), edge);
  registry.Remove(edge);
  delete edge;

  // Entities at a bearing (clockwise from north) and a distance from the origin.
  auto at = [&](float bearingDegrees, uint8_t side = 1, float distance = 50) {
    const float r = bearingDegrees * 3.14159265f / 180.0f;
    return Add(7, distance * std::sin(r), distance * std::cos(r), 0, 0, side);
  };
  TestEntity* b40 = at(40, 1, 40);  // the nearer one
  TestEntity* b20 = at(20);
  s.heading = 350;
  s.halfAngle = 45;
  EXPECT_EQ(q->FindNearest(s), b20);  // 30 off passes, 50 off fails
  s.heading = 80;
  EXPECT_EQ(q->FindNearest(s), b40);  // 40 off passes, 60 off fails
  s.halfAngle = 180;
  s.heading = 200;
  EXPECT_EQ(q->FindNearest(s), b40);  // bearings ignored
  s.halfAngle = 10;
  EXPECT_EQ(q->FindNearest(s), nullptr);

  registry.DeleteAll();
  TestEntity* side0 = at(0, 0);
  std::vector<Entity*> others{at(90, 1), at(180, 2), at(270, 3)};
  s.halfAngle = 180;
  s.sideFilter = 2;
  for (int i = 0; i < 30; ++i) {
    Entity* e = q->FindRandom(s);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e, side0);
  }
  s.sideFilter = 0;
  EXPECT_EQ(q->FindNearest(s), side0);
  s.sideFilter = kAnySide;
  side0->damageLevel = 3;
  s.maxDamage = 2;
  for (int i = 0; i < 30; ++i) EXPECT_NE(q->FindRandom(s), side0);
  registry.ReleaseQuery(q);
}

TEST_F(RegistryTest, RandomSearchTakesTheDrawnPlaceInWalkingOrder) {
  // 1000 entities that all pass, in one list; the place is int(r x 1000 + 1) for the draws of
  // seed (1, 2, 3): 0.0166473, 0.526184, 0.810120.
  std::vector<TestEntity*> all;
  for (int i = 0; i < 1000; ++i) all.push_back(Add(12, static_cast<float>(i)));
  SimWorld::Get().SeedRandom(1, 2, 3);
  EntityClassIterator* it = registry.AcquireIterator();
  EntitySearch s;
  s.radius = 5000;
  EXPECT_EQ(it->FindRandom(s), all[17 - 1]);
  EXPECT_EQ(it->FindRandom(s), all[527 - 1]);
  EXPECT_EQ(it->FindRandom(s), all[811 - 1]);
  EXPECT_EQ(it->Next(), nullptr);  // a search leaves the walk at its end
  registry.ReleaseIterator(it);
}

}  // namespace
