/*
 * Tests the registry that turns tagged chunks into objects and back. A chunk is a tag, a length
 * and the data, padded to an even size. LoadClassItem finds the tag in the registered tables, lets
 * the class read its own data and leaves the stream behind the chunk; StoreClassItem puts the
 * header and padding around what the class writes. The registry and the current chunk frame are
 * shared state, so the fixture resets the registry around each test, and several tests check that
 * no frame is left open after a load.
 */
#include "services/class_item.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "services/little_endian.h"
#include "services/stream_io.h"

namespace {

constexpr uint32_t kBlobTag = 0x0014001F;  // 20:31, the material's tag
// A tag holds two numbers of 16 bits each: 20:31 above is 0x0014 and 0x001F.
constexpr uint32_t kNodeTag = MakeClassTag(20, 200);
constexpr uint32_t kShortTag = MakeClassTag(20, 201);

// A class whose stored data is its bytes; announceUnknown makes GetStoredSize answer 0.
class Blob : public ClassItem {
 public:
  uint32_t GetClassTag() override { return kBlobTag; }
  int32_t GetStoredSize() override { return announceUnknown ? 0 : static_cast<int32_t>(bytes.size()); }
  int32_t GetMemorySize() override { return sizeof(Blob); }
  // Has to be called during a load: outside one CurrentChunkFrame() is null, and f is used
  // unchecked.
  bool Read(StreamIO& s, void*) override {
    // The whole chunk: what the frame says is left, without the padding byte.
    const ChunkFrame* f = CurrentChunkFrame();
    // end lies behind the padding. For a length of 35, 36 bytes are left at the start, and taking
    // off 1 gives the 35 real ones.
    const int32_t n = f->end - s.GetPosition() - (f->evenLength ? 0 : 1);
    bytes.resize(static_cast<size_t>(n));
    // An empty chunk counts as read without a call on the stream.
    return n == 0 || s.Read(n, bytes.data());
  }
  void Write(StreamIO& s, void*) override { s.Write(static_cast<int32_t>(bytes.size()), bytes.data()); }
  std::vector<uint8_t> bytes;
  bool announceUnknown = false;
};

// Reads only its first 4 bytes, like an older reader of a newer version's chunk.
class Short : public ClassItem {
 public:
  uint32_t GetClassTag() override { return kShortTag; }
  int32_t GetStoredSize() override { return 4; }
  int32_t GetMemorySize() override { return sizeof(Short); }
  bool Read(StreamIO& s, void*) override {
    uint8_t b[4];
    if (!s.Read(4, b)) return false;
    value = LoadLe32(b);
    return true;
  }
  void Write(StreamIO& s, void*) override {
    uint8_t b[4];
    StoreLe32(b, value);
    s.Write(4, b);
  }
  uint32_t value = 0;
};

// A container whose ClassItem interface is its second base, as the shape parts have it:
// int32 count, then count child chunks.
class Renderable {
 public:
  virtual ~Renderable() = default;
  int32_t renderState = 7;
};
class Node : public Renderable, public ClassItem {
 public:
  uint32_t GetClassTag() override { return kNodeTag; }
  int32_t GetStoredSize() override {
    int32_t n = 4;
    // GetChunkSize includes the child's header and padding, as Write stores each child as a full
    // chunk behind the 4-byte count.
    for (auto& c : children) n += c->GetChunkSize();
    return n;
  }
  int32_t GetMemorySize() override { return sizeof(Node); }
  bool Read(StreamIO& s, void* arg) override {
    uint8_t b[4];
    if (!s.Read(4, b)) return false;
    const uint32_t count = LoadLe32(b);
    // A count larger than the data holds ends the loop at the first child that can't be loaded;
    // nothing is reserved for it beforehand.
    for (uint32_t i = 0; i < count; ++i) {
      ClassItem* child = LoadClassItem(s, arg);
      // One child without an object fails the whole node, even if it was merely skipped as
      // unknown. The children read so far go when the node is destroyed.
      if (!child) return false;
      children.emplace_back(child);
    }
    return true;
  }
  void Write(StreamIO& s, void* arg) override {
    uint8_t b[4];
    StoreLe32(b, static_cast<uint32_t>(children.size()));
    s.Write(4, b);
    for (auto& c : children) StoreClassItem(c.get(), s, arg);
  }
  std::vector<std::unique_ptr<ClassItem>> children;
};

// Each entry ties a tag to the function that makes and reads the object, and to the name that Dump
// prints.
const ClassTableEntry kTestClasses[] = {
    {kBlobTag, ReadClassObject<Blob>, "QVMaterial"},
    {kNodeTag, ReadClassObject<Node>, "Node"},
    {kShortTag, ReadClassObject<Short>, "Short"},
};

class ClassItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry outlives a test, so it is emptied first. InitClassRegistry then adds the
    // built-in table ahead of the test's own, and lookups follow that order.
    ResetClassRegistryForTest();
    InitClassRegistry();
    RegisterClassTable(kTestClasses, 3);
  }
  void TearDown() override { ResetClassRegistryForTest(); }

  // Returns exactly the bytes stored, cut off at the stream's position. The buffer is fixed at
  // 4096 bytes, so the test objects have to fit into it.
  static std::vector<uint8_t> Store(ClassItem* item) {
    std::vector<uint8_t> buffer(4096);
    MemRWStream s(static_cast<int32_t>(buffer.size()), buffer.data());
    StoreClassItem(item, s, nullptr);
    EXPECT_EQ(s.GetStatus(), StreamStatus::Ok);
    buffer.resize(static_cast<size_t>(s.GetPosition()));
    return buffer;
  }
  // Builds a chunk by hand, with a length that needn't match the data, so a test can announce more
  // than there is. No padding is added; odd data has to bring its own zero byte.
  static std::vector<uint8_t> Chunk(uint32_t tag, std::vector<uint8_t> data, uint32_t length) {
    std::vector<uint8_t> out;
    AppendLe32(out, tag);
    AppendLe32(out, length);
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }
};

