/*
 * Stores entities in one circular list per class code, each mirrored by an array of pointers, and
 * finds them again through cursors. Step-by-step walks follow the links and fetch one entity
 * ahead, while the nearest and random searches read the arrays instead, so adding and removing
 * must keep both in step. Class masks choose the lists, and queries add type, id and side filters
 * on top. The registry owns the listed entities and lends cursors from two small pools, falling
 * back to the heap; a borrowed cursor must be released to the registry it came from.
 */
#include "world/entity_registry.h"

#include <cassert>
#include <cmath>
#include <new>

#include "render3d/math/angles.h"
#include "world/sim_world.h"

// Lists.

int32_t EntityClassList::Append(Entity* e) {
  if (head == nullptr) {
    head = e;
    // A lone entity points at itself both ways, so a listed entity has no null link; that is what
    // IsListed and Remove test.
    e->next = e->previous = e;
  } else {
    Entity* tail = head->previous;
    e->previous = tail;
    e->next = head;
    tail->next = e;
    head->previous = e;
  }
  // The entity remembers its place in the array, so Remove can clear the slot without searching
  // for it.
  e->listSlot = static_cast<int32_t>(slots.size());
  slots.push_back(e);
  return ++count;
}

int32_t EntityClassList::Remove(Entity* e) {
  if (e->next == nullptr && e->previous == nullptr) return count;
  if (e->next == e) {
    head = nullptr;
  } else {
    e->previous->next = e->next;
    e->next->previous = e->previous;
    // When the head goes, the second entity takes over, and the order of the rest is unchanged.
    if (head == e) head = e->next;
  }
  e->next = e->previous = nullptr;
  const auto slot = static_cast<size_t>(e->listSlot);
  if (e->listSlot >= 0 && slot < slots.size() && slots[slot] == e) {
    // The slot is emptied rather than erased, so the listSlot of the entities behind it stays
    // right.
    slots[slot] = nullptr;
    ++emptySlots;
  }
  e->listSlot = -1;
  if (head == nullptr) {
    slots.clear();
    emptySlots = 0;
  } else if (emptySlots > 16 && emptySlots * 2 > static_cast<int32_t>(slots.size())) {
    // With 40 slots, 20 empty ones are still tolerated (20 * 2 is not above 40) and the 21st
    // triggers packing. Waiting for that share spreads the cost of a pack over many removals.
    PackSlots();
  }
  return --count;
}

// Slides the remaining pointers down in place, keeping their order. The write position never
// passes the read position, so no unread slot is overwritten.
void EntityClassList::PackSlots() {
  size_t kept = 0;
  for (Entity* e : slots)
    if (e != nullptr) {
      e->listSlot = static_cast<int32_t>(kept);
      slots[kept++] = e;
    }
  slots.resize(kept);
  emptySlots = 0;
}

// The head is read afresh each round, so a destructor that takes other entities off this list
// leaves no stale pointer here. Unlinking comes before the delete because the entity's destructor
// asserts that it is in no list.
void EntityClassList::DeleteAll() {
  while (head != nullptr) {
    Entity* e = head;
    Remove(e);
    delete e;
  }
}

// Masks.

void EntityMask::Init(int32_t indices) {
  // The clamp to 128 matches the 16 bytes of storage. A class mask of 21 indices uses (21 + 7) / 8
  // = 3 bytes.
  n = static_cast<uint8_t>(indices < 0 ? 0 : indices > 128 ? 128 : indices);
  byteCount = static_cast<uint8_t>((n + 7) / 8);
  for (uint8_t& b : bits) b = 0;
  allPass = 1;
  cursor = 0;
}

