/*
 * Checks a cache that shares loaded objects by name, counts their references and frees them some
 * time after the last release. The fixture runs each test in a temporary folder with two small
 * test classes registered and a clock that the tests step by hand. Files are written there, loaded
 * through the cache and released; purges and flushes then free what is due. A count of living test
 * objects shows leaks and early frees. The cache, the clock and the registry are global, so the
 * fixture resets the cache and registry around each test.
 */
#include "services/resource_cache.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "services/class_item.h"
#include "services/little_endian.h"
#include "services/resource_locator.h"
#include "services/stream_io.h"
#include "platform/path_resolver.h"
#include "platform/settings.h"
#include "platform/tests/temp_folder.h"

namespace fs = std::filesystem;

namespace {

int g_live = 0;  // objects of the test classes not yet destroyed

// Stands for a shape or a material list: reads its list's two dimensions, skips the rest.
template <uint32_t Tag>
class Counted : public ClassItem {
 public:
  Counted() { ++g_live; }
  ~Counted() override { --g_live; }
  uint32_t GetClassTag() override { return Tag; }
  int32_t GetStoredSize() override { return 8; }
  int32_t GetMemorySize() override { return sizeof(*this); }
  // Returns false when fewer than 8 bytes can be read, leaving both dimensions as they were.
  bool Read(StreamIO& s, void*) override {
    uint8_t b[8];
    if (!s.Read(8, b)) return false;
    perRow = static_cast<int32_t>(LoadLe32(b));
    rows = static_cast<int32_t>(LoadLe32(b + 4));
    return true;
  }
  // Stores the same two little-endian numbers in the order Read expects, perRow first.
  void Write(StreamIO& s, void*) override {
    uint8_t b[8];
    StoreLe32(b, static_cast<uint32_t>(perRow));
    StoreLe32(b + 4, static_cast<uint32_t>(rows));
    s.Write(8, b);
  }
  int32_t perRow = 0, rows = 0;
};
using TestShape = Counted<MakeClassTag(20, 101)>;
using TestList = Counted<MakeClassTag(20, 30)>;

// Ties each class tag to the function that reads its objects; a tag in a file is looked up here to
// decide what to create.
const ClassTableEntry kClasses[] = {
    {MakeClassTag(20, 101), ReadClassObject<TestShape>, "QVShape"},
    {MakeClassTag(20, 30), ReadClassObject<TestList>, "QVMaterialList"},
};

// The time in milliseconds that the cache sees. It moves when a test changes it, so expiry can be
// checked to the millisecond.
uint32_t g_now = 0;
uint32_t SteppedClock() { return g_now; }

class ResourceCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp.path().empty());
    old = fs::current_path();
    // Files are written and looked up by relative names, so the temporary folder has to be the
    // current one.
    fs::current_path(temp.path());
    ResetResourceLocatorForTest();
    platform::Settings::ResetForTest();
    platform::FlushPathCache();
    ResetClassRegistryForTest();
    InitClassRegistry();
    // The 2 is the number of entries in kClasses and must change along with it.
    RegisterClassTable(kClasses, 2);
    ResetResourceCacheForTest();
    SetResourceCacheClock(SteppedClock);
    g_now = 1000;
    // Zeroed after the cache reset, so that objects destroyed by that reset do not count against
    // this test.
    g_live = 0;
  }
  void TearDown() override {
    // Must come before the check: the reset destroys what a test left in the cache, so a count
    // above 0 after it means a leak.
    ResetResourceCacheForTest();
    EXPECT_EQ(g_live, 0);
    ResetClassRegistryForTest();
    // Leaves the temporary folder before temp is destroyed and removes it.
    fs::current_path(old);
    ResetResourceLocatorForTest();
    platform::FlushPathCache();
  }
  static void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // the path cache is flushed. The flush lets lookups see a file that was added after an earlier
    // one.
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    platform::FlushPathCache();
  }
  // A class item in its chunk, written by the class items' own writer.
  static void PutItem(const std::string& name, ClassItem& item) {
    // 64 bytes are more than one of these small items needs; the buffer is then cut at the
    // stream's position so that no unused bytes reach the file.
    std::vector<uint8_t> bytes(64);
    MemRWStream s(64, bytes.data());
    StoreClassItem(&item, s, nullptr);
    bytes.resize(static_cast<size_t>(s.GetPosition()));
    Put(name, bytes);
  }
  // A list of the given width, one row.
  static void PutList(const std::string& name, int32_t perRow) {
    TestList list;
    list.perRow = perRow;
    list.rows = 1;
    PutItem(name, list);
  }
  static void PutShape(const std::string& name) {
    TestShape shape;
    shape.perRow = 3;
    PutItem(name, shape);
  }
  static ResourceCacheEntryInfo Info(const char* name) {
    ResourceCacheEntryInfo info;
    // An uncached name fails the test but does not stop it; the caller then gets a default entry.
    EXPECT_TRUE(GetCachedResourceInfo(name, &info)) << name;
    return info;
  }

  TempFolder temp{"vorel_cache"};
  fs::path old;
};

