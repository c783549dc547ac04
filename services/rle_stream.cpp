/*
 * Decodes and encodes the run-length format on top of another stream. The reader keeps the rest of
 * an unfinished block in litCount or runCount between calls, so a Read may stop anywhere inside
 * it. The writer holds back the current run and the literals before it until the run breaks, the
 * buffer fills or Flush or Close is called; until then the inner stream lags behind pos.
 */
#include "services/rle_stream.h"

#include <algorithm>
#include <cstring>

// ---- RLERStream

void RLERStream::Restart() {
  // Counts left from the old position would put out stale bytes after a rewind.
  runCount = litCount = 0;
  pos = 0;
}

void RLERStream::Attach(StreamIO* in) {
  Close();
  outputLimit_ = -1;
  Restart();
  runValue = 0;
  inner = in;
  status = in ? in->GetStatus() : StreamStatus::NotAttached;
}

void RLERStream::Close() {
  if (!inner) return;
  Flush();
  inner = nullptr;
  status = StreamStatus::NotAttached;
}

bool RLERStream::InnerRead(int32_t count, void* buffer) { return InnerPassed(inner->Read(count, buffer)); }

int RLERStream::Read(int32_t wanted, void* buffer) {
  if (status != StreamStatus::Ok) return 0;
  if (wanted <= 0) return 1;
  int32_t count = AllowedOutput(wanted);
  const bool cut = count < wanted;
  auto* out = static_cast<uint8_t*>(buffer);
  for (;;) {
    if (litCount > 0) {
      int32_t n = std::min<int32_t>(litCount, count);
      if (!InnerRead(n, out)) return 0;
      litCount = static_cast<int8_t>(litCount - n);
      count -= n;
      out += n;
      pos += n;
    } else if (runCount > 0) {
      int32_t n = std::min<int32_t>(runCount, count);
      std::memset(out, runValue, static_cast<size_t>(n));
      runCount = static_cast<int8_t>(runCount - n);
      count -= n;
      out += n;
      pos += n;
    }
    // Checked before the next control byte is fetched, so a Read ending on a block border takes
    // nothing more from the inner stream. From 02 41 42 83 58 a Read of 4 gives 41 42 58 58 and
    // leaves runCount at 1.
    if (count == 0) {
      if (!cut) return 1;
      status = StreamStatus::EndOfData;
      return 0;
    }
    uint8_t control;
    if (!InnerRead(1, &control)) return 0;
    if (control & 0x80) {
      runCount = static_cast<int8_t>(control & 0x7F);
      if (!InnerRead(1, &runValue)) return 0;
    } else {
      litCount = static_cast<int8_t>(control);
      runCount = 0;
    }
  }
}

int RLERStream::SetPosition(int32_t p) {
  if (status == StreamStatus::EndOfData) status = StreamStatus::Ok;
  if (status != StreamStatus::Ok) return 0;
  return SeekByReading(p);
}

// ---- RLEWStream

void RLEWStream::Attach(StreamIO* out) {
  Close();
  runValue = 0;
  runCount = litCount = 0;
  pos = 0;
  inner = out;
  status = out ? out->GetStatus() : StreamStatus::Closed;
}

void RLEWStream::Close() {
  if (!inner) return;
  Flush();
  inner = nullptr;
  status = StreamStatus::Closed;
}

bool RLEWStream::InnerWrite(int32_t count, const void* data) { return InnerPassed(inner->Write(count, data)); }

bool RLEWStream::WriteLiterals() {
  uint8_t block[128];
  block[0] = static_cast<uint8_t>(litCount);
  std::memcpy(block + 1, literals, static_cast<size_t>(litCount));
  bool ok = InnerWrite(litCount + 1, block);
  litCount = 0;
  return ok;
}

bool RLEWStream::WriteRun() {
  uint8_t rec[2] = {static_cast<uint8_t>(0x80 | runCount), runValue};
  return InnerWrite(2, rec);
}

int RLEWStream::Write(int32_t count, const void* data) {
  if (status != StreamStatus::Ok) return 0;
  if (count <= 0) return 1;
  const auto* in = static_cast<const uint8_t*>(data);
  int32_t i = 0;
  if (runCount == 0) {
    runValue = in[i++];
    runCount = 1;
    ++pos;
  }
  for (; i < count; ++i) {
    uint8_t b = in[i];
    // 127 is the most that seven bits hold: the 128th equal byte puts the run out and begins a new
    // one.
    if (b == runValue && runCount < 127) {
      ++runCount;
    } else {
      // A run costs two bytes, so it pays from three equal bytes on. Shorter ones join the
      // literals, which must go out before a run to keep the order.
      if (runCount >= 3) {
        if (litCount > 0 && !WriteLiterals()) return 0;
        if (!WriteRun()) return 0;
      } else {
        // Up to two bytes are added below, so from 126 on the 127-byte buffer is emptied first;
        // 125 + 2 just fits.
        if (litCount >= 126 && !WriteLiterals()) return 0;
        for (int32_t k = 0; k < runCount; ++k) literals[litCount++] = runValue;
      }
      runValue = b;
      runCount = 1;
    }
    ++pos;
  }
  return 1;
}

int RLEWStream::Flush() {
  if (status != StreamStatus::Ok) return 0;
  if (runCount > 0 && runCount < 3) {
    if (litCount >= 126 && !WriteLiterals()) return 0;
    for (int32_t k = 0; k < runCount; ++k) literals[litCount++] = runValue;
    runCount = 0;
  }
  if (litCount > 0 && !WriteLiterals()) return 0;
  if (runCount >= 3 && !WriteRun()) return 0;
  runCount = litCount = 0;
  return 1;
}