TEST_F(ClassItemTest, AnOddLengthIsPaddedToEvenWithOneZeroByte) {
  Blob blob;
  for (int i = 0; i < 35; ++i) blob.bytes.push_back(static_cast<uint8_t>(0xA0 + i));
  const std::vector<uint8_t> bytes = Store(&blob);
  // 8 bytes of header, 35 of data and 1 of padding. The length field keeps the true 35, which is
  // how a reader knows about the padding.
  ASSERT_EQ(bytes.size(), 44u);
  EXPECT_EQ(LoadLe32(bytes.data()), 0x0014001Fu);
  EXPECT_EQ(LoadLe32(bytes.data() + 4), 35u);
  EXPECT_EQ(0, std::memcmp(bytes.data() + 8, blob.bytes.data(), 35));
  EXPECT_EQ(bytes[43], 0);
  EXPECT_EQ(blob.GetChunkSize(), 44);
}

TEST_F(ClassItemTest, AnUnknownLengthIsPatchedOnASeekableStreamAndNothingIsStoredOnAnyOther) {
  Blob blob;
  blob.bytes = {1, 2, 3};
  blob.announceUnknown = true;
  const std::vector<uint8_t> bytes = Store(&blob);
  // 8 + 3 + 1 bytes. The size was announced as 0, so the length 3 can only be filled in by going
  // back to the header after the data.
  ASSERT_EQ(bytes.size(), 12u);
  EXPECT_EQ(LoadLe32(bytes.data() + 4), 3u);
  EXPECT_EQ(bytes[11], 0);

  BufferWStream cannotSeek;
  StoreClassItem(&blob, cannotSeek, nullptr);
  // Not even a header is written, as its length could never be put right on this stream.
  EXPECT_TRUE(cannotSeek.bytes.empty());
}

