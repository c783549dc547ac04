/*
 * Reads tagged chunks and whole forms from a stream into one growing byte vector, and loads or
 * saves entire files by path. A form is read chunk by chunk, header first and then content, with
 * the size limit checked before the content is taken. Positions in the vector are kept as offsets
 * because an append may move its storage.
 */
#include "gfx/chunk_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "services/little_endian.h"
#include "services/record_layout.h"

#include "platform/file.h"
#include "platform/path_resolver.h"
#include "platform/replace_file.h"

namespace chunkio {

bool ReadBytes(StreamIO& s, uint32_t count, void* out) {
  uint8_t* p = static_cast<uint8_t*>(out);
  // Streams take int32 counts; read big blocks in pieces.
  while (count > 0) {
    // The largest piece is 1 GiB, which fits an int32: a count of 0x90000000 goes as 0x40000000,
    // 0x40000000 and 0x10000000.
    const uint32_t n = count > 0x40000000u ? 0x40000000u : count;
    if (s.GetStatus() != StreamStatus::Ok || !s.Read(static_cast<int32_t>(n), p)) return false;
    p += n;
    count -= n;
  }
  return s.GetStatus() == StreamStatus::Ok;
}

bool ReadChunkWhole(StreamIO& s, size_t maximum, std::vector<uint8_t>* form, std::string* why) {
  const size_t at = form->size();
  form->resize(at + 8);
  if (!ReadBytes(s, 8, form->data() + at)) {
    // Drops the partial header, so the form ends where it did before the call. A failure in the
    // content leaves the bytes appended so far.
    form->resize(at);
    *why = "chunk header: runs past the end";
    return false;
  }
  return ReadChunkContent(s, maximum, form, why);
}

bool ReadChunkContent(StreamIO& s, size_t maximum, std::vector<uint8_t>* form, std::string* why) {
  const size_t at = form->size() - 8;
  ChunkHeaderFields h;
  ReadRecord(form->data() + at, 8, h);
  if (h.size > maximum) {
    *why = ChunkTagName(LoadLe32(form->data() + at)) + ": size " + std::to_string(h.size) + " is over " + std::to_string(maximum);
    return false;
  }
  // In pieces, so that a size the stream does not hold costs no more than the stream does.
  for (size_t left = h.size; left > 0;) {
    const size_t n = std::min<size_t>(left, 1u << 20);
    const size_t end = form->size();
    form->resize(end + n);
    if (!ReadBytes(s, static_cast<uint32_t>(n), form->data() + end)) {
      *why = ChunkTagName(LoadLe32(form->data() + at)) + ": size " + std::to_string(h.size) + " runs past the end";
      return false;
    }
    left -= n;
  }
  return true;
}

bool ReadFormWhole(StreamIO& s, size_t maximum, std::vector<uint8_t>* form, std::string* why) {
  const size_t start = form->empty() ? 0 : form->size() - 8;
  if (form->empty() ? !ReadChunkWhole(s, maximum, form, why) : !ReadChunkContent(s, maximum, form, why)) return false;
  // The count needs 4 content bytes after the 8-byte header, hence 12. A first chunk that is
  // shorter or not a head is the whole form.
  if (std::memcmp(form->data() + start, "head", 4) != 0 || form->size() - start < 12) return true;
  const uint32_t count = LoadLe32(form->data() + start + 8) & 0xFFFFFF;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t used = form->size() - start;
    if (used + 8 > maximum) {
      *why = "form: over " + std::to_string(maximum) + " bytes";
      return false;
    }
    // Sets aside 8 bytes for the coming header: with maximum 100 and 20 used, the content may take
    // 72. The test above keeps this subtraction from wrapping.
    if (!ReadChunkWhole(s, maximum - used - 8, form, why)) return false;
  }
  return true;
}

bool ReadWholeFile(const char* fileName, std::vector<uint8_t>* out) {
  std::string host;
  if (!fileName || platform::ResolvePath(fileName, &host) != platform::PathKind::File) return false;
  const platform::FileHandle f = platform::OpenRegularFile(host);
  if (f == platform::kNoFile) return false;
  out->clear();
  uint8_t buf[65536];
  int64_t n;
  while ((n = platform::ReadFile(f, buf, sizeof buf)) > 0) {
    // Streams address at most 2 GiB.
    if (out->size() + static_cast<size_t>(n) > 0x7fffffffu) {
      platform::CloseFile(f);
      return false;
    }
    out->insert(out->end(), buf, buf + n);
  }
  platform::CloseFile(f);
  // Zero is the end of the file; a negative count is a failed read, with out holding what came
  // before it.
  return n == 0;
}

bool WriteWholeFile(const char* fileName, const std::vector<uint8_t>& bytes) {
  std::string host;
  if (!fileName || !platform::ResolvePathForCreate(fileName, &host)) return false;
  return platform::ReplaceFile(host, bytes.data(), bytes.size());
}

}  // namespace chunkio
