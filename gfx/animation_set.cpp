/*
 * Loads sprite animations from a stream and draws their frames by walking 16-bit command words. A
 * load reads the ANM: chunk, checks that its commands and frame numbers hold together, reads the
 * TAG: names, opens the bitmaps and last turns the bitmap ids in draw commands into indices.
 * DrawFrame depends on those checks and draws nothing until a load has finished. A refused load
 * empties the set and keeps only the reason.
 */
#include "gfx/animation_set.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "gfx/animation_file.h"
#include "services/resource_stream.h"
#include "services/stream_io.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_surface.h"

namespace {

// Up to `limit` bytes of the stream from `at` on (fewer where the stream ends).
bool ReadFrom(StreamIO& s, int32_t at, int32_t size, int64_t limit, std::vector<uint8_t>* out) {
  // With size 100, start 40 and a limit of 65,536 this gives 60. Nothing left after the start
  // counts as a failure.
  const int64_t n = std::min<int64_t>(int64_t{size} - at, limit);
  if (n <= 0 || s.SetPosition(at) == 0) return false;
  out->resize(static_cast<size_t>(n));
  return s.Read(static_cast<int32_t>(n), out->data()) != 0 && s.GetStatus() == StreamStatus::Ok;
}

// A bitmap name from the file names a file beside the others: no folders, no drive.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("\\/:") == std::string::npos;
}

bool HasPabExtension(const std::string& name) {
  // The length compared below includes the dot: "a.pab" has 5 - 1 = 4.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.size() - dot != 4) return false;
  std::string ext = name.substr(dot + 1);
  // tolower is undefined for negative values, which a plain char may hold, hence the unsigned
  // cast.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "pab";
}

}  // namespace

int32_t AnimationSet::CommandLength(uint16_t code) {
  // Indexed by code. A draw takes 6 words, its code and five operands; both end marks take one.
  // The 0 for unknown codes must stop a walk, since a step of 0 would never advance.
  static constexpr int32_t kLengths[kLastCode + 1] = {1, 1, 6, 7, 6, 2, 2, 6, 4};
  return code <= kLastCode ? kLengths[code] : 0;
}

int32_t FindStreamTag(StreamIO& stream, const char* tag, int32_t streamSize) {
  const size_t length = tag != nullptr ? std::strlen(tag) : 0;
  if (length == 0 || length >= 128 || streamSize <= 0) return -1;
  const int32_t saved = stream.GetPosition();
  int32_t found = -1;
  // Read in blocks that overlap by the tag's length, so every position is tried once.
  std::vector<uint8_t> block(4096 + length);
  int32_t at = 0;
  while (found < 0 && at < streamSize) {
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(block.size(), int64_t{streamSize} - at));
    if (want < static_cast<int32_t>(length)) break;
    if (stream.SetPosition(at) == 0 || stream.Read(want, block.data()) == 0) break;
    for (int32_t i = 0; i + static_cast<int32_t>(length) <= want; ++i)
      if (std::memcmp(block.data() + i, tag, length) == 0) {
        found = at + i + static_cast<int32_t>(length);
        break;
      }
    // A block shorter than the buffer was the stream's last.
    if (want < static_cast<int32_t>(block.size())) break;
    // For a 4-byte tag the block is 4100 bytes and starts 0 to 4096 have been tried, so the next
    // block begins at 4097. A tag lying across the border is still found whole.
    at += want - static_cast<int32_t>(length) + 1;
  }
  // A failed read may have marked the stream; the position is what the caller gets back.
  if (stream.GetStatus() != StreamStatus::Ok) stream.status = StreamStatus::Ok;
  stream.SetPosition(saved);
  return found;
}

bool ReadStreamString(StreamIO& stream, char* buffer, int32_t maximum) {
  if (buffer == nullptr || maximum <= 0) return false;
  bool ended = false;
  for (int32_t i = 0; i < maximum; ++i) {
    char c = 0;
    if (stream.Read(1, &c) == 0 || stream.GetStatus() != StreamStatus::Ok) {
      // Ends the text where reading stopped, so the part already read stays a usable string.
      buffer[i] = 0;
      buffer[maximum - 1] = 0;
      return false;
    }
    buffer[i] = c;
    if (c == 0) {
      ended = true;
      break;
    }
  }
  // When `maximum` bytes hold no zero, the last one gives way to the terminator and the result is
  // false: "abcd" with a maximum of 4 leaves "abc".
  buffer[maximum - 1] = 0;
  return ended;
}

