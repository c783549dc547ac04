#include "services/resource_cache.h"

#include "services/state_reset.h"
#include "platform/case_fold.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "services/class_item.h"
#include "services/resource_stream.h"
#include "platform/clock.h"

namespace {

struct ResourceCacheEntry {
  void* object = nullptr;
  std::string folded;  // the base name, folded to lower case when stored
  uint32_t hash = 0;   // of folded
  int32_t table = 0;   // the purge order's table, from the extension
  int32_t refCount = 0;
  ResourceType type{};
  uint32_t expiryTick = 0;
  int32_t expiring = 0;
};

// Tables in the order purges and flushes visit them: shapes, material lists, wave, other.
enum { kShapeTable, kMaterialTable, kWaveTable, kOtherTable, kTableCount };
constexpr int kMaxType = 8;
// The slot of a type's loader; -1 for a value outside the table.
int32_t TypeSlot(ResourceType type) {
  const auto slot = static_cast<int32_t>(type);
  return slot >= 0 && slot <= kMaxType ? slot : -1;
}

// Every entry sits in one slot of `slots` (a freed slot is reused) and is found through one
// open-addressed index of the folded names' hashes: a lookup folds the name it is given once,
// as it hashes it, and compares it with the stored folded names without copying it.
struct Cache {
  std::vector<ResourceCacheEntry> slots;
  std::vector<uint32_t> freeSlots;
  // The hash in the high half and slot + 1 in the low half (0 empty), so that a probe that meets
  // another name's hash goes on without touching its entry; a power of two, at most half full.
  std::vector<uint64_t> index;
  size_t count = 0;
  ResourceTypeOps ops[kMaxType + 1];
  int32_t reduction = 0;
  uint32_t (*clock)() = nullptr;
};

Cache* g_cache = nullptr;
Cache* MakeCache();
// Made on first use and never freed, so it outlives every static that releases resources.
inline Cache& C() { return g_cache ? *g_cache : *MakeCache(); }

uint32_t Now() { return C().clock ? C().clock() : platform::TickCount(); }

std::string_view BaseName(const char* name) {
  if (!name) return {};
  const size_t n = std::strlen(name);
  const auto* slash = static_cast<const char*>(memrchr(name, '\\', n));
  return slash ? std::string_view(slash + 1, static_cast<size_t>(name + n - slash - 1)) : std::string_view(name, n);
}

bool EqualNoCase(std::string_view a, std::string_view b) { return platform::EqualFolded(a, b); }

int TableOf(std::string_view base) {
  const size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return kOtherTable;
  const std::string_view ext = base.substr(dot + 1);
  if (EqualNoCase(ext, "dts")) return kShapeTable;
  if (EqualNoCase(ext, "dml")) return kMaterialTable;
  if (EqualNoCase(ext, "wav")) return kWaveTable;
  return kOtherTable;
}

// Names are hashed and compared eight bytes at a time, the letters folded in the word.
uint64_t Load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
// The n (< 8) bytes at p in the low bytes of a word, without reading past them.
uint64_t LoadShort(const char* p, size_t n) {
  if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    return a | static_cast<uint64_t>(b) << ((n - 4) * 8);
  }
  if (n == 0) return 0;
  const auto byte = [p](size_t i) { return static_cast<uint64_t>(static_cast<uint8_t>(p[i])) << (i * 8); };
  return byte(0) | byte(n / 2) | byte(n - 1);
}
// 'A'..'Z' bytes of a word made lower case, as platform::FoldCase does each byte.
uint64_t FoldWord(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const uint64_t low7 = w & ~kHigh;
  const uint64_t atLeastA = low7 + (0x80 - 'A') * kOnes, pastZ = low7 + (0x80 - 'Z' - 1) * kOnes;
  const uint64_t upper = atLeastA & ~pastZ & ~w & kHigh;
  return w | (upper >> 2);
}

// The folded name's hash; the index takes its low bits.
uint32_t FoldedHash(std::string_view name) {
  const char* p = name.data();
  size_t n = name.size();
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  for (; n >= 8; n -= 8, p += 8) h = (h ^ FoldWord(Load8(p))) * 0xff51afd7ed558ccdull;
  h = (h ^ FoldWord(LoadShort(p, n))) * 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 29;
  h *= 0xff51afd7ed558ccdull;
  return static_cast<uint32_t>(h >> 32);
}

// name (any case) against a stored folded name.
bool SameName(std::string_view name, const std::string& folded) {
  size_t n = name.size();
  if (n != folded.size()) return false;
  const char *p = name.data(), *q = folded.data();
  for (; n >= 8; n -= 8, p += 8, q += 8)
    if (FoldWord(Load8(p)) != Load8(q)) return false;
  return FoldWord(LoadShort(p, n)) == LoadShort(q, n);
}

struct Place {
  size_t at;     // the index position holding the entry, or the free one where it belongs
  bool found;
};