TEST_F(ClassItemTest, ObsoleteAndUnknownChunksAreSkippedWhole) {
  struct Case {
    uint32_t tag;
    uint32_t length;
  };
  for (const Case c : {Case{MakeClassTag(20, 5), 5}, Case{MakeClassTag(20, 80), 6}, Case{MakeClassTag(33, 1), 9}}) {
    // (length + 1) & ~1u rounds up to even: 5 becomes 6, 6 stays 6, 9 becomes 10.
    std::vector<uint8_t> file = Chunk(c.tag, std::vector<uint8_t>((c.length + 1) & ~1u, 0xEE), c.length);
    Short next;
    next.value = 0x12345678;
    const std::vector<uint8_t> after = Store(&next);
    file.insert(file.end(), after.begin(), after.end());

    MemRWStream s(static_cast<int32_t>(file.size()), file.data());
    // A skipped chunk gives null just as a failed load does, but the stream stays usable: the
    // Short stored behind it must still load, which shows that the skip ended exactly at the next
    // chunk.
    EXPECT_EQ(LoadClassItem(s, nullptr), nullptr);
    EXPECT_EQ(s.GetPosition(), static_cast<int32_t>(8 + ((c.length + 1) & ~1u))) << std::hex << c.tag;
    std::unique_ptr<ClassItem> item(LoadClassItem(s, nullptr));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(static_cast<Short*>(item.get())->value, 0x12345678u);
  }
}

TEST_F(ClassItemTest, AReaderOfFewerBytesThanStoredHasTheRestSkipped) {
  // Short takes 4 of these 9 bytes. The other 5 and the padding byte are passed over for it, so
  // the second chunk is found at 8 + 10 = 18.
  std::vector<uint8_t> file = Chunk(kShortTag, {9, 0, 0, 0, 1, 2, 3, 4, 5, 0}, 9);
  const std::vector<uint8_t> tail = Chunk(kShortTag, {4, 0, 0, 0}, 4);
  file.insert(file.end(), tail.begin(), tail.end());
  MemRWStream s(static_cast<int32_t>(file.size()), file.data());
  // Declarators are evaluated from left to right, so first gets the first chunk.
  std::unique_ptr<ClassItem> first(LoadClassItem(s, nullptr)), second(LoadClassItem(s, nullptr));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(static_cast<Short*>(first.get())->value, 9u);
  EXPECT_EQ(static_cast<Short*>(second.get())->value, 4u);
  EXPECT_EQ(s.GetPosition(), static_cast<int32_t>(file.size()));
}

TEST_F(ClassItemTest, NestedObjectsRoundTripThroughASecondBase) {
  auto node = std::make_unique<Node>();
  auto inner = std::make_unique<Node>();
  auto blob = std::make_unique<Blob>();
  blob->bytes = {5, 6, 7};
  inner->children.push_back(std::move(blob));
  node->children.push_back(std::move(inner));
  auto s1 = std::make_unique<Short>();
  s1->value = 77;
  node->children.push_back(std::move(s1));
  const std::vector<uint8_t> bytes = Store(node.get());
  // The size is added up without writing: 12 for the blob with its padding, 24 for the inner node,
  // 12 for the short and 12 for the outer header and count, 48 in all.
  EXPECT_EQ(static_cast<int32_t>(bytes.size()), node->GetChunkSize());

  std::vector<uint8_t> copy = bytes;
  MemRWStream s(static_cast<int32_t>(copy.size()), copy.data());
  std::unique_ptr<ClassItem> item(LoadClassItem(s, nullptr));
  ASSERT_NE(item, nullptr);
  // ClassItem isn't the first base of Node, so the cast has to shift the pointer; renderState
  // reading 7 shows that it landed on the object's start.
  Node* back = static_cast<Node*>(item.get());
  EXPECT_EQ(back->renderState, 7);
  ASSERT_EQ(back->children.size(), 2u);
  Node* backInner = static_cast<Node*>(back->children[0].get());
  ASSERT_EQ(backInner->children.size(), 1u);
  EXPECT_EQ(static_cast<Blob*>(backInner->children[0].get())->bytes, (std::vector<uint8_t>{5, 6, 7}));
  EXPECT_EQ(static_cast<Short*>(back->children[1].get())->value, 77u);
  // Each of the nested loads has closed its frame again.
  EXPECT_EQ(CurrentChunkFrame(), nullptr);
}

