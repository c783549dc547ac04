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
  std::string name;  // the base name as first asked for; compared without case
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

struct Cache {
  std::vector<ResourceCacheEntry> tables[kTableCount];
  ResourceTypeOps ops[kMaxType + 1];
  int32_t reduction = 0;
  uint32_t (*clock)() = nullptr;
};

Cache& C();

uint32_t Now() { return C().clock ? C().clock() : platform::TickCount(); }

std::string_view BaseName(const char* name) {
  if (!name) return {};
  std::string_view n(name);
  const size_t slash = n.rfind('\\');
  return slash == std::string_view::npos ? n : n.substr(slash + 1);
}

bool EqualNoCase(std::string_view a, std::string_view b) { return platform::EqualFolded(a, b); }

// Case-insensitive order; an empty name sorts after every other.
int CompareNames(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  return platform::CompareFolded(a, b);
}

int TableOf(std::string_view base) {
  const size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return kOtherTable;
  const std::string_view ext = base.substr(dot + 1);
  if (EqualNoCase(ext, "dts")) return kShapeTable;
  if (EqualNoCase(ext, "dml")) return kMaterialTable;
  if (EqualNoCase(ext, "wav")) return kWaveTable;
  return kOtherTable;
}

struct Place {
  std::vector<ResourceCacheEntry>* table;
  size_t index;  // the matching entry, or where the name belongs
  bool found;
};

Place Search(std::string_view base) {
  std::vector<ResourceCacheEntry>& t = C().tables[TableOf(base)];
  auto it = std::lower_bound(t.begin(), t.end(), base, [](const ResourceCacheEntry& e, std::string_view n) {
    return CompareNames(e.name, n) < 0;
  });
  const size_t i = static_cast<size_t>(it - t.begin());
  return {&t, i, it != t.end() && CompareNames(it->name, base) == 0};
}

void DestroyObject(const ResourceCacheEntry& e) {
  if (const int32_t slot = TypeSlot(e.type); slot >= 0 && C().ops[slot].destroy && e.object) C().ops[slot].destroy(e.object);
}

// Takes the chosen entries out of the tables first and frees them afterwards, so an object
// whose destruction releases other cached objects meets consistent tables.
template <class Pred>
void FreeWhere(Pred pred) {
  std::vector<ResourceCacheEntry> doomed;
  for (auto& table : C().tables) {
    for (size_t i = table.size(); i-- > 0;) {
      if (!pred(table[i])) continue;
      doomed.push_back(std::move(table[i]));
      table.erase(table.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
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

Cache& C() {
  static Cache* cache = [] {
    Cache* c = new Cache;
    InstallBuiltInTypes(*c);
    return c;
  }();
  return *cache;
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

void* LoadCachedResource(ResourceType type, const char* name) {
  const std::string base(BaseName(name));
  if (base.empty()) return nullptr;
  Place p = Search(base);
  if (p.found) {
    ResourceCacheEntry& e = (*p.table)[p.index];
    // The same name cached as another kind of object is not handed out as this one.
    if (e.type != type) return nullptr;
    e.expiryTick = 0;
    e.expiring = 0;
    ++e.refCount;
    return e.object;
  }
  if (TypeSlot(type) < 0 || !C().ops[TypeSlot(type)].load) return nullptr;
  void* object = OpenAndLoad(type, base);
  if (!object) return nullptr;
  // A loader may have used the cache itself; the place is looked up again.
  p = Search(base);
  if (p.found) {
    DestroyObject(ResourceCacheEntry{object, base, 0, type, 0, 0});
    ResourceCacheEntry& e = (*p.table)[p.index];
    e.expiryTick = 0;
    e.expiring = 0;
    ++e.refCount;
    return e.object;
  }
  p.table->insert(p.table->begin() + static_cast<std::ptrdiff_t>(p.index), ResourceCacheEntry{object, base, 1, type, 0, 0});
  return object;
}

ClassItem* LoadCachedClassItem(ResourceType type, const char* name) {
  if (type != ResourceType::kShape && type != ResourceType::kMaterialList) return nullptr;
  return static_cast<ClassItem*>(LoadCachedResource(type, name));
}

void ReleaseCachedResource(const char* name) {
  const Place p = Search(BaseName(name));
  if (!p.found) return;
  ResourceCacheEntry& e = (*p.table)[p.index];
  if (e.refCount > 0) --e.refCount;
  if (e.refCount == 0) {
    e.expiryTick = Now() + kResourceExpiryMs;
    e.expiring = 1;
  }
}

void* FindCachedResource(const char* name, int32_t addReference) {
  const Place p = Search(BaseName(name));
  if (!p.found) return nullptr;
  ResourceCacheEntry& e = (*p.table)[p.index];
  if (addReference) {
    e.expiryTick = 0;
    e.expiring = 0;
    ++e.refCount;
  }
  return e.object;
}

bool InsertCachedResource(ResourceType type, const char* name, void* object) {
  const std::string base(BaseName(name));
  if (base.empty()) return false;
  const Place p = Search(base);
  if (p.found) return false;
  p.table->insert(p.table->begin() + static_cast<std::ptrdiff_t>(p.index), ResourceCacheEntry{object, base, 1, type, 0, 0});
  return true;
}

void* RemoveCachedResource(const char* name) {
  const Place p = Search(BaseName(name));
  if (!p.found) return nullptr;
  ResourceCacheEntry& e = (*p.table)[p.index];
  if (e.refCount > 0) --e.refCount;
  if (e.refCount > 0) return nullptr;
  void* object = e.object;
  p.table->erase(p.table->begin() + static_cast<std::ptrdiff_t>(p.index));
  return object;
}

void PurgeResourceCache() {
  const uint32_t now = Now();
  bool any = false;
  for (const auto& table : C().tables)
    for (const ResourceCacheEntry& e : table) any = any || Expired(e, now);
  if (any) FreeWhere([now](const ResourceCacheEntry& e) { return Expired(e, now); });
}

void FlushResourceCache() {
  FreeWhere([](const ResourceCacheEntry& e) { return e.refCount <= 0; });
}

void SetTextureReduction(int32_t mode) { C().reduction = mode; }
int32_t GetTextureReduction() { return C().reduction; }

bool GetCachedResourceInfo(const char* name, ResourceCacheEntryInfo* info) {
  const Place p = Search(BaseName(name));
  if (!p.found) return false;
  const ResourceCacheEntry& e = (*p.table)[p.index];
  if (info) *info = {e.object, e.type, e.refCount, e.expiryTick, e.expiring != 0};
  return true;
}

int32_t CachedResourceCount() {
  size_t n = 0;
  for (const auto& table : C().tables) n += table.size();
  return static_cast<int32_t>(n);
}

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
