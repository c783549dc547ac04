// Little-endian 32-bit words of the shape library's stored bodies.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "services/class_item.h"
#include "services/little_endian.h"
#include "services/stream_io.h"
#include "render3d/shapes/part.h"

inline bool ReadStoredWord(StreamIO& s, int32_t* v) {
  if (const uint8_t* in = TakeChunkBytes(s, 4)) {
    *v = LoadLeI32(in);
    return true;
  }
  uint8_t b[4];
  if (!s.Read(4, b)) return false;
  *v = LoadLeI32(b);
  return true;
}

// Reads count bytes, in place when they lie in memory (*bytes then points at them) or else into
// copy; false when the stream ends first.
inline bool ReadStoredBytes(StreamIO& s, int32_t count, void* copy, const uint8_t** bytes) {
  if (const uint8_t* in = TakeChunkBytes(s, count)) {
    *bytes = in;
    return true;
  }
  *bytes = static_cast<const uint8_t*>(copy);
  return s.Read(count, copy) != 0;
}

inline void WriteStoredWord(StreamIO& s, int32_t v) {
  uint8_t b[4];
  StoreLe32(b, static_cast<uint32_t>(v));
  s.Write(4, b);
}

// Words left in the chunk being read.
inline int64_t StoredWordsLeft(StreamIO& s) {
  const ChunkFrame* frame = CurrentChunkFrame();
  return frame ? (int64_t{frame->end} - ChunkStreamPosition(s)) / 4 : 0;
}

// A count read from a file is checked against the chunk it lies in, but an outermost chunk's
// size is only what its header claims. Arrays of up to this many entries are made at once;
// larger ones only as their data really arrives, so a count that the bytes behind it do not
// hold costs no more memory than those bytes.
constexpr int32_t kCountMadeAtOnce = 4096;

// Reads count words into a new int32_t[count] (null for none), or with a block given into it
// when the words lie in memory; false, with nothing made, when the stream ends first.
inline bool ReadStoredWordArray(StreamIO& s, int32_t count, int32_t** out, PartArrayBlock* block = nullptr) {
  *out = nullptr;
  if (count <= 0) return count == 0;
  if (count > INT32_MAX / 4) return false;
  int32_t* words = nullptr;
  if (const uint8_t* in = TakeChunkBytes(s, count * 4)) {
    // In place: the bytes are there, so the array is made for them.
    words = block ? static_cast<int32_t*>(block->Take(static_cast<size_t>(count) * 4)) : new int32_t[static_cast<size_t>(count)];
    for (int32_t i = 0; i < count; ++i) words[i] = LoadLeI32(in + 4 * i);
    *out = words;
    return true;
  }
  if (count <= kCountMadeAtOnce) {
    words = new int32_t[static_cast<size_t>(count)];
    if (!s.Read(count * 4, words)) {
      delete[] words;
      return false;
    }
  } else {
    std::vector<uint8_t> bytes;
    if (!ReadClaimedBytes(s, count * 4, &bytes)) return false;
    words = new int32_t[static_cast<size_t>(count)];
    std::memcpy(words, bytes.data(), bytes.size());
  }
  for (int32_t i = 0; i < count; ++i) words[i] = LoadLeI32(reinterpret_cast<const uint8_t*>(&words[i]));
  *out = words;
  return true;
}
