// One tagged, sized chunk of an inner stream presented as a stream of its own.
#pragma once
#include <cstdint>

#include "services/record_layout.h"  // ChunkTag
#include "services/stream_io.h"

constexpr uint32_t kChunkPad4 = 0x80000000u;
constexpr uint32_t kChunkSizeMask = 0x7FFFFFFFu;

// Data length rounded up to the padding the size field chooses.
constexpr int64_t PaddedChunkLength(uint32_t sizeField) {
  int64_t n = sizeField & kChunkSizeMask;
  return (sizeField & kChunkPad4) ? (n + 3) & ~int64_t{3} : (n + 1) & ~int64_t{1};
}

class BlockStream : public StreamIO {
 public:
  int32_t GetPosition() override;
  int SetPosition(int32_t offset) override;
  int32_t Query(StreamQuery what) override { return inner ? inner->Query(what) : 0; }
  int Flush() override;
  int Write(int32_t count, const void* data) override;
  int Read(int32_t count, void* buffer) override;

  uint32_t DataSize() const { return sizeField & kChunkSizeMask; }
  // On a wrong tag the chunk found is skipped.
  int OpenExpect(StreamIO* in, uint32_t expected);

  StreamIO* inner = nullptr;
  uint32_t tag = 0;
  uint32_t sizeField = 0;
  int32_t cur = 0;
  int32_t start = 0;

 protected:
  BlockStream() { status = StreamStatus::Closed; }
  int ReadHeader(StreamIO* in);
  int64_t PaddedEnd() const { return int64_t{start} + 8 + PaddedChunkLength(sizeField); }
  // Moves the inner stream past the chunk's padding: by seeking where it can, else by reading
  // the bytes or, when writing, by writing zeros.
  void SkipToPaddedEnd(bool writeZeros);
  // Clipping of a transfer at a known size; false when nothing remains.
  bool Clip(int32_t* count);
  // Accounts for a transfer of count bytes on the inner stream; a failed one leaves the
  // position and count where the inner stream stopped.
  int Transferred(int ok, int32_t count);
  void Clear();
};

class BlockRWStream : public BlockStream {
 public:
  BlockRWStream() = default;
  ~BlockRWStream() override { Close(); }
  // Writes a header; size 0 is patched on Close from the bytes written.
  int Create(StreamIO* in, uint32_t chunkTag, uint32_t size, bool padTo4);
  int OpenExisting(StreamIO* in);
  void Close() override;
};

class BlockRStream : public BlockStream {
 public:
  BlockRStream() = default;
  ~BlockRStream() override { Close(); }
  int Open(StreamIO* in);
  void Close() override;
};
