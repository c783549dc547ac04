// Persistent-object chunks from arbitrary bytes: nested containers, leaves, obsolete and unknown
// classes. A loaded object must store back to exactly its announced chunk size.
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

const ClassTableEntry kClasses[] = {
    {MakeClassTag(20, 200), ReadClassObject<Node>, "Node"},
    {MakeClassTag(20, 201), ReadClassObject<Leaf>, "Leaf"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    InitClassRegistry();
    RegisterClassTable(kClasses, 2);
    return true;
  }();
  (void)registered;
  if (size > (1u << 16)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  MemRWStream m(static_cast<int32_t>(bytes.size()), bytes.data());
  for (int i = 0; i < 64 && m.GetStatus() == StreamStatus::Ok && m.GetPosition() < static_cast<int32_t>(size); ++i) {
    std::unique_ptr<ClassItem> item(LoadClassItem(m, nullptr));
    if (CurrentChunkFrame() != nullptr) __builtin_trap();
    if (!item) continue;
    std::vector<uint8_t> out(static_cast<size_t>(item->GetChunkSize()));
    MemRWStream w(static_cast<int32_t>(out.size()), out.data());
    StoreClassItem(item.get(), w, nullptr);
    if (w.GetStatus() != StreamStatus::Ok || w.GetPosition() != static_cast<int32_t>(out.size())) __builtin_trap();
  }
  return 0;
}