TEST_F(ClassItemTest, AChildNeverReadsPastItsParent) {
  // A node of one child whose length runs 8 bytes past the node, into a valid chunk after it.
  std::vector<uint8_t> child = Chunk(kShortTag, {1, 0, 0, 0}, 12);
  std::vector<uint8_t> body = {1, 0, 0, 0};
  body.insert(body.end(), child.begin(), child.end());
  // The node's body is 4 + 12 = 16 bytes, so it ends at 24. The child's data starts at 20 and with
  // its length of 12 would end at 32.
  std::vector<uint8_t> file = Chunk(kNodeTag, body, static_cast<uint32_t>(body.size()));
  const std::vector<uint8_t> after = Chunk(kShortTag, {2, 0, 0, 0, 0, 0, 0, 0}, 8);
  file.insert(file.end(), after.begin(), after.end());
  MemRWStream s(static_cast<int32_t>(file.size()), file.data());
  EXPECT_EQ(LoadClassItem(s, nullptr), nullptr);
  // Null alone could mean a skipped chunk; the status marks this one as an error.
  EXPECT_NE(s.GetStatus(), StreamStatus::Ok);
  EXPECT_EQ(CurrentChunkFrame(), nullptr);

  // A field read that would cross the chunk's end is refused too: a node claiming two children
  // with room for one.
  std::vector<uint8_t> body2 = {2, 0, 0, 0};
  const std::vector<uint8_t> one = Chunk(kShortTag, {1, 0, 0, 0}, 4);
  body2.insert(body2.end(), one.begin(), one.end());
  std::vector<uint8_t> file2 = Chunk(kNodeTag, body2, static_cast<uint32_t>(body2.size()));
  // The chunk behind the node looks just like a second child, yet the node must not take it as its
  // own.
  file2.insert(file2.end(), after.begin(), after.end());
  MemRWStream s2(static_cast<int32_t>(file2.size()), file2.data());
  EXPECT_EQ(LoadClassItem(s2, nullptr), nullptr);
  EXPECT_NE(s2.GetStatus(), StreamStatus::Ok);
}

TEST_F(ClassItemTest, ATruncatedChunkGivesNoObject) {
  Short s1;
  s1.value = 3;
  std::vector<uint8_t> bytes = Store(&s1);
  // Cuts the chunk at every length short of the whole: an empty stream, part of the header, part
  // of the data.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    MemRWStream s(static_cast<int32_t>(part.size()), part.data());
    EXPECT_EQ(LoadClassItem(s, nullptr), nullptr) << cut;
  }
  // A length near the top of the range cannot be a position.
  std::vector<uint8_t> huge = Chunk(kShortTag, {1, 0, 0, 0}, 0xFFFFFFF0u);
  MemRWStream s(static_cast<int32_t>(huge.size()), huge.data());
  EXPECT_EQ(LoadClassItem(s, nullptr), nullptr);
}

