// LZHUF coding: LZSS over a 4,096-byte window with an adaptive Huffman code for literals and
// match lengths and a fixed prefix code for match positions. No length header; the coded data
// ends with its last bits padded to a byte and one zero byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "services/filter_stream.h"

// The adaptive Huffman tree and the bit buffers shared by both directions.
class LZHCoder {
 public:
  static constexpr int kN = 4096;
  static constexpr int kF = 60;
  static constexpr int kThreshold = 2;
  static constexpr int kChars = 256 - kThreshold + kF;  // 314
  static constexpr int kT = kChars * 2 - 1;             // 627
  static constexpr int kRoot = kT - 1;

  void Start(StreamIO* s, const uint8_t* memory, size_t memorySize);

  // Decoding. Past the end of the coded bytes zeros are supplied for the bit buffer's look-ahead;
  // a decoder that needs more than that has met damaged data.
  int DecodeChar();
  int DecodePosition();
  // Decodes whole tokens into out (and the window at r) while there is room for any token and
  // at least 8 coded bytes are left in memory; returns the bytes written. The rest is left to
  // DecodeChar and DecodePosition, which handle the end of the coded bytes and of the room.
  int32_t DecodeTokens(uint8_t* out, int32_t room, uint8_t* ring, int& r);
  // More than three zero bytes' worth of bits were taken past the end: beyond what the look-ahead
  // of a buffer refilled a byte at a time to more than 8 bits could have asked for.
  bool RanOutOfInput() const { return overrun_ * 8 - getLen_ > (kLookAheadBytes - 1) * 8; }
  static constexpr int kLookAheadBytes = 4;
  // Encoding; output goes to the stream in pieces, all of it after Finish.
  void EncodeChar(int c);
  void EncodePosition(int p);
  void Finish();

 private:
  static constexpr unsigned LeafLink(unsigned c) { return kT + 2 * c; }
  void Update(int c);
  void UpdateFrom(unsigned node);
  unsigned Exchange(unsigned node, unsigned count);
  [[gnu::noinline]] unsigned ExchangeAbove(unsigned node, unsigned count);
  [[gnu::noinline, gnu::cold]] void Rebuild();
  [[gnu::noinline]] void BuildTop();
  int GetBit();
  int GetByte();
  void Fill();
  uint8_t NextByte();
  void PutBits(uint32_t bits, int count);
  void FlushOut();

  StreamIO* stream_ = nullptr;
  const uint8_t* mem_ = nullptr;
  const uint8_t* memEnd_ = nullptr;
  // 16 more for the search's last 16-wide load, then a count the top paths' padding goes to,
  // always followed by 0xFFFF, so it never takes part in an exchange.
  static constexpr unsigned kPadNode = kT + 1 + 16;
  uint16_t freq_[kPadNode + 2];
  uint16_t prnt_[kT + 2 * kChars];
  uint16_t son_[kT];
  // The top of the tree changes rarely: the nodes less than kTopBits levels down keep their
  // places between rebuilds unless an exchange moves one. While none has moved (topStale_ false):
  // top_ holds the walks down the first kTopBits levels by those bits, as the last node reached
  // (low 10 bits) and the bits taken; topIndex_ numbers each of those nodes from 1 (0 for any
  // other node) and topPath_ lists, by that number, the node and the ones above it below the
  // root, so that counting them up needs no walk through the parent links; shorter lists start
  // with kPadNode so that every one is kTopPath long.
  //
  // Near the top of a young tree nearly every symbol moves a node, so a stale table is not built
  // again at once: the decoder walks from the root until topDue_ symbols have been decoded. The
  // first table waits kFirstTopWait symbols; a table that goes stale sooner than its wait doubles
  // the wait for the next one.
  static constexpr int kTopBits = 6;
  static constexpr uint8_t kNoTop = 0x80;  // topIndex_ of the root's parent link 0
  static constexpr uint32_t kFirstTopWait = 256, kLongestTopWait = 1u << 16;
  void MarkTopStale();
  uint16_t top_[1 << kTopBits];
  uint8_t topIndex_[kT];
  static constexpr int kTopPath = kTopBits - 1;
  uint16_t topPath_[1 << kTopBits][kTopPath];
  uint16_t topNodes_[1 << kTopBits];  // the nodes topIndex_ numbers, so a stale mark clears only them
  unsigned topNodeCount_ = 0;
  bool topStale_ = true;
  uint32_t symbols_ = 0;  // decoded through DecodeTokens
  uint32_t topBuiltAt_ = 0, topWait_ = kFirstTopWait, topDue_ = kFirstTopWait;
  // The coded bits, the next at the top. From memory the buffer is refilled up to 56 bits and more
  // at a time; from a stream a byte at a time, so no more is taken from it than is needed.
  uint64_t getBuf_ = 0;
  int getLen_ = 0;
  int overrun_ = 0;  // bytes supplied past the end
  uint32_t putBuf_ = 0;
  int putLen_ = 0;
  uint8_t out_[1024];
  int outLen_ = 0;
};

class LZHRStream : public FilterStream {
 public:
  LZHRStream();
  explicit LZHRStream(StreamIO* in) : LZHRStream() { Attach(in); }
  ~LZHRStream() override { Close(); }

  // With memory, the coded bytes are taken from memory[0, memorySize) and the stream only
  // supplies the status. Coded bytes that run out before the decoder is done fail the read with
  // Error: the data is damaged.
  void Attach(StreamIO* in, const void* memory = nullptr, size_t memorySize = 0);
  void Close() override;
  int32_t GetPosition() override { return status == StreamStatus::NotAttached ? 0 : pos; }
  int SetPosition(int32_t p) override;
  int Flush() override { return inner ? 1 : 0; }
  int Read(int32_t count, void* buffer) override;

 private:
  void Restart() override;

  std::unique_ptr<LZHCoder> coder_;
  std::unique_ptr<uint8_t[]> ring_;
  const uint8_t* mem_ = nullptr;
  size_t memSize_ = 0;
  int matchStart_ = 0, matchLength_ = 0, matchCopied_ = 0;
  int r_ = 0;
};

class LZHWStream : public FilterStream {
 public:
  LZHWStream();
  explicit LZHWStream(StreamIO* out) : LZHWStream() { Attach(out); }
  ~LZHWStream() override { Close(); }

  void Attach(StreamIO* out);
  void Close() override;
  int32_t GetPosition() override { return status == StreamStatus::NotAttached ? 0 : pos; }
  int SetPosition(int32_t p) override { return p == pos ? 1 : Refuse(); }
  // Finishes the coded data and lets go of the inner stream.
  int Flush() override;
  int Write(int32_t count, const void* data) override;

 private:
  static constexpr int kNil = LZHCoder::kN;
  void InsertNode(int r);
  void DeleteNode(int p);
  void CodeToken();
  void Advance(bool insert);
  void FillTree();

  std::unique_ptr<LZHCoder> coder_;
  std::unique_ptr<uint8_t[]> text_;
  std::unique_ptr<int16_t[]> lson_, rson_, dad_;
  int matchPosition_ = 0, matchLength_ = 0;
  int r_ = 0, s_ = 0, lookCount_ = 0, toTake_ = 0;
  bool filled_ = false;
};
