#include "gfx/chunk_file.h"

#include <cstdio>

#include "services/little_endian.h"

#include "platform/file.h"
#include "platform/path_resolver.h"
#include "platform/replace_file.h"

namespace chunkio {

bool ReadBytes(StreamIO& s, uint32_t count, void* out) {
  uint8_t* p = static_cast<uint8_t*>(out);
  // Streams take int32 counts; read big blocks in pieces.
  while (count > 0) {
    const uint32_t n = count > 0x40000000u ? 0x40000000u : count;
    if (s.GetStatus() != StreamStatus::Ok || !s.Read(static_cast<int32_t>(n), p)) return false;
    p += n;
    count -= n;
  }
  return s.GetStatus() == StreamStatus::Ok;
}

bool ReadU8(StreamIO& s, uint8_t* v) { return ReadBytes(s, 1, v); }

bool ReadU16(StreamIO& s, uint16_t* v) {
  uint8_t b[2];
  if (!ReadBytes(s, 2, b)) return false;
  *v = LoadLe16(b);
  return true;
}

bool ReadU32(StreamIO& s, uint32_t* v) {
  uint8_t b[4];
  if (!ReadBytes(s, 4, b)) return false;
  *v = LoadLe32(b);
  return true;
}

bool ReadI32(StreamIO& s, int32_t* v) {
  uint32_t u;
  if (!ReadU32(s, &u)) return false;
  *v = static_cast<int32_t>(u);
  return true;
}

bool Skip(StreamIO& s, uint32_t count) {
  uint8_t buf[4096];
  while (count > 0) {
    const uint32_t n = count < sizeof buf ? count : static_cast<uint32_t>(sizeof buf);
    if (!ReadBytes(s, n, buf)) return false;
    count -= n;
  }
  return true;
}

bool ReadHeader(StreamIO& s, ChunkHeader* h) { return ReadBytes(s, 4, h->tag) && ReadU32(s, &h->size); }

void WriteBytes(StreamIO& s, uint32_t count, const void* data) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (count > 0 && s.GetStatus() == StreamStatus::Ok) {
    const uint32_t n = count > 0x40000000u ? 0x40000000u : count;
    s.Write(static_cast<int32_t>(n), p);
    p += n;
    count -= n;
  }
}

void WriteU8(StreamIO& s, uint8_t v) { WriteBytes(s, 1, &v); }

void WriteU16(StreamIO& s, uint16_t v) {
  uint8_t b[2];
  StoreLe16(b, v);
  WriteBytes(s, 2, b);
}

void WriteU32(StreamIO& s, uint32_t v) {
  uint8_t b[4];
  StoreLe32(b, v);
  WriteBytes(s, 4, b);
}

void WriteZeros(StreamIO& s, uint32_t count) {
  static const uint8_t zeros[256] = {};
  while (count > 0 && s.GetStatus() == StreamStatus::Ok) {
    const uint32_t n = count < sizeof zeros ? count : static_cast<uint32_t>(sizeof zeros);
    WriteBytes(s, n, zeros);
    count -= n;
  }
}

void WriteHeader(StreamIO& s, const char* tag, uint32_t size) {
  WriteBytes(s, 4, tag);
  WriteU32(s, size);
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
  return n == 0;
}

bool WriteWholeFile(const char* fileName, const std::vector<uint8_t>& bytes) {
  std::string host;
  if (!fileName || !platform::ResolvePathForCreate(fileName, &host)) return false;
  return platform::ReplaceFile(host, bytes.data(), bytes.size());
}

}  // namespace chunkio