TEST_F(ResourceCacheTest, ASharedObjectIsFreedTenSecondsAfterItsLastRelease) {
  PutShape("abc.dts");
  void* a = LoadCachedResource(ResourceType::kShape, "ABC.dts");
  ASSERT_NE(a, nullptr);
  // Case and folder part do not count in a name, so all three loads give the same object and each
  // adds a reference.
  EXPECT_EQ(LoadCachedResource(ResourceType::kShape, "abc.DTS"), a);
  EXPECT_EQ(LoadCachedResource(ResourceType::kShape, "data\\shapes\\Abc.dts"), a);
  EXPECT_EQ(Info("abc.dts").refCount, 3);
  for (int i = 0; i < 3; ++i) ReleaseCachedResource("abc.dts");
  EXPECT_TRUE(Info("abc.dts").expiring);

  // The release at 1000 sets the expiry to 11000. The object is kept at 10999 and at 11000, and
  // freed at 11001.
  g_now += 9999;
  PurgeResourceCache();
  EXPECT_EQ(FindCachedResource("abc.dts", 0), a);
  g_now += 1;
  PurgeResourceCache();  // 10,000 ms: due, not yet past
  EXPECT_EQ(FindCachedResource("abc.dts", 0), a);
  g_now += 1;
  PurgeResourceCache();
  EXPECT_EQ(FindCachedResource("abc.dts", 0), nullptr);
  EXPECT_EQ(g_live, 0);
}

TEST_F(ResourceCacheTest, ExpiryHoldsAcrossTheClockWrap) {
  PutShape("abc.dts");
  // Adding 10,000 to each start passes the 32-bit limit: the expiry ticks are 4999, 0 and 9999.
  // The middle one shows that tick 0 is an ordinary expiry time.
  for (uint32_t start : {0xFFFFFFFFu - 5000, 0xFFFFFFFFu - 9999, 0xFFFFFFFFu}) {
    g_now = start;
    void* a = LoadCachedResource(ResourceType::kShape, "abc.dts");
    ASSERT_NE(a, nullptr);
    ReleaseCachedResource("abc.dts");
    g_now = start + 1;
    PurgeResourceCache();  // an unsigned comparison would free it here
    g_now = start + 9999;
    PurgeResourceCache();
    EXPECT_EQ(FindCachedResource("abc.dts", 0), a) << start;
    g_now = start + 10001;
    PurgeResourceCache();
    EXPECT_EQ(FindCachedResource("abc.dts", 0), nullptr) << start;
  }
}

