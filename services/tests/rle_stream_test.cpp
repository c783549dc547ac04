/*
 * Checks the run-length writer and reader against bytes worked out by hand, then against each
 * other. A control byte with its top bit set repeats the byte after it as often as its low seven
 * bits say; otherwise it counts the literal bytes that follow. Encode collects the writer's output
 * in memory, and the reader tests decode from a MemRWStream.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "services/rle_stream.h"
#include "services/stream_io.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Encode(const Bytes& in) {
  BufferWStream c;
  RLEWStream w(&c);
  if (!in.empty()) { EXPECT_EQ(w.Write(static_cast<int32_t>(in.size()), in.data()), 1); }
  EXPECT_EQ(w.GetPosition(), static_cast<int32_t>(in.size()));
  // Must come before the buffer is read, since bytes still waiting for their block are not in it
  // yet.
  w.Close();
  return c.bytes;
}

Bytes Of(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(RLEStream, CodesAsTheFormatSays) {
  // 200 equal bytes exceed the 127 one control byte can count, so they split into 0xFF (127) and
  // 0xC9 (73). A pair, as in AAB, joins the literal block.
  struct Case {
    Bytes in, out;
  } cases[] = {
      {Of("AAAAAB"), {0x85, 'A', 0x01, 'B'}},
      {Of("ABAB"), {0x04, 'A', 'B', 'A', 'B'}},
      {Bytes(200, 0x78), {0xFF, 0x78, 0xC9, 0x78}},
      {Of("AAB"), {0x03, 'A', 'A', 'B'}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode(c.in), c.out);

  Bytes alternating(130);
  for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = static_cast<uint8_t>(i);
  Bytes coded = Encode(alternating);
  // Without runs the 130 bytes split into 126 + 4, each block with its control byte; the second
  // stands at index 127.
  ASSERT_EQ(coded.size(), 130u + 2);
  EXPECT_EQ(coded[0], 126);
  EXPECT_EQ(coded[127], 4);

  // 125 waiting bytes plus a run of two make the one 127-byte block.
  Bytes in = alternating;
  in.resize(125);
  in.push_back(200);
  in.push_back(200);
  in.push_back(201);
  coded = Encode(in);
  EXPECT_EQ(coded[0], 127);
}

TEST(RLEStream, FlushingTwiceWritesNothingMore) {
  BufferWStream c;
  RLEWStream w(&c);
  ASSERT_EQ(w.Write(3, "xyz"), 1);
  ASSERT_EQ(w.Flush(), 1);
  const size_t n = c.bytes.size();
  ASSERT_EQ(w.Flush(), 1);
  EXPECT_EQ(c.bytes.size(), n);
  EXPECT_EQ(w.SetPosition(3), 1);
  EXPECT_EQ(w.SetPosition(0), 0);
  EXPECT_EQ(w.GetStatus(), StreamStatus::Unsupported);
}

TEST(RLEStream, DecodesInPiecesAndAgainAfterSeekingBack) {
  Bytes coded = {0x85, 'A', 0x01, 'B'};
  MemRWStream m(4, coded.data());
  RLERStream r(&m);
  char buf[8];
  ASSERT_EQ(r.Read(3, buf), 1);
  EXPECT_EQ(std::string(buf, 3), "AAA");
  EXPECT_EQ(r.GetPosition(), 3);
  // Two of the five As are left from the first read, so this one crosses into the literal record.
  ASSERT_EQ(r.Read(3, buf), 1);
  EXPECT_EQ(std::string(buf, 3), "AAB");
  EXPECT_EQ(r.Read(1, buf), 0);
  EXPECT_EQ(r.GetStatus(), StreamStatus::EndOfData);
  ASSERT_EQ(r.SetPosition(1), 1);
  ASSERT_EQ(r.Read(5, buf), 1);
  EXPECT_EQ(std::string(buf, 5), "AAAAB");
  EXPECT_EQ(r.Write(1, buf), 0);
  EXPECT_EQ(r.GetStatus(), StreamStatus::Unsupported);
  RLERStream none;
  EXPECT_EQ(none.GetStatus(), StreamStatus::NotAttached);
  EXPECT_EQ(none.Read(1, buf), 0);
}

TEST(RLEStream, EmptyRecordsDecodeToNothingAndShortInputFails) {
  // 0x00 is a literal of no bytes; 0x80 is a run of none that still uses up its value byte q.
  Bytes coded = {0x00, 0x80, 'q', 0x02, 'h', 'i', 0x83};
  MemRWStream m(static_cast<int32_t>(coded.size()), coded.data());
  RLERStream r(&m);
  char buf[4];
  ASSERT_EQ(r.Read(2, buf), 1);
  EXPECT_EQ(std::string(buf, 2), "hi");
  EXPECT_EQ(r.Read(1, buf), 0);  // the run's value byte is missing
  EXPECT_NE(r.GetStatus(), StreamStatus::Ok);
}

TEST(RLEStream, RandomDataRoundTrips) {
  std::mt19937 g(3);
  for (int round = 0; round < 20; ++round) {
    Bytes in(g() % 3000);
    for (auto& b : in) b = static_cast<uint8_t>(g() % 3 == 0 ? g() : 'r');
    Bytes coded = Encode(in);
    MemRWStream m(static_cast<int32_t>(coded.size()), coded.data());
    RLERStream r(&m);
    Bytes out(in.size());
    if (!in.empty()) { ASSERT_EQ(r.Read(static_cast<int32_t>(out.size()), out.data()), 1); }
    EXPECT_EQ(out, in);
  }
}

}  // namespace
