#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "services/lzh_stream.h"
#include "services/stream_io.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes in uneven pieces so the coder resumes mid-token.
Bytes Encode(const Bytes& in, size_t piece = 777) {
  BufferWStream c;
  LZHWStream w(&c);
  for (size_t at = 0; at < in.size(); at += piece) {
    size_t n = std::min(piece, in.size() - at);
    EXPECT_EQ(w.Write(static_cast<int32_t>(n), in.data() + at), 1);
  }
  EXPECT_EQ(w.GetPosition(), static_cast<int32_t>(in.size()));
  EXPECT_EQ(w.Flush(), 1);
  EXPECT_EQ(w.GetStatus(), StreamStatus::NotAttached);
  EXPECT_EQ(w.Write(1, "x"), 0);
  return c.bytes;
}

Bytes DecodeStream(Bytes coded, size_t n) {
  MemRWStream m(static_cast<int32_t>(coded.size()), coded.data());
  LZHRStream r(&m);
  Bytes out(n);
  EXPECT_EQ(r.Read(static_cast<int32_t>(n), out.data()), 1);
  return out;
}

Bytes DecodeMemory(const Bytes& coded, size_t n) {
  // An exact-size copy, so any read past the coded bytes is caught by the sanitizer.
  auto exact = std::make_unique<uint8_t[]>(coded.size());
  if (!coded.empty()) std::memcpy(exact.get(), coded.data(), coded.size());
  MemRWStream status(0, exact.get());
  LZHRStream r;
  r.Attach(&status, exact.get(), coded.size());
  Bytes out(n);
  EXPECT_EQ(r.Read(static_cast<int32_t>(n), out.data()), 1);
  return out;
}

TEST(LZHStream, EmptyInputCodesAsOneZeroByte) {
  EXPECT_EQ(Encode({}), Bytes{0});
}

TEST(LZHStream, EveryKindOfInputRoundTripsThroughStreamAndMemory) {
  std::mt19937 g(11);
  std::vector<Bytes> inputs;
  inputs.push_back({0x41});
  inputs.push_back(Bytes(1000, ' '));
  Bytes noise(70000);
  for (auto& b : noise) b = static_cast<uint8_t>(g());
  inputs.push_back(noise);
  Bytes text;
  const char* words[] = {"Sopwith ", "Camel ", "Pfalz ", "Halberstadt ", "\n"};
  while (text.size() < 300000) {
    const char* w = words[g() % 5];
    text.insert(text.end(), w, w + std::strlen(w));
  }
  inputs.push_back(text);
  // Strongly skewed symbol counts: deep Huffman trees and many rebuilds.
  Bytes skewed;
  for (int i = 0; i < 400000; ++i) {
    int sym = 0;
    while (sym < 40 && (g() & 1)) ++sym;
    skewed.push_back(static_cast<uint8_t>(sym * 5 + (g() % 7 == 0 ? g() % 5 : 0)));
  }
  inputs.push_back(skewed);
  for (const Bytes& in : inputs) {
    SCOPED_TRACE(in.size());
    Bytes coded = Encode(in);
    EXPECT_EQ(coded.back(), 0);
    EXPECT_EQ(DecodeStream(coded, in.size()), in);
    EXPECT_EQ(DecodeMemory(coded, in.size()), in);
  }
}

// Reads of every size around the longest match: a read may end anywhere in a match or a
// literal, and the next goes on from there.
TEST(LZHStream, ReadsInPiecesOfAnySizeGiveTheSameBytes) {
  std::mt19937 g(23);
  Bytes in;
  const char* words[] = {"Albatros ", "Hannover ", "Roland ", "\r\n"};
  while (in.size() < 150000) {
    if (g() % 6 == 0) {
      in.insert(in.end(), g() % 70, static_cast<uint8_t>(g()));
    } else if (g() % 9 == 0) {
      for (int i = 0; i < 20; ++i) in.push_back(static_cast<uint8_t>(g()));
    } else {
      const char* w = words[g() % 4];
      in.insert(in.end(), w, w + std::strlen(w));
    }
  }
  const Bytes coded = Encode(in);
  const size_t pieces[] = {1, 2, 59, 60, 61, 63, 64, 65, 121, 500, 4097};
  for (bool fromMemory : {true, false}) {
    SCOPED_TRACE(fromMemory);
    MemRWStream m(static_cast<int32_t>(coded.size()), const_cast<uint8_t*>(coded.data()));
    LZHRStream r;
    if (fromMemory) {
      r.Attach(&m, coded.data(), coded.size());
    } else {
      r.Attach(&m);
    }
    Bytes out(in.size());
    size_t at = 0;
    for (size_t k = 0; at < in.size(); ++k) {
      const size_t n = std::min(pieces[k % std::size(pieces)], in.size() - at);
      ASSERT_EQ(r.Read(static_cast<int32_t>(n), out.data() + at), 1) << at;
      at += n;
    }
    EXPECT_TRUE(out == in);
  }
}

