// Persistent-object chunks from arbitrary bytes: nested containers, leaves, obsolete and unknown
// classes. A loaded object must store back to exactly its announced chunk size, and bytes in
// memory must load as they do through any other stream.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "services/class_item.h"
#include "services/little_endian.h"
#include "services/stream_io.h"

namespace {

// 20:200: uint32 count, then count child chunks.
class Node : public ClassItem {
 public:
  uint32_t GetClassTag() override { return MakeClassTag(20, 200); }
  int32_t GetStoredSize() override {
    int32_t n = 4;
    for (auto& c : children) n += c->GetChunkSize();
    return n;
  }
  int32_t GetMemorySize() override { return sizeof(*this); }
  bool Read(StreamIO& s, void* arg) override {
    uint8_t b[4];
    if (!s.Read(4, b)) return false;
    const uint32_t count = LoadLe32(b);
    for (uint32_t i = 0; i < count; ++i) {
      ClassItem* child = LoadClassItem(s, arg);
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

// 20:201: uint16 length, then that many bytes.
class Leaf : public ClassItem {
 public:
  uint32_t GetClassTag() override { return MakeClassTag(20, 201); }
  int32_t GetStoredSize() override { return 2 + static_cast<int32_t>(bytes.size()); }
  int32_t GetMemorySize() override { return sizeof(*this); }
  bool Read(StreamIO& s, void*) override {
    uint8_t b[2];
    if (!s.Read(2, b)) return false;
    bytes.resize(LoadLe16(b));
    return bytes.empty() || s.Read(static_cast<int32_t>(bytes.size()), bytes.data());
  }
  void Write(StreamIO& s, void*) override {
    const uint8_t b[2] = {static_cast<uint8_t>(bytes.size()), static_cast<uint8_t>(bytes.size() >> 8)};
    s.Write(2, b);
    s.Write(static_cast<int32_t>(bytes.size()), bytes.data());
  }
  std::vector<uint8_t> bytes;
};

// 20:202: a version word its size leaves out, then one or more uint32 words to the chunk's end,
// each taken in place when it can be.
class Words : public ClassItem {
 public:
  uint32_t GetClassTag() override { return MakeClassTag(20, 202); }
  int32_t GetStoredSize() override { return 4 * static_cast<int32_t>(words.size()); }
  bool HasVersionWord() override { return true; }
  int32_t GetMemorySize() override { return sizeof(*this); }
  bool Read(StreamIO& s, void*) override {
    const ChunkFrame* f = CurrentChunkFrame();
    for (int i = 0; f && f->end - s.GetPosition() >= 4; ++i) {
      uint32_t v;
      if (const uint8_t* in = TakeChunkBytes(s, 4)) {
        v = LoadLe32(in);
      } else {
        uint8_t b[4];
        if (!s.Read(4, b)) return false;
        v = LoadLe32(b);
      }
      if (i == 0)
        version = v;
      else
        words.push_back(v);
    }
    // A stored size of 0 would mean one not known: without words there is no object.
    return !words.empty();
  }
  void Write(StreamIO& s, void*) override {
    uint8_t b[4];
    StoreLe32(b, version);
    s.Write(4, b);
    for (const uint32_t v : words) {
      StoreLe32(b, v);
      s.Write(4, b);
    }
  }
  uint32_t version = 0;
  std::vector<uint32_t> words;
};

const ClassTableEntry kClasses[] = {
    {MakeClassTag(20, 200), ReadClassObject<Node>, "Node"},
    {MakeClassTag(20, 201), ReadClassObject<Leaf>, "Leaf"},
    {MakeClassTag(20, 202), ReadClassObject<Words>, "Words", true},
};

// The bytes as a memory stream of another class: read through its calls, never in place.
class CalledStream final : public MemRWStream {
 public:
  using MemRWStream::MemRWStream;
};

struct Outcome {
  bool loaded = false;
  std::vector<uint8_t> stored;
  int32_t position = 0;
  bool fine = false;
  bool operator==(const Outcome&) const = default;
};

// Loads up to 64 objects one after another; every one must store back to exactly its announced
// chunk size.
template <class S>
std::vector<Outcome> LoadAll(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  S m(static_cast<int32_t>(bytes.size()), bytes.data());
  std::vector<Outcome> out;
  for (int i = 0; i < 64 && m.GetStatus() == StreamStatus::Ok && m.GetPosition() < static_cast<int32_t>(size); ++i) {
    std::unique_ptr<ClassItem> item(LoadClassItem(m, nullptr));
    if (CurrentChunkFrame() != nullptr) __builtin_trap();
    Outcome o;
    o.loaded = item != nullptr;
    o.position = m.GetPosition();
    o.fine = m.GetStatus() == StreamStatus::Ok;
    if (item) {
      o.stored.resize(static_cast<size_t>(item->GetChunkSize()));
      MemRWStream w(static_cast<int32_t>(o.stored.size()), o.stored.data());
      StoreClassItem(item.get(), w, nullptr);
      if (w.GetStatus() != StreamStatus::Ok || w.GetPosition() != static_cast<int32_t>(o.stored.size())) __builtin_trap();
    }
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    InitClassRegistry();
    RegisterClassTable(kClasses, 3);
    return true;
  }();
  (void)registered;
  if (size > (1u << 16)) return 0;
  // Read in place or through the stream's calls, the same bytes give the same objects.
  if (LoadAll<MemRWStream>(data, size) != LoadAll<CalledStream>(data, size)) __builtin_trap();
  return 0;
}