TEST_F(ResourceCacheTest, TakingAnExpiringObjectAgainCancelsItsExpiry) {
  PutShape("abc.dts");
  void* a = LoadCachedResource(ResourceType::kShape, "abc.dts");
  ReleaseCachedResource("abc.dts");
  g_now += 5000;
  ReleaseCachedResource("abc.dts");  // at 0 already: the expiry starts again
  EXPECT_EQ(Info("abc.dts").expiryTick, g_now + 10000);
  EXPECT_EQ(Info("abc.dts").refCount, 0);
  // Loading takes the count from 0 back to 1 and clears the expiry, so the purge 20 seconds later
  // leaves the object alone.
  EXPECT_EQ(LoadCachedResource(ResourceType::kShape, "abc.dts"), a);
  EXPECT_FALSE(Info("abc.dts").expiring);
  g_now += 20000;
  PurgeResourceCache();
  // The second argument is added to the reference count: 1 plus 1 gives the 2 checked next. With 0
  // a lookup takes no reference.
  EXPECT_EQ(FindCachedResource("abc.dts", 1), a);
  EXPECT_EQ(Info("abc.dts").refCount, 2);
}

TEST_F(ResourceCacheTest, NamesAreWholeAndTheExtensionChoosesTheTable) {
  PutShape("longshapename_a1.dts");
  PutShape("longshapename_a2.dts");
  void* a1 = LoadCachedResource(ResourceType::kShape, "longshapename_a1.dts");
  void* a2 = LoadCachedResource(ResourceType::kShape, "LONGSHAPENAME_A2.DTS");
  ASSERT_NE(a1, nullptr);
  ASSERT_NE(a2, nullptr);
  EXPECT_NE(a1, a2);  // the first 15 characters agree
  EXPECT_EQ(CachedResourceCount(), 2);

  // Inserted names of every table are found again in any order.
  const char* names[] = {"zz.wav", "b.wav", "x", "m.pba", "a.dml", "q.bmp", "c.wav", "a.wavx"};
  int32_t values[8];
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(InsertCachedResource(ResourceType::kWave, names[i], &values[i]));
  // Refused as a duplicate of "b.wav", since names are compared without case.
  EXPECT_FALSE(InsertCachedResource(ResourceType::kWave, "B.WAV", &values[0]));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(FindCachedResource(names[i], 0), &values[i]) << names[i];
  for (int i = 0; i < 8; ++i) EXPECT_EQ(RemoveCachedResource(names[i]), &values[i]);
  // Matches just the tail of a cached name, so nothing may be released.
  ReleaseCachedResource("a1.dts");
  EXPECT_EQ(RemoveCachedResource("nothing.dts"), nullptr);
  EXPECT_EQ(CachedResourceCount(), 2);
}

// Many names put in and taken out in turn: the index grows and closes its gaps, and every name
// still cached is found under any case while every removed one is gone.
TEST_F(ResourceCacheTest, ManyNamesComeAndGoThroughOneIndex) {
  constexpr int kNames = 600;
  static int32_t objects[kNames];
  auto name = [](int i, bool upper) {
    // 7919 shares no factor with 10000, so the 600 numbers all differ, and they come in scattered
    // order. The three extensions take turns.
    std::string n = "data\\Obj" + std::to_string(i * 7919 % 10000) + (i % 3 == 0 ? ".DTS" : i % 3 == 1 ? ".wav" : ".bmp");
    if (upper)
      for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return n;
  };
  for (int i = 0; i < kNames; ++i) ASSERT_TRUE(InsertCachedResource(ResourceType::kWave, name(i, false).c_str(), &objects[i]));
  // Takes out every other name, asking in upper case for names that were inserted in mixed case.
  for (int i = 0; i < kNames; i += 2) EXPECT_EQ(RemoveCachedResource(name(i, true).c_str()), &objects[i]);
  EXPECT_EQ(CachedResourceCount(), kNames / 2);
  for (int i = 0; i < kNames; ++i) {
    // The names with i % 4 == 1 are asked for in upper case; they are odd, so they are among those
    // still cached.
    EXPECT_EQ(FindCachedResource(name(i, i % 4 == 1).c_str(), 0), i % 2 ? &objects[i] : nullptr) << name(i, false);
    // A name beside a stored one (one digit more) is not it.
    EXPECT_EQ(FindCachedResource((name(i, false) + "x").c_str(), 0), nullptr);
  }
  for (int i = 0; i < kNames; i += 2) EXPECT_TRUE(InsertCachedResource(ResourceType::kWave, name(i, true).c_str(), &objects[i]));
  for (int i = 0; i < kNames; ++i) EXPECT_EQ(FindCachedResource(name(i, false).c_str(), 0), &objects[i]);
  EXPECT_EQ(CachedResourceCount(), kNames);
}