Place Search(std::string_view base, uint32_t hash) {
  const Cache& c = C();
  if (c.index.empty()) return {0, false};
  const size_t mask = c.index.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const uint64_t v = c.index[at];
    if (v == 0) return {at, false};
    if (static_cast<uint32_t>(v >> 32) == hash && SameName(base, c.slots[static_cast<uint32_t>(v) - 1].folded))
      return {at, true};
  }
}

// The entry of a name, or null.
ResourceCacheEntry* Find(std::string_view base) {
  if (base.empty()) return nullptr;
  const Place p = Search(base, FoldedHash(base));
  return p.found ? &C().slots[static_cast<uint32_t>(C().index[p.at]) - 1] : nullptr;
}

void Reindex(size_t size) {
  Cache& c = C();
  c.index.assign(size, 0);
  const size_t mask = size - 1;
  for (size_t i = 0; i < c.slots.size(); ++i) {
    if (c.slots[i].folded.empty()) continue;
    size_t at = c.slots[i].hash & mask;
    while (c.index[at] != 0) at = (at + 1) & mask;
    c.index[at] = static_cast<uint64_t>(c.slots[i].hash) << 32 | (i + 1);
  }
}

// Stores a name not cached yet with one reference.
void Add(std::string_view base, ResourceType type, void* object) {
  Cache& c = C();
  if ((c.count + 1) * 2 > c.index.size()) Reindex(std::max<size_t>(64, c.index.size() * 2));
  ResourceCacheEntry e;
  e.object = object;
  e.folded = platform::FoldedCopy(base);
  e.hash = FoldedHash(base);
  e.table = TableOf(base);
  e.refCount = 1;
  e.type = type;
  uint32_t slot;
  if (!c.freeSlots.empty()) {
    slot = c.freeSlots.back();
    c.freeSlots.pop_back();
    c.slots[slot] = std::move(e);
  } else {
    slot = static_cast<uint32_t>(c.slots.size());
    c.slots.push_back(std::move(e));
  }
  const Place p = Search(base, c.slots[slot].hash);
  c.index[p.at] = static_cast<uint64_t>(c.slots[slot].hash) << 32 | (slot + 1);
  ++c.count;
}

// Takes an entry out of the index (moving up the ones after it that would no longer be reached)
// and hands it back.
ResourceCacheEntry Take(ResourceCacheEntry* entry) {
  Cache& c = C();
  const uint32_t slot = static_cast<uint32_t>(entry - c.slots.data());
  const size_t mask = c.index.size() - 1;
  size_t hole = entry->hash & mask;
  while (static_cast<uint32_t>(c.index[hole]) != slot + 1) hole = (hole + 1) & mask;
  for (size_t at = (hole + 1) & mask; c.index[at] != 0; at = (at + 1) & mask) {
    const size_t home = (c.index[at] >> 32) & mask;
    // The entry at `at` may fill the hole when its home does not lie after the hole up to it.
    if (((at - home) & mask) >= ((at - hole) & mask)) {
      c.index[hole] = c.index[at];
      hole = at;
    }
  }
  c.index[hole] = 0;
  ResourceCacheEntry out = std::move(*entry);
  *entry = ResourceCacheEntry{};
  c.freeSlots.push_back(slot);
  --c.count;
  return out;
}

void DestroyObject(const ResourceCacheEntry& e) {
  if (const int32_t slot = TypeSlot(e.type); slot >= 0 && C().ops[slot].destroy && e.object) C().ops[slot].destroy(e.object);
}

// Takes the chosen entries out of the cache first and frees them afterwards, so an object whose
// destruction releases other cached objects meets a consistent cache. They are freed table by
// table, each from its last name to its first.
template <class Pred>
void FreeWhere(Pred pred) {
  std::vector<ResourceCacheEntry> doomed;
  for (ResourceCacheEntry& e : C().slots)
    if (!e.folded.empty() && pred(e)) doomed.push_back(Take(&e));
  std::sort(doomed.begin(), doomed.end(), [](const ResourceCacheEntry& a, const ResourceCacheEntry& b) {
    return a.table != b.table ? a.table < b.table : a.folded > b.folded;
  });
  for (const ResourceCacheEntry& e : doomed) DestroyObject(e);
}

bool Expired(const ResourceCacheEntry& e, uint32_t now) {
  // A signed difference, so the clock's wrap after 49.7 days neither frees early nor holds forever.
  return e.expiring && static_cast<int32_t>(now - e.expiryTick) > 0;
}

void* LoadClassObject(StreamIO& stream, std::initializer_list<uint32_t> tags) {
  ClassItem* item = LoadClassItem(stream, nullptr);
  if (!item) return nullptr;
  // A file holding another class than asked for is not handed out under this type.
  if (std::find(tags.begin(), tags.end(), item->GetClassTag()) == tags.end()) {
    delete item;
    return nullptr;
  }
  return item;
}

void* LoadShape(StreamIO& s) { return LoadClassObject(s, {MakeClassTag(20, 101), MakeClassTag(20, 100)}); }
void* LoadMaterialList(StreamIO& s) { return LoadClassObject(s, {MakeClassTag(20, 30)}); }
void DestroyClassObject(void* p) { delete static_cast<ClassItem*>(p); }

