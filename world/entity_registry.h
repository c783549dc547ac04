// The entity registry: one circular list per class code, and the pooled cursors through which
// everything walks them (class iterators and filtered queries), with the distance functions and
// the nearest and random searches built on them.
#pragma once
#include <cstdint>
#include <vector>

#include "world/entity.h"

struct EntityClassList {
  Entity* head = nullptr;  // the head's previous link is the tail
  int32_t count = 0;
  // The same entities in list order, for the searches: a walk over an array reads ahead where
  // following the links waits on every entity in turn. A removal leaves an empty slot (null);
  // the empty slots are packed away once there are more than 16 of them and half the array.
  std::vector<Entity*> slots;
  int32_t emptySlots = 0;

  // Links the entity at the tail; returns the new count.
  int32_t Append(Entity* entity);
  // Unlinks the entity and clears its links; an entity in no list (both links null) is left
  // alone. Returns the new count.
  int32_t Remove(Entity* entity);
  // Removes and deletes every entity, whatever its reference count.
  void DeleteAll();

 private:
  void PackSlots();
};

// A set of up to 128 indices. With no bit set it is all-pass: the filters let everything through.
struct EntityMask {
  static constexpr int32_t kClassIndices = 21, kTypeIndices = 128, kSideIndices = 4;
  static constexpr uint8_t kEnd = 255;

  uint8_t cursor = 0;  // the next index the walk looks at
  int32_t allPass = 1;
  uint8_t bits[16] = {};
  uint8_t byteCount = 0;
  uint8_t n = 0;  // the number of indices the mask was made for

  explicit EntityMask(int32_t indices) { Init(indices); }
  void Init(int32_t indices);
  // Selects index i (ignored outside the mask) and clears all-pass.
  void SetBit(int32_t i);
  // 255 clears every bit; all-pass returns when no bit remains.
  void ClearBit(int32_t i);
  // Whether the filter lets index i through: all-pass lets everything through, otherwise an
  // index the mask was not made for (a type of 128 or more, a side of 4 or more) fails.
  bool Passes(int32_t i) const;
  // The next selected index at or after the cursor, the cursor left one past it; 255 at the end.
  uint8_t NextSetBit();
};

// The argument record of the searches.
struct EntitySearch {
  Vector3 point;            // world units
  float radius = 0;         // world units
  uint8_t sideFilter = kAnySide;  // 4 any side, 0 side 0 only, else the non-zero sides only
  uint8_t maxDamage = 3;    // entities above it are skipped
  float heading = 0;        // degrees clockwise from north
  float halfAngle = 180;    // degrees; 180 or more switches the bearing test off
};

// Whether an entity passes a search's damage, side and bearing tests (the distance test is the
// search's own).
bool PassesSearchFilters(const Entity& e, const EntitySearch& s);

// Walks the lists of the selected classes (every class when none is selected).
class EntityClassIterator {
 public:
  explicit EntityClassIterator(EntityClassList* lists = nullptr) : lists_(lists) {}
  // Points the cursor at a registry's lists.
  void SetLists(EntityClassList* lists) { lists_ = lists; }

  Entity* First();
  // Returns the current entity and fetches its successor first, so the caller may unlink or
  // delete the entity it was given (not the one after it).
  Entity* Next();
  Entity* FindNearest(const EntitySearch& search);
  Entity* FindRandom(const EntitySearch& search);

  EntityMask classMask{EntityMask::kClassIndices};

 protected:
  // Moves to the first non-empty selected list after the current one.
  void NextClass();
  Entity* Advance();
  void Finish() {
    classMask.cursor = classMask.n;
    classIndex_ = EntityMask::kEnd;
    current_ = nullptr;
  }

  EntityClassList* lists_;
  Entity* current_ = nullptr;
  uint8_t classIndex_ = EntityMask::kEnd;
};

// A class walk that also filters by type, id and side, in that order.
class EntityQuery : public EntityClassIterator {
 public:
  explicit EntityQuery(EntityClassList* lists = nullptr) : EntityClassIterator(lists) {}

  Entity* First();
  Entity* Next();
  // Continues after the entity: the rest of its list, then its own class again from the head
  // (when selected) and the later classes.
  Entity* FirstAfter(Entity* entity);
  // Clears the three masks and the id filter.
  void Reset();
  void SelectId(int32_t value) {
    idValue = value;
    idFilter = 1;
  }
  Entity* FindNearest(const EntitySearch& search);
  Entity* FindRandom(const EntitySearch& search);

  EntityMask typeMask{EntityMask::kTypeIndices};
  EntityMask sideMask{EntityMask::kSideIndices};
  int32_t idValue = 0;
  int32_t idFilter = 0;

 private:
  bool Passes(const Entity& e) const;
};

// How one kind of pooled cursor has been used since the registry was made.
struct CursorStats {
  int32_t inUse = 0;          // pooled and heap, right now
  int32_t peak = 0;           // the most in use at once
  int32_t heapFallbacks = 0;  // cursors that came from the heap
};

class EntityRegistry {
 public:
  static constexpr int32_t kPoolSize = 8;

  EntityRegistry();
  // Deletes every entity still listed.
  ~EntityRegistry();
  EntityRegistry(const EntityRegistry&) = delete;
  EntityRegistry& operator=(const EntityRegistry&) = delete;

  // Appends the entity to its class's list; refuses (false) a class code outside 0-20.
  bool Add(Entity* entity);
  // Unlinks the entity from its class's list.
  void Remove(Entity* entity);
  // Deletes every entity of every list.
  void DeleteAll();

  // The first free pooled cursor, reset; past eight in use one from the heap, or null when that
  // allocation fails. Releasing a cursor twice is a fault (asserted).
  EntityQuery* AcquireQuery();
  void ReleaseQuery(EntityQuery* query);
  EntityClassIterator* AcquireIterator();
  void ReleaseIterator(EntityClassIterator* iterator);

  const CursorStats& QueryStats() const { return queryStats_; }
  const CursorStats& IteratorStats() const { return iteratorStats_; }
  // How many entities are still listed, all classes together and per class (out may be null).
  int32_t Audit(int32_t perClass[EntityClass::kCount]) const;

  EntityClassList* Lists() { return lists; }

  EntityClassList lists[EntityClass::kCount];

 private:
  EntityQuery queries_[kPoolSize];
  EntityClassIterator iterators_[kPoolSize];
  uint8_t queryInUse_[kPoolSize] = {};
  uint8_t iteratorInUse_[kPoolSize] = {};
  CursorStats queryStats_, iteratorStats_;
};

// Distances in world units ("2D" is x and y only).
float EntityDistance2D(const Entity& a, const Entity& b);
float PointEntityDistance2D(float x, float y, const Entity& e);
float EntityDistance3D(const Entity& a, const Entity& b);
float PointEntityDistance3D(const Vector3& p, const Entity& e);
float EntityDistanceSq2D(const Entity& a, const Entity& b);
float PointEntityDistanceSq2D(float x, float y, const Entity& e);
float EntityDistanceSq3D(const Entity& a, const Entity& b);
float PointEntityDistanceSq3D(const Vector3& p, const Entity& e);
