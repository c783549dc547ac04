/*
 * Tests chunk streams, which put a tag and a size of 4 bytes each in front of data kept in another
 * stream. The inner stream is a memory sink that can refuse to seek, and that decides whether
 * Close can fill in a size unknown at the start and how it gets past the padding. The bytes
 * written are checked directly and also read back, with clipped transfers, a wrong tag and a
 * header cut short.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "services/block_stream.h"

namespace {

// A growable in-memory sink that can or cannot seek.
class Sink : public StreamIO {
 public:
  explicit Sink(bool seekable) : seekable_(seekable) {}
  int32_t GetPosition() override { return pos_; }
  // Moving past the end is allowed and leaves bytes as it is; only a later Write grows it. So
  // padding passed over shows as position 16 with 13 bytes stored.
  int SetPosition(int32_t p) override {
    if (!seekable_) return Refuse();
    pos_ = p;
    return 1;
  }
  int32_t Query(StreamQuery what) override { return what == StreamQuery::CanSeek ? seekable_ : 0; }
  int Write(int32_t count, const void* data) override {
    if (status != StreamStatus::Ok) return 0;
    // A gap left by a seek is filled with 0xCC, which can't be mistaken for padding written as
    // zeros.
    if (bytes.size() < static_cast<size_t>(pos_ + count)) bytes.resize(pos_ + count, 0xCC);
    std::memcpy(bytes.data() + pos_, data, count);
    pos_ += count;
    return 1;
  }
  std::vector<uint8_t> bytes;

 private:
  bool seekable_;
  int32_t pos_ = 0;
};

// Lowest byte first; at + 3 must lie inside b. The top byte is widened to unsigned before the
// shift, so a set high bit stays out of an int's sign.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(BlockStream, SizeZeroIsPatchedAndPaddingIsPassedOver) {
  Sink s(true);
  BlockRWStream b;
  ASSERT_EQ(b.Create(&s, ChunkTag("VBLK"), 0, true), 1);
  ASSERT_EQ(b.Write(5, "hello"), 1);
  EXPECT_EQ(b.GetPosition(), 5);
  b.Close();
  EXPECT_EQ(b.GetStatus(), StreamStatus::Closed);
  // The length 5 with the top bit set, the mark of a chunk padded to 4 bytes: 8 + 5 = 13, so the
  // next chunk starts at 16.
  EXPECT_EQ(b.sizeField, 0x80000005u);
  EXPECT_EQ(Le32(s.bytes, 0), ChunkTag("VBLK"));
  EXPECT_EQ(Le32(s.bytes, 4), 0x80000005u);
  EXPECT_EQ(s.GetPosition(), 16);  // the next chunk starts here
  EXPECT_EQ(s.bytes.size(), 13u);  // padding not written on a seekable stream
}

TEST(BlockStream, UnseekableInnerGetsWrittenPaddingOnlyForAKnownSize) {
  Sink known(false);
  BlockRWStream b;
  ASSERT_EQ(b.Create(&known, ChunkTag("abcd"), 5, true), 1);
  ASSERT_EQ(b.Write(5, "12345"), 1);
  b.Close();
  // The sink can't be moved over the padding, so bytes 13 to 15 are written as zeros.
  ASSERT_EQ(known.bytes.size(), 16u);
  EXPECT_EQ(known.bytes[13], 0);
  EXPECT_EQ(known.bytes[15], 0);

  Sink unknown(false);
  ASSERT_EQ(b.Create(&unknown, ChunkTag("abcd"), 0, true), 1);
  ASSERT_EQ(b.Write(5, "12345"), 1);
  b.Close();
  EXPECT_EQ(unknown.bytes.size(), 13u);
  // A size of 0 means not known yet. Without a seek back to the header, the field keeps just the
  // flag bit.
  EXPECT_EQ(Le32(unknown.bytes, 4), 0x80000000u);
}

TEST(BlockStream, OddSizeWithoutFlagPadsToTwo) {
  Sink s(false);
  BlockRWStream b;
  ASSERT_EQ(b.Create(&s, ChunkTag("odd "), 3, false), 1);
  ASSERT_EQ(b.Write(3, "abc"), 1);
  b.Close();
  EXPECT_EQ(s.bytes.size(), 12u);
}

TEST(BlockStream, TransfersAreClippedAtAKnownSize) {
  Sink s(true);
  BlockRWStream b;
  ASSERT_EQ(b.Create(&s, ChunkTag("clip"), 4, true), 1);
  // Only 4 of the 10 bytes fit. The clipped transfer still returns 1, so the cut shows in the
  // status and lastCount; the next write, with no room left, returns 0.
  EXPECT_EQ(b.Write(10, "0123456789"), 1);
  EXPECT_EQ(b.GetStatus(), StreamStatus::EndOfData);
  EXPECT_EQ(b.lastCount, 4);
  EXPECT_EQ(b.Write(1, "x"), 0);
  EXPECT_EQ(b.lastCount, 0);
  // A seek past the end stops at the end, 4, and still returns 1; a negative one is refused and
  // changes the status.
  EXPECT_EQ(b.SetPosition(9), 1);
  EXPECT_EQ(b.GetStatus(), StreamStatus::EndOfData);
  EXPECT_EQ(b.GetPosition(), 4);
  EXPECT_EQ(b.SetPosition(-1), 0);
  EXPECT_EQ(b.GetStatus(), StreamStatus::Unsupported);
  b.Close();
  EXPECT_EQ(std::string(s.bytes.begin() + 8, s.bytes.begin() + 12), "0123");

  // Reading back: the same clipping.
  MemRWStream m(static_cast<int32_t>(s.bytes.size()), s.bytes.data());
  BlockRStream r;
  ASSERT_EQ(r.OpenExpect(&m, ChunkTag("clip")), 1);
  char buf[8] = {};
  EXPECT_EQ(r.Read(8, buf), 1);
  EXPECT_EQ(r.GetStatus(), StreamStatus::EndOfData);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(r.Read(1, buf), 0);
  EXPECT_EQ(r.SetPosition(1), 1);  // an in-range seek makes it usable again
  EXPECT_EQ(r.Read(2, buf), 1);
  EXPECT_EQ(std::string(buf, 2), "12");
}

TEST(BlockStream, WrongTagSkipsTheChunkFound) {
  Sink s(true);
  BlockRWStream w;
  w.Create(&s, ChunkTag("aaaa"), 0, true);
  w.Write(6, "123456");
  w.Close();
  w.Create(&s, ChunkTag("bbbb"), 0, true);
  w.Write(1, "z");
  w.Close();
  MemRWStream m(static_cast<int32_t>(s.bytes.size()), s.bytes.data());
  BlockRStream r;
  // The chunk found is passed over all the same: 8 + 6 = 14, padded to 16, where the wanted chunk
  // begins, so asking again succeeds.
  EXPECT_EQ(r.OpenExpect(&m, ChunkTag("bbbb")), 0);
  EXPECT_EQ(m.GetPosition(), 16);
  EXPECT_EQ(r.OpenExpect(&m, ChunkTag("bbbb")), 1);
  char c;
  EXPECT_EQ(r.Read(1, &c), 1);
  EXPECT_EQ(c, 'z');

  // A header cut short leaves the stream closed without an inner stream.
  MemRWStream shortMem(5, s.bytes.data());
  EXPECT_EQ(r.Open(&shortMem), 0);
  EXPECT_EQ(r.inner, nullptr);
  EXPECT_EQ(r.Read(1, &c), 0);
}

}  // namespace
