/*
 * Plays an animation held in memory by decoding one frame chunk at a time into a frame buffer and
 * a palette. The three open routes check the size the file states, then hand the bytes to Attach,
 * which reads the header; Start rewinds, and Advance decides from the caller's clock whether a
 * frame is due. DecodeFrame keeps a copy of the old picture and colours while DecodeChunks passes
 * sub-chunks to their decoders. The offset current_ joins these steps: zero means there is nothing
 * to decode. What changed is left in a short event list for the owner to read.
 */
#include "gfx/flic_player.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "services/little_endian.h"
#include "services/record_layout.h"

namespace {

using namespace flic;

// Reads a chunk's bytes, refusing every read past its end.
struct ChunkReader {
  // The position never exceeds n, because each read checks Has first; that is what keeps n - at
  // from wrapping below zero.
  const uint8_t* p;
  size_t n;
  size_t at = 0;

  bool Has(size_t count) const { return count <= n - at; }
  bool U8(uint8_t* v) {
    if (!Has(1)) return false;
    *v = p[at++];
    return true;
  }
  bool S8(int32_t* v) {
    uint8_t b;
    if (!U8(&b)) return false;
    *v = static_cast<int8_t>(b);
    return true;
  }
  bool U16(uint32_t* v) {
    if (!Has(2)) return false;
    *v = LoadLe16(p + at);
    at += 2;
    return true;
  }
  const uint8_t* Take(size_t count) {
    if (!Has(count)) return nullptr;
    const uint8_t* r = p + at;
    at += count;
    return r;
  }
};

}  // namespace

FlicPlayer::FlicPlayer() = default;

FlicPlayer::~FlicPlayer() { Close(); }

// Stores the pointer only, so the buffer must outlive its use here. Negative sizes become 0.
void FlicPlayer::SetDestination(uint8_t* pixels, int32_t stride, int32_t width, int32_t height) {
  destination_ = pixels;
  stride_ = stride;
  destWidth_ = std::max(width, 0);
  destHeight_ = std::max(height, 0);
}

int32_t FlicPlayer::Width() const { return view_ != nullptr ? header_.width : 0; }
int32_t FlicPlayer::Height() const { return view_ != nullptr ? header_.height : 0; }

// Also the first step of each open, so it must work on a player that holds nothing. It clears
// loop, so an owner who wants looping sets it after opening. The destination, the palette, error_
// and damaged_ stay as they were.
void FlicPlayer::Close() {
  if (mappedSize_ != 0) platform::UnmapFile(view_, mappedSize_);
  delete[] loaded_;
  loaded_ = nullptr;
  view_ = nullptr;
  size_ = 0;
  mappedSize_ = 0;
  current_ = 0;
  frameNumber = 0;
  loop = 0;
  eventCursor = 0;
  events[0] = FlicEvent{};
  flags &= ~kFlicOpen;
  header_ = flic::Header{};
}

namespace {

// The header's file size, when it is a size this file can hold; 0 otherwise.
size_t HeaderFileSize(platform::FileHandle file) {
  uint8_t head[4];
  if (platform::SeekFile(file, 0) != 0 || platform::ReadFile(file, head, 4) != 4) return 0;
  const int64_t real = platform::FileSize(file);
  uint32_t stated = 0;
  RecordReader(head, 4).Field(stated);
  // The signed comparison comes first, so a negative size is refused before the cast to unsigned.
  // A stated 1000 in a file of 900 bytes gives 0; in a file of 1200 it gives 1000 and the last 200
  // bytes are left out.
  if (real < FlicPlayer::kHeaderSize || stated < static_cast<uint32_t>(FlicPlayer::kHeaderSize) ||
      stated > static_cast<uint64_t>(real))
    return 0;
  return stated;
}

}  // namespace

int32_t FlicPlayer::OpenMapped(platform::FileHandle file) {
  Close();
  const size_t size = HeaderFileSize(file);
  if (size == 0) return 0;
  auto* view = static_cast<uint8_t*>(platform::MapFile(file, size, false));
  if (view == nullptr) return 0;
  mappedSize_ = size;
  return Attach(view, size) ? 1 : 0;
}

