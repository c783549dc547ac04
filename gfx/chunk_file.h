// Little-endian fields and the plain chunk layout shared by bitmap, bitmap-array, font and
// palette files: a 4-character tag in reading order, a uint32 content size, the content.
#pragma once
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "services/stream_io.h"

struct ChunkHeader {
  char tag[4] = {};
  uint32_t size = 0;
  bool Is(const char* name) const { return std::memcmp(tag, name, 4) == 0; }
};

namespace chunkio {

bool ReadU8(StreamIO& s, uint8_t* v);
bool ReadU16(StreamIO& s, uint16_t* v);
bool ReadU32(StreamIO& s, uint32_t* v);
bool ReadI32(StreamIO& s, int32_t* v);
bool ReadBytes(StreamIO& s, uint32_t count, void* out);
// Reads and drops count bytes; false when the stream ends first.
bool Skip(StreamIO& s, uint32_t count);
bool ReadHeader(StreamIO& s, ChunkHeader* h);

void WriteU8(StreamIO& s, uint8_t v);
void WriteU16(StreamIO& s, uint16_t v);
void WriteU32(StreamIO& s, uint32_t v);
inline void WriteI32(StreamIO& s, int32_t v) { WriteU32(s, static_cast<uint32_t>(v)); }
void WriteBytes(StreamIO& s, uint32_t count, const void* data);
void WriteZeros(StreamIO& s, uint32_t count);
void WriteHeader(StreamIO& s, const char* tag, uint32_t size);

// Whole-file helpers for the LoadFile/SaveFile forms. Names are game paths (backslashes,
// any case); a saved file replaces the old one only once it is complete.
bool ReadWholeFile(const char* fileName, std::vector<uint8_t>* out);
bool WriteWholeFile(const char* fileName, const std::vector<uint8_t>& bytes);

// A new T filled from the stream by T::Read; null when it cannot be made or read.
template <class T>
T* LoadNew(StreamIO& s, int32_t options) {
  T* t = new (std::nothrow) T;
  if (!t) return nullptr;
  if (!T::Read(t, s, options)) {
    delete t;
    return nullptr;
  }
  return t;
}

}  // namespace chunkio