// A flush frees shapes first, then material lists, sounds and the rest, each from its last name
// (without case) to its first; an object freed may release another cached one meanwhile.
TEST_F(ResourceCacheTest, AFlushFreesTableByTableFromTheLastName) {
  // Static, because the free function below is a lambda without captures, as a plain function
  // pointer requires, and can reach static variables without one.
  static std::vector<std::string> freed;
  static const char* const kNames[] = {"b.bmp", "Z.dts", "a.wav", "m.dml", "A.dts", "c.wav", "y.bmp", "held.pba"};
  freed.clear();
  // Each cached object is the address of an entry in kNames, so the free function can read back
  // the name and note the order. It also releases "held.pba" in the middle of the flush.
  SetResourceTypeOps(ResourceType::kBitmap, {nullptr, [](void* p) {
                                              freed.push_back(*static_cast<const char* const*>(p));
                                              ReleaseCachedResource("held.pba");
                                            }});
  // The loop variable must be a reference: the address stored has to be that of the array entry,
  // which outlives the loop.
  for (const char* const& n : kNames) ASSERT_TRUE(InsertCachedResource(ResourceType::kBitmap, n, const_cast<const char**>(&n)));
  for (const char* n : kNames)
    if (std::string(n) != "held.pba") ReleaseCachedResource(n);
  FlushResourceCache();
  // Within a table the order runs backwards without regard to case, so "Z.dts" comes before
  // "A.dts".
  EXPECT_EQ(freed, (std::vector<std::string>{"Z.dts", "A.dts", "m.dml", "c.wav", "a.wav", "y.bmp", "b.bmp"}));
  EXPECT_EQ(CachedResourceCount(), 1);
  EXPECT_TRUE(Info("held.pba").expiring);  // released by the objects freed, not freed with them
  // The expiry was set during the flush at 1000, giving 11000; 11001 is the first tick past it.
  g_now += 10001;
  PurgeResourceCache();
  EXPECT_EQ(freed.back(), "held.pba");
  EXPECT_EQ(CachedResourceCount(), 0);
}

TEST_F(ResourceCacheTest, RemoveHandsTheObjectBackOnlyWithItsLastReference) {
  int32_t wave = 0;
  ASSERT_TRUE(InsertCachedResource(ResourceType::kWave, "sounds\\gun.wav", &wave));
  // Takes a second reference, so the first Remove gives one back and returns null, and the second
  // returns the object itself.
  EXPECT_EQ(FindCachedResource("gun.wav", 1), &wave);
  EXPECT_EQ(RemoveCachedResource("gun.wav"), nullptr);
  EXPECT_EQ(Info("gun.wav").refCount, 1);
  // From here the object is the caller's and the cache will not free it.
  EXPECT_EQ(RemoveCachedResource("GUN.WAV"), &wave);
  EXPECT_FALSE(GetCachedResourceInfo("gun.wav", nullptr));
}

TEST_F(ResourceCacheTest, AMissingPaintSchemeListFallsBackToItsFirst) {
  PutList("03abcd00.dml", 4);
  // No such file exists; the last two digits are replaced by 00 and "03abcd00.dml" is loaded. The
  // entry keeps the name asked for.
  ClassItem* list = LoadCachedClassItem(ResourceType::kMaterialList, "03abcd12.dml");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(static_cast<TestList*>(list)->perRow, 4);
  EXPECT_TRUE(GetCachedResourceInfo("03abcd12.dml", nullptr));
  ReleaseCachedResource("03abcd12.dml");
  EXPECT_TRUE(Info("03abcd12.dml").expiring);

  // The fallback is for material lists named "03..." only.
  EXPECT_EQ(LoadCachedResource(ResourceType::kMaterialList, "04abcd12.dml"), nullptr);
  EXPECT_EQ(LoadCachedResource(ResourceType::kMaterialList, "03ab.dml"), nullptr);
  // With this file present, a fallback for shapes would succeed, so the null result shows that the
  // resource type matters.
  PutShape("03abcd00.dts");
  EXPECT_EQ(LoadCachedResource(ResourceType::kShape, "03abcd12.dts"), nullptr);
}

