// The record every stored part begins with, and its decoding from bytes in memory: here, so the
// readers of the small part classes have it inline (parsing a shape is mostly parts).
#pragma once
#include <bit>
#include <cstdint>

#include "services/little_endian.h"
#include "render3d/shapes/part.h"

// The base's stored fields as 32-bit words: the radius and the centre are float32 from version
// 1 on and int32 in version 0.
struct PartRecord {
  int32_t transform = -1;
  int32_t id = 0;
  uint32_t radius = 0;
  // Three fields rather than an array: the decoding then keeps them all in registers.
  uint32_t centreX = 0, centreY = 0, centreZ = 0;
};

// Inline wherever it is used: the whole record is a few loads.
template <class Io>
[[gnu::always_inline]] inline void Layout(Io& io, PartRecord& r) {
  io.Field(r.transform);
  io.Field(r.id);
  io.Field(r.radius);
  io.Field(r.centreX);
  io.Field(r.centreY);
  io.Field(r.centreZ);
}

constexpr int32_t kPartRecordBytes = 24;

// Reads the words of a record whose bytes are all there (read whole just before), so a field
// needs no bounds check.
class WholePartRecordReader {
 public:
  explicit WholePartRecordReader(const uint8_t* bytes) : p_(bytes) {}
  void Field(int32_t& v) {
    v = LoadLeI32(p_);
    p_ += 4;
  }
  void Field(uint32_t& v) {
    v = LoadLe32(p_);
    p_ += 4;
  }

 private:
  const uint8_t* p_;
};

// The base's fields from its record's bytes, read whole just before; false for a part transform
// the level cache cannot hold (it holds the shape's frame and 50 transforms).
[[gnu::always_inline]] inline bool DecodePartRecord(const uint8_t* bytes, QVPartBase& p, void* argument) {
  PartRecord r;
  WholePartRecordReader in(bytes);
  Layout(in, r);
  if (r.transform < -1 || r.transform >= kPartTransformLevels - 1) return false;
  p.fTransform = r.transform;
  p.fIDnumber = r.id;
  // One test of the version for all four numbers.
  if (ShapeVersionOf(argument) != 0) {
    p.fRadius = std::bit_cast<float>(r.radius);
    p.fCenter = {std::bit_cast<float>(r.centreX), std::bit_cast<float>(r.centreY), std::bit_cast<float>(r.centreZ)};
  } else {
    p.fRadius = static_cast<float>(static_cast<int32_t>(r.radius));
    p.fCenter = {static_cast<float>(static_cast<int32_t>(r.centreX)), static_cast<float>(static_cast<int32_t>(r.centreY)),
                 static_cast<float>(static_cast<int32_t>(r.centreZ))};
  }
  return true;
}

// QVPartBase::ReadBody, inline.
[[gnu::always_inline]] inline BodyRead ReadPartRecordBody(const uint8_t* body, int32_t size, void* argument, QVPartBase& part) {
  if (size < kPartRecordBytes) return BodyRead::Short;
  return DecodePartRecord(body, part, argument) ? BodyRead::Made : BodyRead::NoObject;
}