int32_t FlicPlayer::OpenLoaded(platform::FileHandle file) {
  Close();
  const size_t size = HeaderFileSize(file);
  if (size == 0) return 0;
  loaded_ = new (std::nothrow) uint8_t[size];
  if (loaded_ == nullptr || platform::SeekFile(file, 0) != 0 ||
      platform::ReadFile(file, loaded_, size) != static_cast<int64_t>(size)) {
    Close();
    return 0;
  }
  return Attach(loaded_, size) ? 1 : 0;
}

int32_t FlicPlayer::OpenCopy(const uint8_t* data, size_t size) {
  Close();
  if (data == nullptr || size < static_cast<size_t>(kHeaderSize)) return 0;
  uint32_t stated = 0;
  RecordReader(data, 4).Field(stated);
  if (stated < static_cast<uint32_t>(kHeaderSize) || stated > size) return 0;
  loaded_ = new (std::nothrow) uint8_t[stated];
  if (loaded_ == nullptr) return 0;
  std::memcpy(loaded_, data, stated);
  return Attach(loaded_, stated) ? 1 : 0;
}

bool FlicPlayer::Attach(uint8_t* data, size_t size) {
  view_ = data;
  size_ = size;
  ReadRecord(view_, size_, header_);  // the open checked it holds a whole header
  current_ = header_.frame1;
  frameCount = header_.frames;
  frameDelay = static_cast<int32_t>(header_.speed);
  error_.clear();
  frameNumber = 0;
  lastTime = 0;
  elapsed = 0;
  damaged_ = false;
  flags &= ~(kFlicFinished | kFlicPlaying | kFlicPaused | kFlicOwner);
  flags |= kFlicOpen;
  return true;
}

// Puts back the header's frame count and delay, which the owner can change as public fields, and
// counts the first delay from time. loop keeps its value.
int32_t FlicPlayer::Start(int32_t time) {
  if (view_ == nullptr) return 0;
  flags &= ~(kFlicFinished | kFlicPaused);
  flags |= kFlicPlaying;
  current_ = header_.frame1;
  frameCount = header_.frames;
  frameDelay = static_cast<int32_t>(header_.speed);
  frameNumber = 0;
  lastTime = time;
  elapsed = 0;
  damaged_ = false;
  error_.clear();
  return frameCount;
}

void FlicPlayer::AddEvent(int32_t code, void* data) {
  // Each kind is reported once per call, so the list never outgrows its four places.
  for (int i = 0; i < eventCursor; ++i)
    if (events[i].code == code) return;
  // The array has kMaxEvents + 1 places; the cursor is held to 3 before the write so that the
  // terminator lands at 4 at the latest.
  if (eventCursor >= kMaxEvents) eventCursor = kMaxEvents - 1;
  events[eventCursor++] = FlicEvent{code, data};
  events[eventCursor] = FlicEvent{};
}

void FlicPlayer::EndEvents() {
  eventCursor = std::clamp(eventCursor, 0, static_cast<int32_t>(kMaxEvents));
  events[eventCursor] = FlicEvent{};
}

// The cursor does not move past the terminator, so further calls keep returning code 0. It is
// clamped because the owner can set it directly.
FlicEvent FlicPlayer::NextEvent() {
  eventCursor = std::clamp(eventCursor, 0, static_cast<int32_t>(kMaxEvents));
  const FlicEvent e = events[eventCursor];
  if (e.code != kFlicEventEnd) ++eventCursor;
  return e;
}

void FlicPlayer::Stop() {
  flags &= ~(kFlicPlaying | kFlicPaused | kFlicOwner);
  flags |= kFlicFinished;
  // With the offset at zero, later Advance calls return before they clear the list, so the
  // finished event can still be read.
  current_ = 0;
  eventCursor = 0;
  AddEvent(kFlicEventFinished, nullptr);
  EndEvents();
}

// Does not empty the event list as Stop does: DecodeFrame has already dropped the damaged frame's
// events, leaving the finished event alone.
void FlicPlayer::Fail() {
  damaged_ = true;
  flags &= ~(kFlicPlaying | kFlicPaused | kFlicOwner);
  flags |= kFlicFinished;
  current_ = 0;
  AddEvent(kFlicEventFinished, nullptr);
  EndEvents();
}

void FlicPlayer::Resume(int32_t time) {
  if ((flags & kFlicPaused) == 0) return;
  flags &= ~kFlicPaused;
  // Restarting the clock here keeps the paused time from counting towards the next frame.
  lastTime = time;
  elapsed = 0;
}

