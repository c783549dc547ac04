/*
 * Packs material descriptions into the bytes of one list chunk with a nested chunk per material.
 * BuildMaterialList asks the list for its size, allocates that much, and lets StoreClassItem call
 * the Write methods, the list storing its children in the same way. The sizes that GetStoredSize
 * reports must match what Write puts out, so the two change together.
 */
#include "datakit/material_list_writer.h"

#include "services/class_item.h"
#include "services/little_endian.h"
#include "services/stream_io.h"

namespace datakit {
namespace {

void PutLe32(StreamIO& s, uint32_t v) {
  uint8_t b[4];
  StoreLe32(b, v);
  s.Write(4, b);
}

class MaterialChunk : public ClassItem {
 public:
  explicit MaterialChunk(const MaterialSource& m) : m_(m) {}
  uint32_t GetClassTag() override { return MakeClassTag(kShapeLibrary, 31); }
  // Eight 32-bit words, then the name with its end zero: "a.bmp" gives 32 + 6 = 38.
  int32_t GetStoredSize() override {
    return 32 + (m_.textureName.empty() ? 0 : static_cast<int32_t>(m_.textureName.size()) + 1);
  }
  int32_t GetMemorySize() override { return sizeof(*this); }
  bool Read(StreamIO&, void*) override { return false; }
  void Write(StreamIO& s, void*) override {
    PutLe32(s, static_cast<uint32_t>(m_.type));
    PutLe32(s, 0);  // reserved
    PutLe32(s, static_cast<uint32_t>(m_.shading));
    PutLe32(s, 0);  // reserved
    PutLe32(s, static_cast<uint32_t>(m_.colorIndex));
    // Red sits in the lowest byte, so the file holds R, G, B, 0 in that order.
    PutLe32(s, static_cast<uint32_t>(m_.rgb[0] | m_.rgb[1] << 8 | m_.rgb[2] << 16));
    PutLe32(s, m_.flags);
    // No name is stored as length 0 with nothing after it, not as a lone end zero.
    if (m_.textureName.empty()) {
      PutLe32(s, 0);
      return;
    }
    PutLe32(s, static_cast<uint32_t>(m_.textureName.size() + 1));
    s.Write(static_cast<int32_t>(m_.textureName.size() + 1), m_.textureName.c_str());
  }

 private:
  // A reference, so the source material must outlive the chunk.
  const MaterialSource& m_;
};

class MaterialListChunk : public ClassItem {
 public:
  MaterialListChunk(int32_t perRow, int32_t rows, const std::vector<MaterialSource>& materials)
      : perRow_(perRow), rows_(rows) {
    for (const MaterialSource& m : materials) chunks_.emplace_back(m);
  }
  uint32_t GetClassTag() override { return MakeClassTag(kShapeLibrary, 30); }
  int32_t GetStoredSize() override {
    // Two counts of 4 bytes each, followed by the children at their full chunk size.
    int32_t n = 8;
    for (MaterialChunk& c : chunks_) n += c.GetChunkSize();
    return n;
  }
  int32_t GetMemorySize() override { return sizeof(*this); }
  bool Read(StreamIO&, void*) override { return false; }
  void Write(StreamIO& s, void* arg) override {
    PutLe32(s, static_cast<uint32_t>(perRow_));
    PutLe32(s, static_cast<uint32_t>(rows_));
    for (MaterialChunk& c : chunks_) StoreClassItem(&c, s, arg);
  }

 private:
  int32_t perRow_, rows_;
  std::vector<MaterialChunk> chunks_;
};

}  // namespace

std::vector<uint8_t> BuildMaterialList(int32_t perRow, int32_t rows, const std::vector<MaterialSource>& materials) {
  MaterialListChunk list(perRow, rows, materials);
  std::vector<uint8_t> bytes(static_cast<size_t>(list.GetChunkSize()));
  MemRWStream s(static_cast<int32_t>(bytes.size()), bytes.data());
  StoreClassItem(&list, s, nullptr);
  // Trims the buffer to what was written. It must not be resized earlier, as the stream writes
  // straight into its memory.
  bytes.resize(static_cast<size_t>(s.GetPosition()));
  return bytes;
}

}  // namespace datakit
