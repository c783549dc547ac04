/*
 * Wraps one tagged chunk so that callers see offsets counted from its first data byte, while start
 * and cur hold positions of the inner stream. ReadHeader or Create attaches the inner stream;
 * transfers then pass through Clip, which cuts them at a known size, and Transferred, which
 * advances cur. A data size of 0 means an unknown length, so nothing is clipped. Destructors call
 * Close, which uses the inner stream, so that stream must outlive an open chunk.
 */
#include "services/block_stream.h"

#include <algorithm>

#include "services/little_endian.h"

namespace {

void PutHeader(uint8_t* h, uint32_t tag, uint32_t size) {
  StoreLe32(h, tag);
  StoreLe32(h + 4, size);
}

}  // namespace

void BlockStream::Clear() {
  inner = nullptr;
  start = cur = 0;
  status = StreamStatus::Closed;
}

int BlockStream::ReadHeader(StreamIO* in) {
  if (!in || in->GetStatus() != StreamStatus::Ok) return 0;
  start = in->GetPosition();
  uint8_t h[8];
  if (!in->Read(8, h) || in->GetStatus() != StreamStatus::Ok) {
    inner = nullptr;
    start = 0;
    return 0;
  }
  inner = in;
  tag = LoadLe32(h);
  sizeField = LoadLe32(h + 4);
  cur = start + 8;
  status = StreamStatus::Ok;
  return 1;
}

int BlockStream::OpenExpect(StreamIO* in, uint32_t expected) {
  Close();
  if (!ReadHeader(in)) return 0;
  if (tag != expected) {
    Close();
    return 0;
  }
  return 1;
}

void BlockStream::SkipToPaddedEnd(bool writeZeros) {
  int64_t end = PaddedEnd();
  if (cur == end || end > INT32_MAX) return;
  // The loop below covers only what the seek left, byte by byte, and stops at the first failure.
  if (inner->Query(StreamQuery::CanSeek) && inner->SetPosition(static_cast<int32_t>(end))) cur = inner->GetPosition();
  const uint8_t zero = 0;
  uint8_t scrap;
  while (cur < end && (writeZeros ? inner->Write(1, &zero) : inner->Read(1, &scrap))) ++cur;
}

int32_t BlockStream::GetPosition() {
  if (status != StreamStatus::Ok && status != StreamStatus::EndOfData) return 0;
  return cur - start - 8;
}

int BlockStream::SetPosition(int32_t offset) {
  if (status != StreamStatus::Ok && status != StreamStatus::EndOfData) return 0;
  if (offset < 0) return Refuse();
  status = StreamStatus::Ok;
  uint32_t size = DataSize();
  // An offset past a known size is clamped and can still report success: with size 10, offset 12
  // lands on 10 with EndOfData. A later seek back inside restores Ok.
  if (size != 0 && static_cast<uint32_t>(offset) > size) {
    status = StreamStatus::EndOfData;
    offset = static_cast<int32_t>(size);
  }
  int64_t target = int64_t{start} + 8 + offset;
  if (target > INT32_MAX) {
    status = StreamStatus::Error;
    return 0;
  }
  if (cur != target) {
    if (!inner->SetPosition(static_cast<int32_t>(target))) {
      cur = inner->GetPosition();
      status = StreamStatus::Error;
      return 0;
    }
    cur = static_cast<int32_t>(target);
  }
  return 1;
}

int BlockStream::Flush() {
  if (status != StreamStatus::Ok && status != StreamStatus::EndOfData) return 0;
  if (!inner->Flush()) {
    status = StreamStatus::Error;
    return 0;
  }
  return 1;
}

bool BlockStream::Clip(int32_t* count) {
  uint32_t size = DataSize();
  if (size == 0) return true;
  int64_t end = int64_t{start} + 8 + size;
  // With start 100, size 10 and cur 114, a request for 8 bytes would pass 118, so count becomes 4.
  // The shortened transfer can still return 1; lastCount and EndOfData tell of the cut.
  if (int64_t{cur} + *count > end) {
    status = StreamStatus::EndOfData;
    int64_t left = std::max<int64_t>(0, end - cur);
    *count = static_cast<int32_t>(left);
    if (left == 0) {
      lastCount = 0;
      return false;
    }
  }
  return true;
}

int BlockStream::Transferred(int ok, int32_t count) {
  if (!ok) {
    cur = inner->GetPosition();
    status = StreamStatus::Error;
    lastCount = inner->lastCount;
    return 0;
  }
  lastCount = count;
  cur += count;
  return 1;
}

int BlockStream::Write(int32_t count, const void* data) {
  if (status != StreamStatus::Ok || count < 0) {
    if (status == StreamStatus::EndOfData) lastCount = 0;  // nothing more fits
    return 0;
  }
  // The inner stream may have been moved since the last transfer. Seeking only on a mismatch lets
  // a stream that cannot seek be written in sequence.
  if (inner->GetPosition() != cur && !inner->SetPosition(cur)) {
    status = StreamStatus::Error;
    return 0;
  }
  if (!Clip(&count)) return 0;
  return Transferred(inner->Write(count, data), count);
}

int BlockStream::Read(int32_t count, void* buffer) {
  if (!inner || count < 0) return 0;
  if (!Clip(&count)) return 0;
  return Transferred(inner->Read(count, buffer), count);
}

// ---- BlockRWStream

int BlockRWStream::Create(StreamIO* in, uint32_t chunkTag, uint32_t size, bool padTo4) {
  Close();
  if (!in || in->GetStatus() != StreamStatus::Ok) return 0;
  start = in->GetPosition();
  tag = chunkTag;
  sizeField = (size & kChunkSizeMask) | (padTo4 ? kChunkPad4 : 0);
  uint8_t h[8];
  PutHeader(h, tag, sizeField);
  if (!in->Write(8, h)) {
    start = 0;
    return 0;
  }
  // Set only once the header is written, so after a failed Create Close has nothing to patch or
  // pad.
  inner = in;
  cur = start + 8;
  status = StreamStatus::Ok;
  return 1;
}

int BlockRWStream::OpenExisting(StreamIO* in) {
  Close();
  return ReadHeader(in);
}

void BlockRWStream::Close() {
  if (!inner) return;
  bool patched = true;
  // The length is taken from cur, so the position must stand at the end of the data here. Start
  // 100 and cur 113 give size 5; cur then returns to 108, and the padded end is 114, or 116 with
  // kChunkPad4.
  if (DataSize() == 0) {
    sizeField = (sizeField & kChunkPad4) | (static_cast<uint32_t>(cur - start - 8) & kChunkSizeMask);
    uint8_t h[8];
    PutHeader(h, tag, sizeField);
    patched = inner->SetPosition(start) && inner->Write(8, h);
    if (patched) cur = start + 8;
  }
  if (patched) SkipToPaddedEnd(true);
  Clear();
}

// ---- BlockRStream

int BlockRStream::Open(StreamIO* in) {
  Close();
  return ReadHeader(in);
}

void BlockRStream::Close() {
  if (!inner) return;
  SkipToPaddedEnd(false);
  Clear();
}