TEST_F(ClassItemTest, RegistryFindsTheFirstEntryInRegistrationOrder) {
  // These entries are only looked up, not loaded, so they need no read function.
  static const ClassTableEntry shadow[] = {{kShortTag, nullptr, "Shadow"}, {MakeClassTag(20, 300), nullptr, "Late"}};
  // RegisterClassTable returns how many tables there are: the built-in one and the fixture's make
  // 2, so the next gives 3. A table without entries is turned down with 0 and takes no place.
  EXPECT_EQ(RegisterClassTable(shadow, 0), 0);
  EXPECT_EQ(RegisterClassTable(shadow, 2), 3);
  ASSERT_NE(FindClassEntry(kShortTag), nullptr);
  // Both tables hold this tag, and the one registered earlier wins.
  EXPECT_STREQ(FindClassEntry(kShortTag)->name, "Short");
  EXPECT_STREQ(FindClassEntry(MakeClassTag(20, 300))->name, "Late");
  EXPECT_STREQ(FindClassEntry(MakeClassTag(20, 23))->name, "QVObsolete");
  EXPECT_EQ(FindClassEntry(MakeClassTag(20, 24)), nullptr);
  InitClassRegistry();  // a second start-up registers nothing more
  // 4 shows that the second InitClassRegistry added no table; otherwise this would be 5.
  EXPECT_EQ(RegisterClassTable(shadow, 1), 4);
}

TEST_F(ClassItemTest, DumpPrintsTheTagAndTheRegisteredName) {
  Blob mat;
  // 7:9 is in no table, so Dump leaves out the name. The private override is still reached, as the
  // call goes through the base class.
  class Stranger : public Short {
    uint32_t GetClassTag() override { return MakeClassTag(7, 9); }
  } stranger;
  testing::internal::CaptureStdout();
  mat.Dump(2);
  stranger.Dump(0);
  // The argument of Dump is the indent in spaces, 2 for the first line and 0 for the second.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "  Class type: 20:31 \"QVMaterial\"\nClass type: 7:9\n");
}

TEST_F(ClassItemTest, SkipChunkMovesToThePaddedEnd) {
  std::vector<uint8_t> file = Chunk(MakeClassTag(40, 1), {1, 2, 3, 0}, 3);
  // One byte behind the chunk is too little for a header, so the second SkipChunk has to fail.
  file.push_back(0x55);
  MemRWStream s(static_cast<int32_t>(file.size()), file.data());
  EXPECT_EQ(SkipChunk(s), 1);
  EXPECT_EQ(s.GetPosition(), 12);
  EXPECT_EQ(SkipChunk(s), 0);
}

}  // namespace

