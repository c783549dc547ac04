/*
 * Implements reading and writing over a fixed memory block, writing into a growing vector, and
 * reading a claimed length piece by piece. Both stream classes keep a status that gates their
 * transfers: once it is no longer Ok, Read and Write return 0 without moving data.
 */
#include "services/stream_io.h"

#include <cstring>

void MemRWStream::Attach(int32_t size, void* block) {
  start = static_cast<uint8_t*>(block);
  end = start + (size > 0 ? size : 0);
  pos = start;
  status = StreamStatus::Ok;
}

void MemRWStream::Close() {
  start = end = pos = nullptr;
  status = StreamStatus::Closed;
}

int MemRWStream::SetPosition(int32_t p) {
  // Seeking back recovers from running out of data, while any other failed status, IoError
  // included, refuses the seek.
  if (status == StreamStatus::EndOfData) status = StreamStatus::Ok;
  if (status != StreamStatus::Ok) return 0;
  if (p >= 0 && p <= end - start) {
    pos = start + p;
    return 1;
  }
  status = (pos == end) ? StreamStatus::EndOfData : StreamStatus::IoError;
  return 0;
}

int32_t MemRWStream::Query(StreamQuery what) {
  switch (what) {
    case StreamQuery::Kind: return 4;
    case StreamQuery::CanWrite:
    case StreamQuery::CanRead:
    case StreamQuery::CanSeek: return 1;
    default: return 0;
  }
}

int MemRWStream::Write(int32_t count, const void* data) {
  if (status != StreamStatus::Ok) return 0;
  if (count <= 0) return 1;
  if (end - pos >= count) {
    std::memcpy(pos, data, static_cast<size_t>(count));
    pos += count;
    return 1;
  }
  // Whatever fits is still stored: writing 10 bytes with 4 left copies 4, then fails with IoError.
  if (end > pos) std::memcpy(pos, data, static_cast<size_t>(end - pos));
  pos = end;
  status = StreamStatus::IoError;
  return 0;
}

int MemRWStream::Read(int32_t count, void* buffer) {
  if (status != StreamStatus::Ok) return 0;
  if (count <= 0) return 1;
  if (end - pos >= count) {
    std::memcpy(buffer, pos, static_cast<size_t>(count));
    pos += count;
    return 1;
  }
  if (end > pos) std::memcpy(buffer, pos, static_cast<size_t>(end - pos));
  pos = end;
  status = StreamStatus::EndOfData;
  return 0;
}

int BufferWStream::Write(int32_t count, const void* data) {
  if (status != StreamStatus::Ok) return 0;
  if (count <= 0) return 1;
  // Keeps the size within int32_t, which GetPosition casts it to.
  if (bytes.size() + static_cast<size_t>(count) > 0x7fffffffu) {
    status = StreamStatus::IoError;
    return 0;
  }
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bytes.insert(bytes.end(), p, p + count);
  return 1;
}

bool ReadClaimedBytes(StreamIO& s, int32_t count, std::vector<uint8_t>* out) {
  out->clear();
  constexpr int32_t kPiece = 1 << 16;
  // For a count of 150000 the pieces are 65536, 65536 and 18928 bytes.
  for (int32_t left = count; left > 0;) {
    const int32_t n = left < kPiece ? left : kPiece;
    const size_t at = out->size();
    out->resize(at + static_cast<size_t>(n));
    if (!s.Read(n, out->data() + at) || s.GetStatus() != StreamStatus::Ok) {
      out->clear();
      return false;
    }
    left -= n;
  }
  // A count of zero succeeds with an empty vector; a negative one skips the loop and fails.
  return count >= 0;
}