// Damaged or foreign coded bytes decode to the same bytes, and stop at the same place, whether
// they are taken from memory or read through a stream.
TEST(LZHStream, ArbitraryCodedBytesDecodeAlikeFromMemoryAndThroughAStream) {
  std::mt19937 g(29);
  for (size_t size : {size_t{3}, size_t{700}, size_t{65536}}) {
    SCOPED_TRACE(size);
    Bytes coded(size);
    for (auto& b : coded) b = static_cast<uint8_t>(g());
    const auto want = static_cast<int32_t>(size * 40);
    auto exact = std::make_unique<uint8_t[]>(size);
    std::memcpy(exact.get(), coded.data(), size);
    MemRWStream status(0, nullptr);
    LZHRStream fromMemory;
    fromMemory.Attach(&status, exact.get(), size);
    Bytes a(static_cast<size_t>(want)), b(static_cast<size_t>(want));
    const int wholeA = fromMemory.Read(want, a.data());
    MemRWStream m(static_cast<int32_t>(size), coded.data());
    LZHRStream fromStream(&m);
    const int wholeB = fromStream.Read(want, b.data());
    EXPECT_EQ(wholeA, wholeB);
    EXPECT_EQ(fromMemory.GetStatus(), fromStream.GetStatus());
    ASSERT_EQ(fromMemory.GetPosition(), fromStream.GetPosition());
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + fromMemory.GetPosition(), b.begin()));
  }
}

TEST(LZHStream, SpacesAtTheStartMatchTheInitialWindow) {
  Bytes coded = Encode(Bytes(1000, ' '));
  EXPECT_LT(coded.size(), 60u);  // 17 matches of at most 60 bytes
}

TEST(LZHStream, CodedBytesThatRunOutFailTheReadInsteadOfDecodingZeros) {
  Bytes in(5000);
  std::mt19937 g(5);
  for (auto& b : in) b = static_cast<uint8_t>(g() % 16);
  Bytes coded = Encode(in);
  // The final zero byte is padding the bit buffer's look-ahead may do without.
  for (size_t keep : {coded.size(), coded.size() - 1}) {
    SCOPED_TRACE(keep);
    EXPECT_EQ(DecodeMemory(Bytes(coded.begin(), coded.begin() + static_cast<long>(keep)), in.size()), in);
  }
  for (size_t keep : {size_t{0}, size_t{1}, coded.size() / 2}) {
    SCOPED_TRACE(keep);
    // An exact-size copy, so any read past the coded bytes is caught by the sanitizer.
    auto exact = std::make_unique<uint8_t[]>(keep + 1);
    std::memcpy(exact.get(), coded.data(), keep);
    MemRWStream status(0, exact.get());
    LZHRStream r;
    r.Attach(&status, exact.get(), keep);
    Bytes out(in.size());
    EXPECT_EQ(r.Read(static_cast<int32_t>(in.size()), out.data()), 0);
    EXPECT_EQ(r.GetStatus(), StreamStatus::Error);
    const auto decoded = static_cast<size_t>(r.GetPosition());
    EXPECT_LT(decoded, in.size());
    if (keep == coded.size() / 2) {
      // What the half that is there codes comes out right before the read gives up.
      EXPECT_GT(decoded, in.size() / 4);
      EXPECT_TRUE(std::equal(in.begin(), in.begin() + static_cast<long>(in.size() / 4), out.begin()));
    }
  }
}

TEST(LZHStream, SeekingBackDecodesTheSameBytesAgain) {
  Bytes in;
  for (int i = 0; i < 20000; ++i) in.push_back(static_cast<uint8_t>((i * 7) % 251));
  Bytes coded = Encode(in);
  MemRWStream m(static_cast<int32_t>(coded.size()), coded.data());
  LZHRStream r;
  r.Attach(&m, coded.data(), coded.size());
  Bytes part(3000);
  ASSERT_EQ(r.Read(3000, part.data()), 1);
  ASSERT_EQ(r.SetPosition(1234), 1);
  EXPECT_EQ(r.GetPosition(), 1234);
  ASSERT_EQ(r.Read(3000, part.data()), 1);
  EXPECT_EQ(Bytes(in.begin() + 1234, in.begin() + 4234), part);
  ASSERT_EQ(r.SetPosition(15000), 1);
  ASSERT_EQ(r.Read(10, part.data()), 1);
  EXPECT_EQ(0, std::memcmp(part.data(), in.data() + 15000, 10));
  EXPECT_EQ(r.Query(StreamQuery::Kind), 9);
  r.Close();
  EXPECT_EQ(r.GetStatus(), StreamStatus::NotAttached);
  EXPECT_EQ(r.Read(1, part.data()), 0);
}

}  // namespace

namespace {

// Symbol counts growing like the Fibonacci numbers make the adaptive tree deeper than 16
// levels, so codes longer than 16 bits must come through whole.
TEST(LZHCoderTest, DeepTreeCodesRoundTrip) {
  std::vector<int> symbols;
  int a = 377, b = 610;
  for (int k = 0; k < 8; ++k) {
    for (int i = 0; i < a; ++i) symbols.push_back(256 + k);
    int next = a + b;
    a = b;
    b = next;
  }
  for (int i = 0; i < 300; ++i) symbols.push_back(i % 256);  // the rare ones
  std::mt19937 g(9);
  std::shuffle(symbols.begin(), symbols.end() - 300, g);
  BufferWStream c;
  auto enc = std::make_unique<LZHCoder>();
  enc->Start(&c, nullptr, 0);
  for (int s : symbols) enc->EncodeChar(s);
  enc->Finish();
  auto dec = std::make_unique<LZHCoder>();
  dec->Start(nullptr, c.bytes.data(), c.bytes.size());
  for (size_t i = 0; i < symbols.size(); ++i) {
    ASSERT_EQ(dec->DecodeChar(), symbols[i]) << i;
  }
}

}  // namespace