// Resets the fields without deleting the bitmaps, so Free has to delete them before it calls this.
void AnimationSet::Clear() {
  nameHook = nullptr;
  error_.clear();
  loaded_ = false;
  bitmaps_.clear();
  frameIndex_.clear();
  records_.clear();
  points_.clear();
  commands_.clear();
  frameCount_ = 0;
  value1_ = value2_ = 0;
}

void AnimationSet::Free() {
  for (GFXBitmap* b : bitmaps_) delete b;
  // Clear drops the hook too. It is kept here because every load starts with Free, and a hook set
  // beforehand must still see that load's names.
  NameHook hook = nameHook;
  Clear();
  nameHook = hook;
}

const GFXBitmap* AnimationSet::Bitmap(int32_t index) const {
  return index >= 0 && index < BitmapCount() ? bitmaps_[index] : nullptr;
}

bool AnimationSet::Load(const char* name) {
  Free();
  ResourceStream s;
  if (name == nullptr || s.Open(name) == 0) return false;
  const int32_t size = s.GetSize();
  const bool ok = LoadFromStream(s, size);
  s.Close();
  return ok;
}

bool AnimationSet::LoadFromStream(StreamIO& s, int32_t size) {
  Free();
  std::vector<uint16_t> ids;
  std::vector<std::string> names;
  // The order counts: the command check works on what ReadAnimation stored, and the first failure
  // skips the rest.
  if (!ReadAnimation(s, size) || !CheckedCommands() || !ReadTags(s, size, &ids, &names)) {
    // Free empties error_, so the reason is moved out first and put back afterwards.
    std::string why = std::move(error_);
    Free();
    error_ = std::move(why);
    return false;
  }
  LoadBitmaps(names);
  // Draw commands name bitmaps by id; after loading they hold the bitmap's index (the first
  // with that id). Ids not found stay as they are.
  for (size_t w = 0; w < commands_.size();) {
    const uint16_t code = commands_[w];
    if (code == kEndOfList) break;
    if (code == kDrawBitmap) {
      for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == commands_[w + 1]) {
          commands_[w + 1] = static_cast<uint16_t>(i);
          // Stopping here also keeps the new index from being taken for an id. With ids {5, 0}, a
          // 5 becomes 0 and would then match the second id and become 1.
          break;
        }
    }
    w += static_cast<size_t>(CommandLength(code));
  }
  loaded_ = true;
  return true;
}

bool AnimationSet::Refuse(const std::string& why) {
  // The first reason wins; later ones do not replace it.
  if (error_.empty()) error_ = why;
  return false;
}

bool AnimationSet::ReadAnimation(StreamIO& s, int32_t size) {
  const int32_t at = FindStreamTag(s, "ANM:", size);
  if (at < 0) return Refuse("ANM: no such chunk");
  std::vector<uint8_t> bytes;
  // Reading starts just after the tag and stops at 64 KiB, the bound the block's layout enforces,
  // however long the rest of the file is.
  if (!ReadFrom(s, at, size, anim::kMaxBlockBytes, &bytes)) return Refuse("ANM: cannot be read");
  anim::Block b;
  RecordReader in(bytes.data(), bytes.size());
  Layout(in, b);
  if (!in.ok()) return Refuse("ANM: " + in.error());
  value1_ = b.value1;
  value2_ = b.value2;
  frameIndex_ = std::move(b.frameIndex);
  records_.clear();
  for (const anim::Record& r : b.records) records_.push_back(FrameRecord{r.x, r.y, r.value3, r.value4, r.firstCommand});
  points_.clear();
  for (const anim::Point& p : b.points) points_.push_back(Point{p.a, p.b});
  commands_ = std::move(b.commands);
  // With an index table, frames are counted by its entries: 5 entries over 3 records make 5
  // frames. Without one, each record is a frame.
  frameCount_ = b.indexCount != 0 ? b.indexCount : b.recordCount;
  return true;
}