namespace {

TEST_F(ClassItemTest, NestingBeyondAnyRealObjectIsRefused) {
  // Builds the bytes from the inside out: each round wraps the body so far in a chunk and puts a
  // child count of 1 in front, which makes it the body of a node. The outermost tag and length are
  // added after the loop.
  auto nested = [](int levels) {
    std::vector<uint8_t> body = {7, 0, 0, 0};
    uint32_t tag = kShortTag;
    for (int i = 0; i < levels; ++i) {
      std::vector<uint8_t> chunk;
      AppendLe32(chunk, tag);
      AppendLe32(chunk, static_cast<uint32_t>(body.size()));
      chunk.insert(chunk.end(), body.begin(), body.end());
      body = {1, 0, 0, 0};
      body.insert(body.end(), chunk.begin(), chunk.end());
      tag = kNodeTag;
    }
    std::vector<uint8_t> out;
    AppendLe32(out, tag);
    AppendLe32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  // 20 levels load and 200 don't, so the limit lies in between. Each level is another
  // LoadClassItem inside Node::Read, so a limit on nesting also bounds the use of the stack.
  std::vector<uint8_t> ok = nested(20), deep = nested(200);
  MemRWStream a(static_cast<int32_t>(ok.size()), ok.data());
  std::unique_ptr<ClassItem> item(LoadClassItem(a, nullptr));
  EXPECT_NE(item, nullptr);
  MemRWStream b(static_cast<int32_t>(deep.size()), deep.data());
  EXPECT_EQ(LoadClassItem(b, nullptr), nullptr);
  // Giving up deep inside still has to close the frames of all the outer nodes.
  EXPECT_EQ(CurrentChunkFrame(), nullptr);
}

}  // namespace

namespace {

// The same bytes as a memory stream, but of another class: the registry reads it through its
// calls alone, never in place.
class CalledStream final : public MemRWStream {
 public:
  using MemRWStream::MemRWStream;
};

// A reader of two words that takes them in place when it can, as the shape parts do.
constexpr uint32_t kPairTag = MakeClassTag(20, 202);
class Pair : public ClassItem {
 public:
  uint32_t GetClassTag() override { return kPairTag; }
  int32_t GetStoredSize() override { return 8; }
  int32_t GetMemorySize() override { return sizeof(Pair); }
  bool Read(StreamIO& s, void*) override {
    for (uint32_t& v : values) {
      // Gives a pointer into the stream's own memory and moves past the bytes, or null. In that
      // case the word is read through the stream below, so both ways must end at the same
      // position.
      if (const uint8_t* in = TakeChunkBytes(s, 4)) {
        v = LoadLe32(in);
        continue;
      }
      uint8_t b[4];
      if (!s.Read(4, b)) return false;
      v = LoadLe32(b);
    }
    return true;
  }
  void Write(StreamIO& s, void*) override {
    for (const uint32_t v : values) {
      uint8_t b[4];
      StoreLe32(b, v);
      s.Write(4, b);
    }
  }
  uint32_t values[2] = {};
};

// Reads past its chunk's end, then asks for its next word in place.
constexpr uint32_t kGreedyTag = MakeClassTag(20, 203);
// Kept outside the object, because the failed load leaves no object to ask.
bool g_tookAfterFailure = false;
class Greedy : public Short {
 public:
  uint32_t GetClassTag() override { return kGreedyTag; }
  bool Read(StreamIO& s, void*) override {
    uint8_t b[64];
    // 64 bytes are more than the test's chunk of 16 holds, so this read fails. The request after
    // it must get null, though the memory behind the position is there.
    const bool read = s.Read(sizeof b, b) != 0;
    g_tookAfterFailure = TakeChunkBytes(s, 4) != nullptr;
    return read;
  }
};

// A version word its size leaves out, then one word.
constexpr uint32_t kStampedTag = MakeClassTag(20, 204);
class Stamped : public Short {
 public:
  uint32_t GetClassTag() override { return kStampedTag; }
  bool HasVersionWord() override { return true; }
  bool Read(StreamIO& s, void*) override {
    uint8_t b[8];
    if (!s.Read(8, b)) return false;
    version = LoadLe32(b);
    value = LoadLe32(b + 4);
    return true;
  }
  // Writes 8 bytes although the inherited GetStoredSize answers 4; HasVersionWord accounts for the
  // other 4.
  void Write(StreamIO& s, void*) override {
    uint8_t b[8];
    StoreLe32(b, version);
    StoreLe32(b + 4, value);
    s.Write(8, b);
  }
  uint32_t version = 1;
};

// The true on the last entry matches HasVersionWord in its class. Both describe the same chunk
// layout, so they have to agree.
const ClassTableEntry kMoreClasses[] = {
    {kPairTag, ReadClassObject<Pair>, "Pair"},
    {kGreedyTag, ReadClassObject<Greedy>, "Greedy"},
    {kStampedTag, ReadClassObject<Stamped>, "Stamped", true},
};

struct Outcome {
  bool loaded;
  std::vector<uint8_t> stored;  // what the object stores back
  int32_t position;
  bool fine;  // the stream still Ok
  // Lets two whole lists of outcomes be compared with a single EXPECT_EQ.
  bool operator==(const Outcome&) const = default;
};

// Loads chunk after chunk through a stream of class S and records each result. It works on its own
// copy of the bytes and stops at their end or once the stream is no longer Ok. The limit of four
// rounds ends the loop even if a damaged chunk never moved the position.
template <class S>
std::vector<Outcome> LoadAll(std::vector<uint8_t> bytes) {
  S s(static_cast<int32_t>(bytes.size()), bytes.data());
  std::vector<Outcome> out;
  for (int i = 0; i < 4 && s.GetStatus() == StreamStatus::Ok && s.GetPosition() < static_cast<int32_t>(bytes.size()); ++i) {
    std::unique_ptr<ClassItem> item(LoadClassItem(s, nullptr));
    Outcome o{item != nullptr, {}, s.GetPosition(), s.GetStatus() == StreamStatus::Ok};
    if (item) {
      std::vector<uint8_t> buffer(4096);
      // Storing the object again turns it into bytes, which can be compared without an equality
      // for each class.
      MemRWStream w(static_cast<int32_t>(buffer.size()), buffer.data());
      StoreClassItem(item.get(), w, nullptr);
      buffer.resize(static_cast<size_t>(w.GetPosition()));
      o.stored = buffer;
    }
    out.push_back(o);
  }
  return out;
}

class InPlaceTest : public ClassItemTest {
 protected:
  void SetUp() override {
    // This resets the registry, so the second table has to be added after it.
    ClassItemTest::SetUp();
    RegisterClassTable(kMoreClasses, 3);
  }
};

TEST_F(InPlaceTest, ReadingInPlaceAnswersAsReadingThroughTheStream) {
  // A node holding a pair, a blob of odd length and a node with a versioned word and a short; a
  // pair after it.
  auto node = std::make_unique<Node>();
  auto pair = std::make_unique<Pair>();
  pair->values[0] = 0x01020304;
  pair->values[1] = 0xA0B0C0D0;
  node->children.push_back(std::move(pair));
  auto blob = std::make_unique<Blob>();
  blob->bytes = {9, 8, 7};
  node->children.push_back(std::move(blob));
  auto inner = std::make_unique<Node>();
  auto small = std::make_unique<Short>();
  small->value = 42;
  auto stamped = std::make_unique<Stamped>();
  stamped->value = 0x0BADF00D;
  inner->children.push_back(std::move(stamped));
  inner->children.push_back(std::move(small));
  node->children.push_back(std::move(inner));
  std::vector<uint8_t> file = Store(node.get());
  Pair after;
  after.values[0] = 5;
  const std::vector<uint8_t> tail = Store(&after);
  file.insert(file.end(), tail.begin(), tail.end());

  // Every cut, and every byte turned to 0, 0xFF and one more: lengths past their parents, counts
  // past the end, odd sizes, unknown tags.
  std::vector<std::vector<uint8_t>> variants = {file};
  for (size_t cut = 0; cut < file.size(); ++cut) variants.emplace_back(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
  for (size_t at = 0; at < file.size(); ++at)
    for (const int change : {0, 1, 2}) {
      std::vector<uint8_t> v = file;
      // Adding 1 to 0xFF wraps to 0, so the variant is always a valid byte.
      v[at] = change == 0 ? 0 : (change == 1 ? 0xFF : static_cast<uint8_t>(v[at] + 1));
      variants.push_back(v);
    }
  int loaded = 0;
  for (size_t i = 0; i < variants.size(); ++i) {
    const std::vector<Outcome> inPlace = LoadAll<MemRWStream>(variants[i]), called = LoadAll<CalledStream>(variants[i]);
    // The two ways are compared with each other, not with a fixed result: a damaged file may load
    // or fail, but objects, position and status must then be the same on both.
    EXPECT_EQ(inPlace, called) << "variant " << i;
    EXPECT_EQ(CurrentChunkFrame(), nullptr);
    if (!inPlace.empty() && inPlace[0].loaded) ++loaded;
  }
  // The whole file, its cuts behind the node and harmless changes load.
  EXPECT_GT(loaded, 1);
  // Catches the case that both ways are wrong alike: the undamaged file has to give back the bytes
  // of the node it was made from.
  EXPECT_EQ(LoadAll<MemRWStream>(file)[0].stored, Store(node.get()));
}

TEST_F(InPlaceTest, NothingIsTakenInPlaceAfterAFailedReadOrOutsideAChunk) {
  uint8_t word[4] = {1, 2, 3, 4};
  MemRWStream loose(4, word);
  // Without a current chunk nothing is handed out, although the stream has the 4 bytes, and the
  // position stays at 0.
  EXPECT_EQ(TakeChunkBytes(loose, 4), nullptr);
  EXPECT_EQ(loose.GetPosition(), 0);

  std::vector<uint8_t> file = Chunk(kGreedyTag, std::vector<uint8_t>(16, 0x11), 16);
  file.resize(file.size() + 64, 0x22);  // room in the block beyond the chunk
  // Starts as true, so the check below also fails if Greedy::Read is never reached.
  g_tookAfterFailure = true;
  MemRWStream s(static_cast<int32_t>(file.size()), file.data());
  EXPECT_EQ(LoadClassItem(s, nullptr), nullptr);
  EXPECT_FALSE(g_tookAfterFailure);
  EXPECT_NE(s.GetStatus(), StreamStatus::Ok);
}

// Two body readers that tell which one answered.
BodyRead FirstRecord(const uint8_t*, int32_t, void*, ClassItem** object) {
  *object = nullptr;
  return BodyRead::NoObject;
}
// The two readers are told apart by address and aren't called here. As their results differ, a
// linker that merges identical functions can't give them one address.
BodyRead SecondRecord(const uint8_t*, int32_t, void*, ClassItem** object) {
  *object = nullptr;
  return BodyRead::Made;
}

TEST_F(ClassItemTest, TheRecordReaderOfATagFollowsTheTables) {
  constexpr uint32_t kTag = MakeClassTag(20, 205), kTwin = kTag + 16;  // one slot of the memo
  static const ClassTableEntry first[] = {{kTag, ReadClassObject<Short>, "First", false, FirstRecord},
                                          {kTwin, ReadClassObject<Short>, "Twin", false, SecondRecord}};
  static const ClassTableEntry plain[] = {{kTag, ReadClassObject<Short>, "Plain"}};
  static const ClassTableEntry second[] = {{kTag, ReadClassObject<Short>, "Second", false, SecondRecord}};
  // This null answer must not stick: the same tag is asked again once a table with a reader is
  // there.
  EXPECT_EQ(FindRecordReader(kTag), nullptr);
  RegisterClassTable(first, 2);
  // Asked twice in turn, because in the second round the shared slot holds the other tag's answer
  // and must not be taken for this one's.
  for (int asked = 0; asked < 2; ++asked) {
    EXPECT_EQ(FindRecordReader(kTag), &FirstRecord);
    EXPECT_EQ(FindRecordReader(kTwin), &SecondRecord);
  }
  EXPECT_EQ(FindRecordReader(kNoClassTag), nullptr);
  // A later table's entry for a known tag changes nothing; a fresh registry forgets the reader.
  RegisterClassTable(second, 1);
  EXPECT_EQ(FindRecordReader(kTag), &FirstRecord);
  ResetClassRegistryForTest();
  EXPECT_EQ(FindRecordReader(kTag), nullptr);
  RegisterClassTable(plain, 1);
  EXPECT_EQ(FindRecordReader(kTag), nullptr);
  RegisterClassTable(second, 1);
  // Plain comes first and has no record reader. It still decides for the tag, so the reader in the
  // later table isn't used.
  EXPECT_EQ(FindRecordReader(kTag), nullptr);
  ResetClassRegistryForTest();
  RegisterClassTable(second, 1);
  // The same table as before, now the first with this tag after the reset, so its reader is found.
  EXPECT_EQ(FindRecordReader(kTag), &SecondRecord);
}

}  // namespace