void InstallBuiltInTypes(Cache& c) {
  for (ResourceTypeOps& o : c.ops) o = {};
  c.ops[TypeSlot(ResourceType::kShape)] = {LoadShape, DestroyClassObject};
  c.ops[TypeSlot(ResourceType::kMaterialList)] = {LoadMaterialList, DestroyClassObject};
}

Cache* MakeCache() {
  g_cache = new Cache;
  InstallBuiltInTypes(*g_cache);
  return g_cache;
}

void* OpenAndLoad(ResourceType type, const std::string& base) {
  ResourceStream stream;
  if (!stream.Open(base.c_str())) {
    if (type != ResourceType::kMaterialList || base.size() < 8 || base.compare(0, 2, "03") != 0) return nullptr;
    // A missing paint scheme's list falls back to the type's first one.
    std::string fallback = base;
    fallback[6] = fallback[7] = '0';
    if (fallback == base || !stream.Open(fallback.c_str())) return nullptr;
  }
  void* object = C().ops[TypeSlot(type)].load(stream);
  stream.Close();
  return object;
}

}  // namespace

void SetResourceTypeOps(ResourceType type, const ResourceTypeOps& ops) {
  if (const int32_t slot = TypeSlot(type); slot >= 0) C().ops[slot] = ops;
}

namespace {
void TakeAgain(ResourceCacheEntry& e) {
  e.expiryTick = 0;
  e.expiring = 0;
  ++e.refCount;
}
}  // namespace

void* LoadCachedResource(ResourceType type, const char* name) {
  const std::string_view base = BaseName(name);
  if (base.empty()) return nullptr;
  if (ResourceCacheEntry* e = Find(base)) {
    // The same name cached as another kind of object is not handed out as this one.
    if (e->type != type) return nullptr;
    TakeAgain(*e);
    return e->object;
  }
  if (TypeSlot(type) < 0 || !C().ops[TypeSlot(type)].load) return nullptr;
  void* object = OpenAndLoad(type, std::string(base));
  if (!object) return nullptr;
  // A loader may have used the cache itself; the name is looked up again.
  if (ResourceCacheEntry* e = Find(base)) {
    ResourceCacheEntry loaded;
    loaded.object = object;
    loaded.type = type;
    DestroyObject(loaded);
    TakeAgain(*e);
    return e->object;
  }
  Add(base, type, object);
  return object;
}

ClassItem* LoadCachedClassItem(ResourceType type, const char* name) {
  if (type != ResourceType::kShape && type != ResourceType::kMaterialList) return nullptr;
  return static_cast<ClassItem*>(LoadCachedResource(type, name));
}

void ReleaseCachedResource(const char* name) {
  ResourceCacheEntry* e = Find(BaseName(name));
  if (!e) return;
  if (e->refCount > 0) --e->refCount;
  if (e->refCount == 0) {
    e->expiryTick = Now() + kResourceExpiryMs;
    e->expiring = 1;
  }
}

void* FindCachedResource(const char* name, int32_t addReference) {
  ResourceCacheEntry* e = Find(BaseName(name));
  if (!e) return nullptr;
  if (addReference) TakeAgain(*e);
  return e->object;
}

bool InsertCachedResource(ResourceType type, const char* name, void* object) {
  const std::string_view base = BaseName(name);
  if (base.empty() || Find(base)) return false;
  Add(base, type, object);
  return true;
}

void* RemoveCachedResource(const char* name) {
  ResourceCacheEntry* e = Find(BaseName(name));
  if (!e) return nullptr;
  if (e->refCount > 0) --e->refCount;
  if (e->refCount > 0) return nullptr;
  return Take(e).object;
}

void PurgeResourceCache() {
  const uint32_t now = Now();
  bool any = false;
  for (const ResourceCacheEntry& e : C().slots) any = any || (!e.folded.empty() && Expired(e, now));
  if (any) FreeWhere([now](const ResourceCacheEntry& e) { return Expired(e, now); });
}

void FlushResourceCache() {
  FreeWhere([](const ResourceCacheEntry& e) { return e.refCount <= 0; });
}

void SetTextureReduction(int32_t mode) { C().reduction = mode; }
int32_t GetTextureReduction() { return C().reduction; }

bool GetCachedResourceInfo(const char* name, ResourceCacheEntryInfo* info) {
  const ResourceCacheEntry* e = Find(BaseName(name));
  if (!e) return false;
  if (info) *info = {e->object, e->type, e->refCount, e->expiryTick, e->expiring != 0};
  return true;
}

int32_t CachedResourceCount() { return static_cast<int32_t>(C().count); }

void SetResourceCacheClock(uint32_t (*clock)()) { C().clock = clock; }

void ResetResourceCacheForTest() {
  FreeWhere([](const ResourceCacheEntry&) { return true; });
  Cache& c = C();
  InstallBuiltInTypes(c);
  c.reduction = 0;
  c.clock = nullptr;
}

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&ResetResourceCacheForTest);
}  // namespace