// The whole list must walk by known codes to its end mark, every frame's list to its own end
// mark, and every frame number must name a record.
bool AnimationSet::CheckedCommands() {
  size_t w = 0;
  for (;;) {
    if (w >= commands_.size()) return Refuse("commands: no end mark");
    const uint16_t code = commands_[w];
    const int32_t length = CommandLength(code);
    if (length == 0) return Refuse("commands: unknown code " + std::to_string(code));
    // The operands must fit as well as the code, because the id rewrite reads the word after a
    // draw code.
    if (commands_.size() - w < static_cast<size_t>(length)) return Refuse("commands: the last command is cut");
    if (code == kEndOfList) break;
    w += static_cast<size_t>(length);
  }
  // The position of the list's end mark. For the words 2, id, 0, x, y, 0, 0, 1 it is 7, and a
  // frame starting at 0 ends at 6.
  const size_t listEnd = w;
  for (const FrameRecord& r : records_) {
    size_t at = r.firstCommand;
    for (;;) {
      // Each frame is walked on its own because firstCommand may be any word number, not only one
      // the walk above stopped at.
      if (at >= listEnd) return Refuse("first command: a frame's commands run past the list's end");
      const uint16_t code = commands_[at];
      if (code == kEndOfFrame) break;
      const int32_t length = CommandLength(code);
      if (length == 0) return Refuse("first command: a frame's commands do not walk by known codes");
      at += static_cast<size_t>(length);
    }
  }
  for (uint16_t index : frameIndex_)
    if (index >= records_.size()) return Refuse("frame index: " + std::to_string(index) + " names no frame record");
  return true;
}

bool AnimationSet::ReadTags(StreamIO& s, int32_t size, std::vector<uint16_t>* ids, std::vector<std::string>* names) {
  const int32_t at = FindStreamTag(s, "TAG:", size);
  if (at < 0) return Refuse("TAG: no such chunk");
  std::vector<uint8_t> bytes;
  // The longest list there can be: 65535 ids with names of the longest length.
  constexpr int64_t kLongest = 6 + 65535 * int64_t{2 + anim::kMaxNameLength + 1};
  // The limit is 6 bytes for the chunk value and count, plus 15 per entry: a 2-byte id, 12
  // characters and a zero.
  if (!ReadFrom(s, at, size, kLongest, &bytes)) return Refuse("TAG: cannot be read");
  anim::Tags t;
  RecordReader in(bytes.data(), bytes.size());
  Layout(in, t);
  if (!in.ok()) return Refuse("TAG: " + in.error());
  for (const anim::Tag& tag : t.tags) {
    // Both lists grow together, so position i in each describes the same bitmap.
    ids->push_back(tag.id);
    names->push_back(tag.name);
  }
  return true;
}

void AnimationSet::LoadBitmaps(const std::vector<std::string>& names) {
  // One slot per name, null until loaded. A bitmap that fails keeps its place, so the indices
  // still match the ids.
  bitmaps_.assign(names.size(), nullptr);
  for (size_t i = 0; i < names.size(); ++i) {
    std::string name = names[i];
    if (nameHook != nullptr) nameHook(name);
    // Checked after the hook, so a name the hook changed must pass too.
    if (!IsPlainFileName(name)) continue;
    ResourceStream s;
    if (s.Open(name.c_str()) == 0) continue;
    GFXBitmap* b = GFXBitmap::Load(s, 0);
    s.Close();
    if (b == nullptr) continue;
    // Replaces whatever attribute the bitmap came with, so all of an animation's bitmaps are at
    // least transparent.
    b->flags = (b->flags & ~GFXBitmap::kAttributeMask) | GFXBitmap::kTransparent;
    if (HasPabExtension(name)) b->flags |= GFXBitmap::kTranslucent;
    bitmaps_[i] = b;
  }
}

void AnimationSet::DrawFrame(int32_t frame, int32_t x, int32_t y, GFXSurface* surface) const {
  if (!loaded_ || frame < 0 || frame >= frameCount_) return;
  // With the index {2, 0}, frame 0 draws record 2.
  const FrameRecord& r = frameIndex_.empty() ? records_[frame] : records_[frameIndex_[frame]];
  DrawCommands(r, x + r.x, y + r.y, surface);
}

void AnimationSet::DrawCommands(const FrameRecord& record, int32_t x, int32_t y, GFXSurface* surface) const {
  if (surface == nullptr) return;
  const DrawTable* table = surface->GetDrawTable();
  // The load made sure this walk meets its end mark inside the list.
  for (size_t w = record.firstCommand; w < commands_.size();) {
    const uint16_t code = commands_[w];
    if (code == kEndOfFrame || code == kEndOfList) break;
    if (code == kDrawBitmap) {
      const GFXBitmap* b = Bitmap(commands_[w + 1]);
      if (b != nullptr && table != nullptr && table->bitmap != nullptr) {
        // The cast brings the sign back: 0xFFFE is -2, so with x = 100 the bitmap lands at 98.
        const IntPoint at{x + static_cast<int16_t>(commands_[w + 3]), y + static_cast<int16_t>(commands_[w + 4])};
        table->bitmap(surface, b, &at, kFlipNone);
      }
    }
    // Codes other than a draw have no effect here; their words are just stepped over.
    const int32_t length = CommandLength(code);
    if (length == 0) break;
    w += static_cast<size_t>(length);
  }
}