bool FlicPlayer::Advance(int32_t time) {
  // Zero stands for stopped, finished, closed or damaged; damaged_ separates the last from the
  // others.
  if (current_ == 0) return !damaged_;
  if ((flags & kFlicPaused) != 0 && (flags & kFlicStep) == 0) return true;
  flags &= ~kFlicStep;
  eventCursor = 0;
  events[0] = FlicEvent{};
  // A looping file has one more chunk to play. With frameCount 10, a single run ends once
  // frameNumber is 10, while a loop also decodes the ring frame and goes back once it is 11.
  const int32_t ring = loop != 0 ? 1 : 0;
  if (frameNumber >= frameCount + ring) {
    if (ring == 0) {
      current_ = 0;
      flags &= ~(kFlicStep | kFlicOwner);
      flags |= kFlicFinished;
      AddEvent(kFlicEventFinished, nullptr);
      EndEvents();
      return true;
    }
    // The ring frame has just turned the picture back into frame 1.
    frameNumber = 1;
    current_ = header_.frame2;
  }
  // Time 0 asks for a frame at once and leaves lastTime and elapsed alone.
  bool due = time == 0;
  if (!due) {
    // Wrapping clock differences, and a sum that cannot overflow.
    const int64_t sum = int64_t{elapsed} + static_cast<int32_t>(static_cast<uint32_t>(time) - static_cast<uint32_t>(lastTime));
    elapsed = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
    lastTime = time;
    // The delay must be exceeded, not just reached: with a delay of 50 and ticks 25 apart, the
    // third tick is due. The surplus is dropped, so a late call decodes one frame and does not
    // catch up.
    if (elapsed > frameDelay) {
      elapsed = 0;
      due = true;
    }
  }
  if (due && !DecodeFrame()) {
    Fail();
    return false;
  }
  EndEvents();
  return true;
}

bool FlicPlayer::Damage(const std::string& why) {
  if (error_.empty()) error_ = "frame " + std::to_string(frameNumber + 1) + ": " + why;
  return false;
}

bool FlicPlayer::DecodeFrame() {
  // Chunks are drawn straight into the frame buffer; the old picture and colours are kept aside
  // and put back when a later chunk turns out damaged.
  const size_t rowBytes = destination_ != nullptr && destWidth_ > 0 ? static_cast<size_t>(destWidth_) : 0;
  const size_t rows = rowBytes != 0 && destHeight_ > 0 ? static_cast<size_t>(destHeight_) : 0;
  savedPixels_.resize(rowBytes * rows);
  for (size_t y = 0; y < rows; ++y)
    std::memcpy(savedPixels_.data() + y * rowBytes, destination_ + y * static_cast<size_t>(stride_), rowBytes);
  GFXPaletteEntry savedColours[GFXPalette::kEntryCount];
  std::memcpy(savedColours, palette.entries, sizeof savedColours);
  if (DecodeChunks()) return true;
  for (size_t y = 0; y < rows; ++y)
    std::memcpy(destination_ + y * static_cast<size_t>(stride_), savedPixels_.data() + y * rowBytes, rowBytes);
  std::memcpy(palette.entries, savedColours, sizeof savedColours);
  eventCursor = 0;  // nothing changed after all
  events[0] = FlicEvent{};
  return false;
}

bool FlicPlayer::DecodeChunks() {
  if (view_ == nullptr || current_ == 0) return false;
  // Keeps size_ - base below from wrapping. An offset equal to size_ passes here and fails at the
  // first Next.
  if (current_ > size_) return Damage("frame offset: past the end of the file");
  const size_t base = current_;
  ChunkWalker frames(view_ + base, size_ - base, kSizedChunk);
  Chunk frame;
  if (!frames.Next(&frame)) return Damage(frames.ok() ? "frame chunk: past the end of the file" : frames.error());
  if (frame.tag == kPrefixType && !frames.Next(&frame))
    return Damage(frames.ok() ? "frame chunk: past the end of the file" : frames.error());
  FrameHeader fh;
  RecordReader head(frame.data, frame.size);
  Layout(head, fh);
  if (!head.ok()) return Damage(head.error());
  ChunkWalker subs = frames.Children(frame, head.position());
  for (uint32_t i = 0; i < fh.subChunks; ++i) {
    Chunk sub;
    if (!subs.Next(&sub)) return Damage(subs.ok() ? "sub-chunk count: more than the frame holds" : subs.error());
    if (!DecodeChunk(sub.tag, sub.data, sub.size))
      return Damage("chunk type " + std::to_string(sub.tag) + ": data does not fit the frame");
    // Without this the next sub-chunk's header would be read two bytes early.
    if (sub.tag == kCopy && !subs.Skip(2, "copy chunk padding")) return Damage(subs.error());
  }
  // The next frame follows the last sub-chunk read.
  current_ = static_cast<size_t>(subs.data() - view_) + subs.position();
  ++frameNumber;
  return true;
}