void EntityMask::SetBit(int32_t i) {
  if (i < 0 || i >= n) return;
  // Index 10 lands in byte 1 as bit 2.
  bits[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  allPass = 0;
}

void EntityMask::ClearBit(int32_t i) {
  if (i == 255) {
    for (uint8_t& b : bits) b = 0;
    allPass = 1;
    return;
  }
  if (i < 0 || i >= n) return;
  bits[i / 8] &= static_cast<uint8_t>(~(1u << (i % 8)));
  // Clearing the last selected index widens the mask from one index to everything, because an
  // empty mask is all-pass. A caller that wants nothing selected cannot express it this way.
  for (int32_t k = 0; k < byteCount; ++k)
    if (bits[k] != 0) return;
  allPass = 1;
}

bool EntityMask::Passes(int32_t i) const {
  if (allPass) return true;
  if (i < 0 || i >= n) return false;
  return (bits[i / 8] >> (i % 8)) & 1u;
}

// The cursor moves past an index before it is returned, so the next call resumes behind it. Since
// n is at most 128, the end value 255 cannot be mistaken for an index.
uint8_t EntityMask::NextSetBit() {
  while (cursor < n) {
    const uint8_t i = cursor++;
    if (allPass || ((bits[i / 8] >> (i % 8)) & 1u)) return i;
  }
  return kEnd;
}

// Class walks.

void EntityClassIterator::NextClass() {
  // Skips selected classes whose lists are empty. The loop ends because the mask's cursor only
  // moves forward; at the end a null current entity makes later calls to Advance return null.
  for (;;) {
    classIndex_ = classMask.NextSetBit();
    if (classIndex_ == EntityMask::kEnd) {
      current_ = nullptr;
      return;
    }
    if (lists_[classIndex_].head != nullptr) {
      current_ = lists_[classIndex_].head;
      return;
    }
  }
}

Entity* EntityClassIterator::Advance() {
  if (classIndex_ == EntityMask::kEnd || current_ == nullptr) return nullptr;
  Entity* e = current_;
  // The successor is fetched before the caller sees e, so e may be unlinked or deleted.
  Entity* successor = e->next;
  // Reaching the head again means the list has been walked round once. A null successor means the
  // entity was unlinked after it was fetched ahead, and the walk goes on with the next class.
  if (successor == nullptr || successor == lists_[classIndex_].head)
    NextClass();
  else
    current_ = successor;
  return e;
}

Entity* EntityClassIterator::First() {
  classMask.cursor = 0;
  NextClass();
  return Advance();
}

Entity* EntityClassIterator::Next() { return Advance(); }

// Type and side are looked up only when their masks have bits set. Once they do, a type of 128 or
// more or a side of 4 or more fails.
bool EntityQuery::Passes(const Entity& e) const {
  if (!typeMask.allPass && !typeMask.Passes(e.type)) return false;
  if (idFilter && e.id != idValue) return false;
  if (!sideMask.allPass && !sideMask.Passes(e.side)) return false;
  return true;
}

// Hides the base class's Next without being virtual: calling through an EntityClassIterator
// pointer would walk the same lists without the filters.
Entity* EntityQuery::Next() {
  for (Entity* e = Advance(); e != nullptr; e = Advance())
    if (Passes(*e)) return e;
  return nullptr;
}

Entity* EntityQuery::First() {
  classMask.cursor = 0;
  NextClass();
  return Next();
}

// The rest of the entity's list is walked even when the class mask does not select that class; the
// mask decides only what follows. The type, id and side filters apply throughout, and when the own
// class is selected the entity itself can come up again.
Entity* EntityQuery::FirstAfter(Entity* entity) {
  if (entity == nullptr || entity->classCode < 0 || entity->classCode >= EntityClass::kCount) {
    classIndex_ = EntityMask::kEnd;
    current_ = nullptr;
    return nullptr;
  }
  const uint8_t code = static_cast<uint8_t>(entity->classCode);
  classMask.cursor = code;
  classIndex_ = code;
  Entity* successor = entity->next;
  if (successor == nullptr || successor == lists_[code].head)
    NextClass();  // the tail: the mask resumes at the entity's own class
  else
    current_ = successor;
  return Next();
}

// The walk position is not touched, so First or FirstAfter has to be called before Next.
void EntityQuery::Reset() {
  classMask.Init(EntityMask::kClassIndices);
  typeMask.Init(EntityMask::kTypeIndices);
  sideMask.Init(EntityMask::kSideIndices);
  idValue = 0;
  idFilter = 0;
}

// Searches.

bool PassesSearchFilters(const Entity& e, const EntitySearch& s) {
  if (e.damageLevel > s.maxDamage) return false;
  // Only zero against non-zero counts: a filter of 2 also accepts sides 1 and 3.
  if (s.sideFilter != kAnySide && (e.side == 0) != (s.sideFilter == 0)) return false;
  // Leaves before the heading is computed, so a search in all directions does not pay for it.
  if (s.halfAngle >= 180.0f) return true;
  float bearing = HeadingFromVector(e.position.y - s.point.y, e.position.x - s.point.x) - s.heading;
  // Brings the difference into (-180, 180] so that directions on either side of north compare
  // properly. An entity at 10 degrees seen from heading 350 gives -340, which becomes 20 and
  // passes a half angle of 30. After fmod the value lies within one turn, so a single correction
  // is enough.
  if (bearing > 180.0f || bearing <= -180.0f) {
    bearing = std::fmod(bearing, 360.0f);
    if (bearing > 180.0f) bearing -= 360.0f;
    if (bearing <= -180.0f) bearing += 360.0f;
  }
  return std::fabs(bearing) <= s.halfAngle;
}

namespace {

// The searches walk the lists' arrays: nothing else runs during the walk, so the fetch-ahead of
// First and Next is not needed, and reading pointers in a row rather than link after link is
// what keeps a search of thousands of entities cheap. The order is the cursor's: selected
// classes upward, each list from its head.
constexpr size_t kLookAhead = 16;

// The searches' distance, inlined into their loops.
inline float DistanceSq(const Vector3& p, const Entity& e) {
  const float dx = p.x - e.position.x, dy = p.y - e.position.y, dz = p.z - e.position.z;
  return dx * dx + dy * dy + dz * dz;
}

// A false return from fn ends the whole walk, not just the current class. The array pointer and
// size are read once per class, so fn must not add or remove entities. The mask's cursor is not
// used.
template <class Fn>
void ForEachListed(EntityClassList* lists, const EntityMask& classes, Fn&& fn) {
  for (int32_t c = 0; c < EntityMask::kClassIndices; ++c) {
    if (!classes.Passes(c)) continue;
    Entity* const* const slots = lists[c].slots.data();
    const size_t n = lists[c].slots.size();
    for (size_t i = 0; i < n; ++i) {
      // The entities lie wherever they were made: ask for one a few places on while this one is
      // tested, so the wait for memory overlaps the work.
      if (i + kLookAhead < n && slots[i + kLookAhead] != nullptr) __builtin_prefetch(&slots[i + kLookAhead]->position);
      Entity* const e = slots[i];
      if (e != nullptr && !fn(e)) return;
    }
  }
}

template <class Accept>
Entity* Nearest(EntityClassList* lists, const EntityMask& classes, const EntitySearch& s, Accept&& accept) {
  // The radius is the first distance to beat: radius 100 starts at 10000, and an accepted entity
  // 30 away lowers it to 900. The comparison is strict, so an entity exactly at the radius is not
  // found, and of two equally near the first one walked wins.
  float best = s.radius * s.radius;
  Entity* found = nullptr;
  ForEachListed(lists, classes, [&](Entity* e) {
    const float d = DistanceSq(s.point, *e);
    // The cheap distance test comes first, so the filters and the bearing are worked out only for
    // entities nearer than the best so far.
    if (d < best && accept(*e) && PassesSearchFilters(*e, s)) {
      best = d;
      found = e;
    }
    return true;
  });
  return found;
}

template <class Accept>
Entity* Random(EntityClassList* lists, const EntityMask& classes, const EntitySearch& s, Accept&& accept) {
  const float limit = s.radius * s.radius;
  auto passes = [&](const Entity& e) {
    // Unlike in Nearest, an entity exactly at the radius counts.
    return DistanceSq(s.point, e) <= limit && accept(e) && PassesSearchFilters(e, s);
  };
  // The first passing entities are kept on the stack as they are counted, so the pick after the
  // draw needs no second walk unless more passed than that.
  constexpr int32_t kKept = 256;
  Entity* kept[kKept];
  int32_t count = 0;
  ForEachListed(lists, classes, [&](Entity* e) {
    if (passes(*e)) {
      if (count < kKept) kept[count] = e;
      ++count;
    }
    return true;
  });
  // Returns before the draw, so a search that finds nothing uses up no random number.
  if (count == 0) return nullptr;
  // Picks a place counted from 1: with 4 entities passing, a draw of 0.5 gives 3, which is
  // kept[2].
  int32_t n = static_cast<int32_t>(SimWorld::Get().Random() * static_cast<float>(count) + 1.0f);
  // The float product may round up to count + 1 for large counts.
  if (n > count) n = count;
  if (n < 1) n = 1;
  if (n <= kKept) return kept[n - 1];
  Entity* found = nullptr;
  // Walks again in the same order and counts n down on passing entities alone, stopping at the
  // chosen one. This relies on both walks seeing the same entities.
  ForEachListed(lists, classes, [&](Entity* e) {
    if (passes(*e) && --n == 0) {
      found = e;
      return false;
    }
    return true;
  });
  return found;
}

constexpr auto kAcceptAll = [](const Entity&) { return true; };

}  // namespace

// A search leaves the cursor at its end, as a walk to the last entity would.
Entity* EntityClassIterator::FindNearest(const EntitySearch& s) {
  Entity* e = Nearest(lists_, classMask, s, kAcceptAll);
  Finish();
  return e;
}
Entity* EntityClassIterator::FindRandom(const EntitySearch& s) {
  Entity* e = Random(lists_, classMask, s, kAcceptAll);
  Finish();
  return e;
}
Entity* EntityQuery::FindNearest(const EntitySearch& s) {
  // The query's own filters apply together with those of the search record, so an entity must
  // satisfy both the side mask and the side filter.
  Entity* e = Nearest(lists_, classMask, s, [this](const Entity& x) { return Passes(x); });
  Finish();
  return e;
}
Entity* EntityQuery::FindRandom(const EntitySearch& s) {
  Entity* e = Random(lists_, classMask, s, [this](const Entity& x) { return Passes(x); });
  Finish();
  return e;
}

// The registry.

EntityRegistry::EntityRegistry() {
  // The pooled cursors are constructed with null lists and must be pointed at this registry's
  // before any walk.
  for (EntityQuery& q : queries_) q.SetLists(lists);
  for (EntityClassIterator& i : iterators_) i.SetLists(lists);
}

EntityRegistry::~EntityRegistry() { DeleteAll(); }

bool EntityRegistry::Add(Entity* e) {
  // Also refuses null and an entity that is already linked, since a second Append would break the
  // links of the list it is in.
  if (e == nullptr || e->classCode < 0 || e->classCode >= EntityClass::kCount || e->IsListed()) return false;
  lists[e->classCode].Append(e);
  return true;
}

void EntityRegistry::Remove(Entity* e) {
  if (e == nullptr || e->classCode < 0 || e->classCode >= EntityClass::kCount) return;
  // The list is chosen by the entity's present class code, so the code must not change while the
  // entity is listed; otherwise the head, count and array of another list would be altered.
  lists[e->classCode].Remove(e);
}

void EntityRegistry::DeleteAll() {
  for (EntityClassList& l : lists) l.DeleteAll();
}

namespace {

void CountAcquire(CursorStats& s, bool heap) {
  ++s.inUse;
  if (s.inUse > s.peak) s.peak = s.inUse;
  if (heap) ++s.heapFallbacks;
}

template <class T>
T* Acquire(T (&pool)[EntityRegistry::kPoolSize], uint8_t (&inUse)[EntityRegistry::kPoolSize], CursorStats& stats,
           EntityClassList* lists) {
  for (int32_t i = 0; i < EntityRegistry::kPoolSize; ++i)
    if (!inUse[i]) {
      inUse[i] = 1;
      CountAcquire(stats, false);
      return &pool[i];
    }
  // A failed allocation gives null and leaves the statistics alone, so inUse counts only cursors
  // really handed out.
  T* t = new (std::nothrow) T(lists);
  if (t != nullptr) CountAcquire(stats, true);
  return t;
}

template <class T>
void Release(T* t, T (&pool)[EntityRegistry::kPoolSize], uint8_t (&inUse)[EntityRegistry::kPoolSize], CursorStats& stats) {
  if (t == nullptr) return;
  // The address tells the two origins apart: a cursor inside the pool array has its slot marked
  // free, any other is deleted as a heap one.
  if (t >= pool && t < pool + EntityRegistry::kPoolSize) {
    const auto i = t - pool;
    assert(inUse[i] && "a pooled cursor is released twice");
    // Where asserts are compiled out, this return keeps a repeated release of a pooled cursor from
    // lowering the in-use count twice.
    if (!inUse[i]) return;
    inUse[i] = 0;
  } else {
    delete t;
  }
  --stats.inUse;
}

}  // namespace

EntityQuery* EntityRegistry::AcquireQuery() {
  EntityQuery* q = Acquire(queries_, queryInUse_, queryStats_, lists);
  // A pooled query still carries the filters of its last holder, so they are cleared before it is
  // lent again.
  if (q != nullptr) q->Reset();
  return q;
}

void EntityRegistry::ReleaseQuery(EntityQuery* q) { Release(q, queries_, queryInUse_, queryStats_); }

EntityClassIterator* EntityRegistry::AcquireIterator() {
  EntityClassIterator* i = Acquire(iterators_, iteratorInUse_, iteratorStats_, lists);
  // Only the class mask is reset; the position may be left from an earlier walk, so the new holder
  // starts with First.
  if (i != nullptr) i->classMask.Init(EntityMask::kClassIndices);
  return i;
}

void EntityRegistry::ReleaseIterator(EntityClassIterator* i) { Release(i, iterators_, iteratorInUse_, iteratorStats_); }

// Adds up the list counts rather than the array sizes, which may include emptied slots.
int32_t EntityRegistry::Audit(int32_t perClass[EntityClass::kCount]) const {
  int32_t total = 0;
  for (int32_t c = 0; c < EntityClass::kCount; ++c) {
    if (perClass != nullptr) perClass[c] = lists[c].count;
    total += lists[c].count;
  }
  return total;
}

// Distances.

namespace {
float Sq2(float dx, float dy) { return dx * dx + dy * dy; }
float Sq3(float dx, float dy, float dz) { return dx * dx + dy * dy + dz * dz; }
}  // namespace

// The squared forms save the root when distances are only compared, but the limit must then be
// squared too: offsets of 3 and 4 give 25, to be held against 5 * 5.
float EntityDistanceSq2D(const Entity& a, const Entity& b) { return Sq2(a.position.x - b.position.x, a.position.y - b.position.y); }
float PointEntityDistanceSq2D(float x, float y, const Entity& e) { return Sq2(x - e.position.x, y - e.position.y); }
float EntityDistanceSq3D(const Entity& a, const Entity& b) {
  return Sq3(a.position.x - b.position.x, a.position.y - b.position.y, a.position.z - b.position.z);
}
float PointEntityDistanceSq3D(const Vector3& p, const Entity& e) {
  return Sq3(p.x - e.position.x, p.y - e.position.y, p.z - e.position.z);
}
float EntityDistance2D(const Entity& a, const Entity& b) { return std::sqrt(EntityDistanceSq2D(a, b)); }
float PointEntityDistance2D(float x, float y, const Entity& e) { return std::sqrt(PointEntityDistanceSq2D(x, y, e)); }
float EntityDistance3D(const Entity& a, const Entity& b) { return std::sqrt(EntityDistanceSq3D(a, b)); }
float PointEntityDistance3D(const Vector3& p, const Entity& e) { return std::sqrt(PointEntityDistanceSq3D(p, e)); }
