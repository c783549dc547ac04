// Little-endian 32-bit words of the shape library's stored bodies.
#pragma once
#include <cstdint>

#include "services/class_item.h"
#include "services/stream_io.h"

inline bool ReadStoredWord(StreamIO& s, int32_t* v) {
  uint8_t b[4];
  if (!s.Read(4, b)) return false;
  *v = static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
  return true;
}

inline void WriteStoredWord(StreamIO& s, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                        static_cast<uint8_t>(u >> 24)};
  s.Write(4, b);
}

// Words left in the chunk being read.
inline int64_t StoredWordsLeft(StreamIO& s) {
  const ChunkFrame* frame = CurrentChunkFrame();
  return frame ? (int64_t{frame->end} - s.GetPosition()) / 4 : 0;
}
