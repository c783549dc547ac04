/*
 * Flattens an AnimationFile into one byte vector: the lead-in bytes, the "ANM:" chunk, then the
 * "TAG:" chunk of bitmap ids and zero-terminated names. The command list is built first, because
 * the header needs its length and each frame record needs the place where its commands start.
 */
#include "datakit/animation_writer.h"

#include "services/little_endian.h"

namespace datakit {

AnimationCommand AnimationCommand::Draw(uint16_t bitmapId, int16_t x, int16_t y) {
  // Negative offsets keep their 16-bit two's complement pattern, so an x of -3 is stored as 65533.
  return {2, {bitmapId, 0, static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0}};
}

std::vector<uint8_t> EncodeAnimation(const AnimationFile& file) {
  // The command list: each frame's commands and its end mark, then the list's end mark.
  std::vector<uint16_t> commands;
  std::vector<uint16_t> firstCommand;
  for (const AnimationFrame& f : file.frames) {
    // Starts count 16-bit words, not bytes: a first frame with one Draw takes 6 words plus its end
    // mark, so the second frame starts at 7.
    firstCommand.push_back(static_cast<uint16_t>(commands.size()));
    for (const AnimationCommand& c : f.commands) {
      commands.push_back(c.code);
      commands.insert(commands.end(), c.operands.begin(), c.operands.end());
    }
    commands.push_back(0);
  }
  commands.push_back(1);

  // Versions above 1001 have three more header words and one more per frame record; both places
  // must follow this same flag.
  const bool extended = file.version > 1001;
  std::vector<uint8_t> out = file.leadIn;
  for (char c : std::string("ANM:")) out.push_back(static_cast<uint8_t>(c));
  AppendLe32(out, 0);
  out.push_back('T');
  out.push_back('B');
  AppendLe16(out, file.version);
  AppendLe16(out, static_cast<uint16_t>(file.frameIndex.size()));
  AppendLe16(out, static_cast<uint16_t>(file.frames.size()));
  AppendLe16(out, static_cast<uint16_t>(file.points.size()));
  AppendLe16(out, static_cast<uint16_t>(2 * commands.size()));
  AppendLe16(out, file.value1);
  AppendLe16(out, file.value2);
  if (extended)
    for (int i = 0; i < 3; ++i) AppendLe16(out, 0);
  for (uint16_t v : file.frameIndex) AppendLe16(out, v);
  for (size_t i = 0; i < file.frames.size(); ++i) {
    const AnimationFrame& f = file.frames[i];
    AppendLe16(out, static_cast<uint16_t>(f.x));
    AppendLe16(out, static_cast<uint16_t>(f.y));
    AppendLe16(out, f.value3);
    AppendLe16(out, f.value4);
    AppendLe16(out, firstCommand[i]);
    if (extended) AppendLe16(out, 0);
  }
  for (auto [a, b] : file.points) {
    AppendLe16(out, a);
    AppendLe16(out, b);
  }
  for (uint16_t w : commands) AppendLe16(out, w);

  for (char c : std::string("TAG:")) out.push_back(static_cast<uint8_t>(c));
  AppendLe32(out, static_cast<uint32_t>(file.bitmaps.size()));
  AppendLe16(out, static_cast<uint16_t>(file.bitmaps.size()));
  for (const auto& [id, name] : file.bitmaps) {
    AppendLe16(out, id);
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
  }
  return out;
}

}  // namespace datakit
