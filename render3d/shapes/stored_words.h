// Little-endian 32-bit words of the shape library's stored bodies.
#pragma once
#include <cstdint>

#include "services/class_item.h"
#include "services/little_endian.h"
#include "services/stream_io.h"

inline bool ReadStoredWord(StreamIO& s, int32_t* v) {
  uint8_t b[4];
  if (!s.Read(4, b)) return false;
  *v = LoadLeI32(b);
  return true;
}

inline void WriteStoredWord(StreamIO& s, int32_t v) {
  uint8_t b[4];
  StoreLe32(b, static_cast<uint32_t>(v));
  s.Write(4, b);
}

// Words left in the chunk being read.
inline int64_t StoredWordsLeft(StreamIO& s) {
  const ChunkFrame* frame = CurrentChunkFrame();
  return frame ? (int64_t{frame->end} - s.GetPosition()) / 4 : 0;
}
