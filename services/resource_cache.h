// The named resource cache: shapes, material lists, bitmaps, bitmap arrays and sound data are
// loaded once and shared by everyone who asks for the same file name, counted by reference and
// freed 10,000 ms after their last release unless taken again.
#pragma once
#include <cstdint>
#include <string>

class StreamIO;
class ClassItem;

enum class ResourceType : int32_t {
  kShape = 1,         // a ClassItem* (the shape's ClassItem interface)
  kMaterialList = 2,  // a ClassItem* (the material list)
  kBitmap = 3,        // a GFXBitmap*
  kBitmapArray = 4,   // a GFXBitmapArray*
  kWave = 6,          // the sound driver's wave-data record
};

// Milliseconds an unreferenced entry waits before a purge frees it.
constexpr uint32_t kResourceExpiryMs = 10000;

// How the cache loads and frees the objects of one type. load reads one object from an open
// stream (null when it cannot); destroy frees one. A type without destroy is removed from the
// cache without being freed; one without load cannot be loaded by name. Types 1 and 2 are built
// in (through the class registry); the graphics library installs 3 and 4.
struct ResourceTypeOps {
  void* (*load)(StreamIO& stream) = nullptr;
  void (*destroy)(void* object) = nullptr;
};
void SetResourceTypeOps(ResourceType type, const ResourceTypeOps& ops);

// The cached object of a file name (only the part after the last backslash counts, without
// regard to letter case) with one more reference, loading it on first use; null when it cannot
// be found or loaded, the type has no loader, or the name is cached as another type. A missing
// material list whose name begins "03" is tried once more with its 7th and 8th characters made
// '0', and cached under the name asked for.
void* LoadCachedResource(ResourceType type, const char* name);
// Types 1 and 2 as their ClassItem interface.
ClassItem* LoadCachedClassItem(ResourceType type, const char* name);
// Drops one reference (not below 0); at 0 the entry starts its expiry. A name not cached: nothing.
void ReleaseCachedResource(const char* name);
// The cached object or null; addReference also cancels its expiry and counts one more user.
void* FindCachedResource(const char* name, int32_t addReference);
// Adds an entry with one reference (the sound driver keeps its wave data this way). A name already
// cached keeps its entry and the new object is not taken: false.
bool InsertCachedResource(ResourceType type, const char* name, void* object);
// Drops one reference; when none is left removes the entry and hands its object to the caller,
// who frees it; otherwise null.
void* RemoveCachedResource(const char* name);
// Frees every entry whose expiry has passed; the frame tick calls it once per frame.
void PurgeResourceCache();
// Frees every entry nobody holds (leaving a flight, quitting). An entry still referenced is kept
// (its object stays valid for its users) and expires as usual after its last release.
void FlushResourceCache();

// 0 none, 1 halve both dimensions, 2 halve below 128 pixels wide, else quarter.
void SetTextureReduction(int32_t mode);
int32_t GetTextureReduction();

// What a test or a tool can see of one entry.
struct ResourceCacheEntryInfo {
  void* object = nullptr;
  ResourceType type{};
  int32_t refCount = 0;
  uint32_t expiryTick = 0;
  bool expiring = false;
};
// False when the name is not cached.
bool GetCachedResourceInfo(const char* name, ResourceCacheEntryInfo* info);
// Entries in all four tables.
int32_t CachedResourceCount();

// The millisecond clock the expiry is measured with (platform::TickCount unless replaced).
void SetResourceCacheClock(uint32_t (*clock)());
// Frees everything and restores the built-in types, the clock and reduction mode 0 (tests).
void ResetResourceCacheForTest();
