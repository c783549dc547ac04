/*
 * Turns a File into bytes. The frames' commands are flattened into one word list, which goes with
 * the other tables into the ANM: chunk, and the bitmap names follow in the TAG: chunk. The output
 * is replaced only after both chunks succeed.
 */
#include "gfx/animation_file.h"

namespace anim {

Command Command::Draw(uint16_t bitmapId, int16_t x, int16_t y) {
  // The casts keep the bits of negative offsets: -1 is stored as 0xFFFF.
  return {2, {bitmapId, 0, static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0}};
}

bool Encode(const File& file, std::vector<uint8_t>* out, std::string* error) {
  // The command list: each frame's commands and its end mark, then the list's end mark.
  Block b;
  b.version = file.version;
  b.value1 = file.value1;
  b.value2 = file.value2;
  b.frameIndex = file.frameIndex;
  for (const Frame& f : file.frames) {
    if (b.commands.size() > 0xFFFF) break;  // the count check below refuses it
    // The list's size so far is where this frame starts. After a first frame of one six-word draw
    // and its end mark, the second starts at 7.
    b.records.push_back(Record{f.x, f.y, f.value3, f.value4, static_cast<uint16_t>(b.commands.size())});
    for (const Command& c : f.commands) {
      b.commands.push_back(c.code);
      b.commands.insert(b.commands.end(), c.operands.begin(), c.operands.end());
    }
    b.commands.push_back(0);
  }
  b.commands.push_back(1);
  for (auto [a, p] : file.points) b.points.push_back(Point{a, p});
  Tags t;
  t.chunkValue = static_cast<uint32_t>(file.bitmaps.size());
  for (const auto& [id, name] : file.bitmaps) t.tags.push_back(Tag{id, name});

  std::vector<uint8_t> bytes = file.leadIn;
  bytes.insert(bytes.end(), {'A', 'N', 'M', ':'});
  std::string why;
  if (!AppendCheckedRecord(bytes, b, &why)) {
    if (error != nullptr) *error = "ANM: " + why;
    return false;
  }
  bytes.insert(bytes.end(), {'T', 'A', 'G', ':'});
  if (!AppendCheckedRecord(bytes, t, &why)) {
    if (error != nullptr) *error = "TAG: " + why;
    return false;
  }
  *out = std::move(bytes);
  return true;
}

}  // namespace anim
