// Sprite animation files, described once for the reader and the writer: an "ANM:" chunk (a data
// block of frame records, points and drawing commands, sized in 16 bits) and a "TAG:" chunk naming
// the bitmaps. Readers find each chunk by its tag anywhere in the file.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "services/record_layout.h"

namespace anim {

constexpr uint16_t kMaxVersion = 1004;
constexpr uint16_t kExtendedFrom = 1002;  // versions that carry the reserved words
constexpr int64_t kMaxBlockBytes = 65536;
constexpr size_t kMaxNameLength = 12;

struct Record {
  int16_t x = 0, y = 0;
  uint16_t value3 = 0, value4 = 0;
  uint16_t firstCommand = 0;  // word index into the command list
};

struct Point {
  uint16_t a = 0, b = 0;
};

template <class Io>
void Layout(Io& io, Point& p) {
  io.Field(p.a, "point");
  io.Field(p.b, "point");
}

// What follows the "ANM:" tag.
struct Block {
  uint32_t chunkValue = 0;
  uint16_t version = 1001;
  uint16_t indexCount = 0, recordCount = 0, pointCount = 0, commandBytes = 0;
  uint16_t value1 = 0, value2 = 0;
  std::vector<uint16_t> frameIndex;
  std::vector<Record> records;
  std::vector<Point> points;
  std::vector<uint16_t> commands;
};

// The bound on the block: its fields, the tables and the command list, counted as the largest
// version stores them.
inline int64_t BlockBytes(const Block& b) {
  return 28 + 2 * int64_t{b.indexCount} + 12 * int64_t{b.recordCount} + 4 * int64_t{b.pointCount} + b.commandBytes;
}

template <class Io>
void Layout(Io& io, Block& b) {
  io.Field(b.chunkValue, "chunk value");
  char marker[2] = {'T', 'B'};
  io.Bytes(marker, 2, "marker");
  io.Check(marker[0] == 'T' && marker[1] == 'B', "marker", "is not \"TB\"");
  io.Field(b.version, "version");
  io.Check(b.version <= kMaxVersion, "version", "is newer than 1004");
  Count(io, b.indexCount, b.frameIndex.size(), 0xFFFF, "frame index count");
  Count(io, b.recordCount, b.records.size(), 0xFFFF, "frame record count");
  Count(io, b.pointCount, b.points.size(), 0xFFFF, "point count");
  if constexpr (!Io::kReading) b.commandBytes = static_cast<uint16_t>(2 * b.commands.size());
  if constexpr (!Io::kReading) io.Limit(2 * b.commands.size(), 0xFFFE, "command bytes");
  io.Field(b.commandBytes, "command bytes");
  io.Check(BlockBytes(b) < kMaxBlockBytes, "data block", "is 64 KiB or more");
  io.Check(b.commandBytes % 2 == 0, "command bytes", "is odd");
  io.Field(b.value1, "value 1");
  io.Field(b.value2, "value 2");
  const bool extended = b.version >= kExtendedFrom;
  if (extended) io.Zeros(6, "reserved");
  Elements(io, b.frameIndex, b.indexCount, "frame index");
  if constexpr (Io::kReading) {
    if (io.ok() && b.recordCount > io.remaining() / 10) io.Refuse("frame records", "run past the end");
    if (io.ok()) b.records.resize(b.recordCount);
  }
  for (Record& r : b.records) {
    io.Field(r.x, "frame x");
    io.Field(r.y, "frame y");
    io.Field(r.value3, "frame value 3");
    io.Field(r.value4, "frame value 4");
    io.Field(r.firstCommand, "first command");
    if (extended) io.Zeros(2, "reserved");
  }
  Elements(io, b.points, b.pointCount, "points");
  Elements(io, b.commands, b.commandBytes / 2u, "commands");
}

struct Tag {
  uint16_t id = 0;
  std::string name;  // a bitmap file beside the animation
};

// What follows the "TAG:" tag.
struct Tags {
  uint32_t chunkValue = 0;
  uint16_t count = 0;
  std::vector<Tag> tags;
};

template <class Io>
void Layout(Io& io, Tags& t) {
  io.Field(t.chunkValue, "chunk value");
  Count(io, t.count, t.tags.size(), 0xFFFF, "bitmap count");
  if constexpr (Io::kReading) {
    if (io.ok() && t.count > io.remaining() / 3) io.Refuse("bitmap names", "run past the end");
    if (io.ok()) t.tags.resize(t.count);
  }
  for (Tag& tag : t.tags) {
    io.Field(tag.id, "bitmap id");
    io.CString(tag.name, kMaxNameLength + 1, "bitmap name");
  }
}

// ---- Content, for the writer ----
struct Command {
  uint16_t code = 2;
  std::vector<uint16_t> operands;  // the command's words after its code
  // A draw command: bitmap id, a word, x and y offsets, a word.
  static Command Draw(uint16_t bitmapId, int16_t x, int16_t y);
};

struct Frame {
  int16_t x = 0, y = 0;
  uint16_t value3 = 0, value4 = 0;
  std::vector<Command> commands;  // the end mark is added
};

struct File {
  uint16_t version = 1001;
  std::vector<uint16_t> frameIndex;  // empty: frame n is record n
  std::vector<Frame> frames;
  std::vector<std::pair<uint16_t, uint16_t>> points;
  uint16_t value1 = 0, value2 = 0;
  std::vector<std::pair<uint16_t, std::string>> bitmaps;  // id and file name
  std::vector<uint8_t> leadIn;  // bytes before the "ANM:" chunk
};

// The file's bytes; false, with the reason naming the field, when the content does not fit.
bool Encode(const File& file, std::vector<uint8_t>* out, std::string* error);

}  // namespace anim