TEST_F(ResourceCacheTest, AnAircraftFallsBackToItsFirstPaintScheme) {
  // An aircraft's lists as the data set names them: "03", its type, "90", the scheme.
  fs::create_directories(temp.path() / "data");
  const std::string first = "03019000.dml", second = "03019001.dml", missing = "03019007.dml";
  // Written into the data folder but asked for by bare name below, which the resource lookup finds
  // there.
  PutList("data/" + first, 5);
  PutList("data/" + second, 5);
  ClassItem* a = LoadCachedClassItem(ResourceType::kMaterialList, second.c_str());
  ClassItem* b = LoadCachedClassItem(ResourceType::kMaterialList, missing.c_str());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The two lists hold equal contents but are separate objects, each under its own name.
  EXPECT_NE(a, b);
  EXPECT_EQ(static_cast<TestList*>(b)->perRow, 5);
  EXPECT_EQ(static_cast<TestList*>(b)->rows, 1);
  EXPECT_FALSE(GetCachedResourceInfo(first.c_str(), nullptr));  // cached under the name asked for
}

TEST_F(ResourceCacheTest, WhatCannotBeLoadedLeavesTheCacheUnchanged) {
  PutList("list.dml", 2);
  PutShape("shape.dts");
  // Starts with the class numbers 101 and 20 of the test shape, then gives 40 where just two more
  // bytes follow.
  Put("broken.dts", {0x65, 0, 0x14, 0, 40, 0, 0, 0, 1, 2});
  EXPECT_EQ(LoadCachedResource(ResourceType::kShape, "missing.dts"), nullptr);
  EXPECT_EQ(LoadCachedResource(ResourceType::kShape, "broken.dts"), nullptr);
  // A file of another class is not handed out as the type asked for.
  EXPECT_EQ(LoadCachedResource(ResourceType::kShape, "list.dml"), nullptr);
  EXPECT_EQ(LoadCachedResource(ResourceType::kMaterialList, "shape.dts"), nullptr);
  EXPECT_EQ(LoadCachedResource(ResourceType::kBitmap, "shape.dts"), nullptr);  // no bitmap loader installed
  EXPECT_EQ(LoadCachedResource(ResourceType::kShape, ""), nullptr);
  EXPECT_EQ(CachedResourceCount(), 0);
  // An object that was read but turned out to be of another class must also have been destroyed by
  // now.
  EXPECT_EQ(g_live, 0);
}

TEST_F(ResourceCacheTest, AFlushFreesWhatNobodyHoldsAndKeepsTheRest) {
  PutShape("held.dts");
  PutShape("idle.dts");
  PutList("list.dml", 1);
  void* held = LoadCachedResource(ResourceType::kShape, "held.dts");
  LoadCachedResource(ResourceType::kShape, "idle.dts");
  LoadCachedResource(ResourceType::kMaterialList, "list.dml");
  ReleaseCachedResource("idle.dts");
  ReleaseCachedResource("list.dml");
  ASSERT_EQ(g_live, 3);
  FlushResourceCache();
  EXPECT_EQ(g_live, 1);
  EXPECT_EQ(CachedResourceCount(), 1);
  // 3 is the perRow that PutShape writes.
  EXPECT_EQ(static_cast<TestShape*>(static_cast<ClassItem*>(held))->perRow, 3);  // still valid
  ReleaseCachedResource("held.dts");
  g_now += 10001;
  PurgeResourceCache();
  EXPECT_EQ(g_live, 0);
}

}  // namespace