bool FlicPlayer::DecodeChunk(uint32_t type, const uint8_t* data, size_t size) {
  // Colours are handled before the buffer check because they need no destination; unknown types
  // succeed and are left undrawn.
  switch (type) {
    case kColour256:
      return DecodeColours(data, size, 0);
    case kColour64:
      // Shifting by two widens 6-bit values to bytes: 63 becomes 252.
      return DecodeColours(data, size, 2);
    case kDeltaWords:
    case kDeltaBytes:
    case kBlack:
    case kByteRun:
    case kCopy:
      break;
    default:
      return true;  // not ours to draw
  }
  // Every picture chunk must fit the frame buffer.
  const int32_t w = Width(), h = Height();
  // The decoders below check their writes against the frame's width and height only, so this line
  // is what keeps them inside the buffer.
  if (destination_ == nullptr || w > destWidth_ || h > destHeight_ || stride_ < w) return false;
  bool ok = false;
  switch (type) {
    case kDeltaWords:
      ok = DecodeDeltaWords(data, size);
      break;
    case kDeltaBytes:
      ok = DecodeDeltaBytes(data, size);
      break;
    case kBlack:
      for (int32_t y = 0; y < h; ++y) std::memset(destination_ + static_cast<size_t>(y) * stride_, 0, w);
      ok = true;
      break;
    case kByteRun:
      ok = DecodeByteRun(data, size);
      break;
    case kCopy:
      ok = DecodeCopy(data, size);
      break;
  }
  if (ok) AddEvent(kFlicEventFrame, nullptr);
  return ok;
}

bool FlicPlayer::DecodeColours(const uint8_t* p, size_t n, int shift) {
  ChunkReader r{p, n};
  uint32_t packets = 0;
  if (!r.U16(&packets)) return false;
  uint32_t index = 0;
  for (uint32_t k = 0; k < packets; ++k) {
    uint8_t skip = 0, countByte = 0;
    if (!r.U8(&skip) || !r.U8(&countByte)) return false;
    // The index runs on across packets: after skip 10 and count 2 fill entries 10 and 11, a skip
    // of 5 starts the next packet at 17.
    index += skip;
    const uint32_t count = countByte == 0 ? 256 : countByte;
    if (index + count > GFXPalette::kEntryCount) return false;
    const uint8_t* rgb = r.Take(3 * count);
    if (rgb == nullptr) return false;
    for (uint32_t c = 0; c < count; ++c) {
      GFXPaletteEntry& e = palette.entries[index + c];
      e.red = static_cast<uint8_t>(rgb[3 * c] << shift);
      e.green = static_cast<uint8_t>(rgb[3 * c + 1] << shift);
      e.blue = static_cast<uint8_t>(rgb[3 * c + 2] << shift);
    }
    index += count;
  }
  AddEvent(kFlicEventPalette, &palette);
  return true;
}

