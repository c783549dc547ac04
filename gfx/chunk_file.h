// Reading the chunk files of bitmaps, bitmap arrays, fonts and palettes from a stream: each form
// is read whole and then walked with the services' ChunkWalker (services/record_layout.h), where
// the chunk layout is described.
#pragma once
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "services/stream_io.h"

namespace chunkio {

// Reads count bytes; false when the stream ends first.
bool ReadBytes(StreamIO& s, uint32_t count, void* out);

// Reads one tagged chunk whole from a stream, its 8-byte header and its content appended to
// *form, so that its reader can walk it as a span. False, with the reason naming the chunk, when
// the stream ends first or the content is over `maximum` bytes.
bool ReadChunkWhole(StreamIO& s, size_t maximum, std::vector<uint8_t>* form, std::string* why);
// The same when the chunk's header is already the last 8 bytes of *form.
bool ReadChunkContent(StreamIO& s, size_t maximum, std::vector<uint8_t>* form, std::string* why);
// A form for a span reader: its first chunk whole (its header already read when *form holds it)
// and, when that chunk is a "head" (the form read in line, its container's header taken by the
// caller), the chunks the head's count says follow. At most `maximum` bytes in all.
bool ReadFormWhole(StreamIO& s, size_t maximum, std::vector<uint8_t>* form, std::string* why);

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