bool FlicPlayer::DecodeDeltaWords(const uint8_t* p, size_t n) {
  ChunkReader r{p, n};
  const int64_t w = Width(), h = Height();
  uint32_t lines = 0;
  if (!r.U16(&lines)) return false;
  int64_t y = 0;
  for (uint32_t l = 0; l < lines; ++l) {
    uint32_t word = 0;
    for (;;) {
      if (!r.U16(&word)) return false;
      if ((word & 0x8000) == 0) break;  // the line's packet count
      if ((word & 0x4000) != 0) {
        // The word is a negative 16-bit number of lines: 0xFFFD skips 0x10000 - 0xFFFD = 3.
        y += 0x10000 - word;  // skip lines
      } else {
        // Earlier skip words may have moved y past the picture, and a zero width would put the
        // write before the row.
        if (y >= h || w == 0) return false;
        destination_[y * stride_ + w - 1] = static_cast<uint8_t>(word);
      }
    }
    if (y >= h) return false;
    uint8_t* row = destination_ + y * stride_;
    int64_t x = 0;
    for (uint32_t k = 0; k < word; ++k) {
      uint8_t skip = 0;
      int32_t count = 0;
      if (!r.U8(&skip) || !r.S8(&count)) return false;
      x += skip;
      if (count > 0) {
        const uint8_t* src = r.Take(2 * static_cast<size_t>(count));
        if (src == nullptr || x + 2 * count > w) return false;
        std::memcpy(row + x, src, 2 * static_cast<size_t>(count));
        x += 2 * count;
      } else if (count < 0) {
        // A negative count repeats one pair: -3 with 5, 6 writes 5 6 5 6 5 6.
        const uint8_t* pair = r.Take(2);
        if (pair == nullptr || x + 2 * -count > w) return false;
        for (int32_t c = 0; c < -count; ++c) {
          row[x++] = pair[0];
          row[x++] = pair[1];
        }
      }
    }
    ++y;
  }
  return true;
}

bool FlicPlayer::DecodeDeltaBytes(const uint8_t* p, size_t n) {
  ChunkReader r{p, n};
  const int64_t w = Width(), h = Height();
  uint32_t skipLines = 0, lines = 0;
  if (!r.U16(&skipLines) || !r.U16(&lines)) return false;
  // Skipped lines come once, at the top: a skip of 3 with 2 lines changes rows 3 and 4.
  int64_t y = skipLines;
  for (uint32_t l = 0; l < lines; ++l, ++y) {
    if (y >= h) return false;
    uint8_t* row = destination_ + y * stride_;
    uint8_t packets = 0;
    if (!r.U8(&packets)) return false;
    int64_t x = 0;
    for (uint32_t k = 0; k < packets; ++k) {
      uint8_t skip = 0;
      int32_t count = 0;
      if (!r.U8(&skip) || !r.S8(&count)) return false;
      x += skip;
      if (count > 0) {
        const uint8_t* src = r.Take(static_cast<size_t>(count));
        if (src == nullptr || x + count > w) return false;
        std::memcpy(row + x, src, static_cast<size_t>(count));
        x += count;
      } else if (count < 0) {
        uint8_t v = 0;
        if (!r.U8(&v) || x - count > w) return false;
        std::memset(row + x, v, static_cast<size_t>(-count));
        x -= count;
      }
    }
  }
  return true;
}

bool FlicPlayer::DecodeByteRun(const uint8_t* p, size_t n) {
  ChunkReader r{p, n};
  const int64_t w = Width(), h = Height();
  for (int64_t y = 0; y < h; ++y) {
    uint8_t* row = destination_ + y * stride_;
    // The line's leading byte is read only to step over it; the line ends when its pixels reach
    // the width.
    uint8_t ignored = 0;
    if (!r.U8(&ignored)) return false;
    int64_t x = 0;
    while (x < w) {
      int32_t count = 0;
      if (!r.S8(&count)) return false;
      // The signs mean the opposite of those in the delta chunks: negative copies, zero or
      // positive repeats. A zero count adds no pixels but uses two bytes, so the loop still ends
      // when the data does.
      if (count < 0) {
        const uint8_t* src = r.Take(static_cast<size_t>(-count));
        if (src == nullptr || x - count > w) return false;
        std::memcpy(row + x, src, static_cast<size_t>(-count));
        x -= count;
      } else {
        uint8_t v = 0;
        if (!r.U8(&v) || x + count > w) return false;
        std::memset(row + x, v, static_cast<size_t>(count));
        x += count;
      }
    }
  }
  return true;
}

bool FlicPlayer::DecodeCopy(const uint8_t* p, size_t n) {
  const size_t w = static_cast<size_t>(Width()), h = static_cast<size_t>(Height());
  // Too few bytes refuse the picture before any row is drawn; extra ones are ignored.
  if (w * h > n) return false;
  for (size_t y = 0; y < h; ++y) std::memcpy(destination_ + y * stride_, p + y * w, w);
  return true;
}
