// Our LZH coder against an independent implementation of the same published coding: the LHA
// library's -lh1- decoder must read what we write, and our decoder must agree with it.
#include <gtest/gtest.h>

#include <lha_decoder.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "services/lzh_stream.h"
#include "services/stream_io.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Encode(const Bytes& in) {
  BufferWStream out;
  LZHWStream w(&out);
  if (!in.empty()) {
    EXPECT_EQ(w.Write(static_cast<int32_t>(in.size()), in.data()), 1);
  }
  w.Close();
  return out.bytes;
}

struct Source {
  const Bytes* bytes;
  size_t at = 0;
};

size_t Feed(void* buf, size_t len, void* data) {
  auto* s = static_cast<Source*>(data);
  const size_t n = std::min(len, s->bytes->size() - s->at);
  std::memcpy(buf, s->bytes->data() + s->at, n);
  s->at += n;
  return n;
}

Bytes DecodeWithLha(const Bytes& coded, size_t size) {
  char name[] = "-lh1-";
  LHADecoderType* type = lha_decoder_for_name(name);
  EXPECT_NE(type, nullptr);
  if (!type) return {};
  Source src{&coded};
  LHADecoder* d = lha_decoder_new(type, Feed, &src, size);
  Bytes out(size);
  size_t got = 0;
  while (got < size) {
    const size_t n = lha_decoder_read(d, out.data() + got, size - got);
    if (n == 0) break;
    got += n;
  }
  lha_decoder_free(d);
  out.resize(got);
  return out;
}

Bytes DecodeOurs(const Bytes& coded, size_t size) {
  MemRWStream status(0, nullptr);
  LZHRStream r;
  r.Attach(&status, coded.data(), coded.size());
  Bytes out(size);
  EXPECT_EQ(r.Read(static_cast<int32_t>(size), out.data()), 1);
  return out;
}

// Inputs long and varied enough that the frequency counts reach the tree's rebuild point
// (0x8000) many times over, with long matches, literals of every value and plain text, and
// short texts.
std::vector<std::pair<std::string, Bytes>> Inputs() {
  std::vector<std::pair<std::string, Bytes>> v;
  Bytes text;
  const char* words[] = {"Sopwith ", "Camel ", "Fokker ", "triplane ", "squadron ", "aerodrome ", "patrol ", "\n"};
  std::mt19937 g(11);
  while (text.size() < 900000) {
    const char* w = words[g() % 8];
    text.insert(text.end(), w, w + std::strlen(w));
  }
  v.emplace_back("text", text);
  // Short entries end while the tree is young and its top still moves with most symbols.
  for (const size_t n : {size_t{1} << 10, size_t{5} << 10, size_t{64} << 10})
    v.emplace_back("text of " + std::to_string(n), Bytes(text.begin() + 777, text.begin() + 777 + static_cast<std::ptrdiff_t>(n)));
  Bytes noise(200000);
  for (auto& b : noise) b = static_cast<uint8_t>(g());
  v.emplace_back("noise", noise);
  Bytes runs;
  for (int i = 0; i < 3000; ++i) runs.insert(runs.end(), 1 + g() % 200, static_cast<uint8_t>(g() % 4));
  v.emplace_back("runs", runs);
  v.emplace_back("one byte", Bytes{0x7f});
  return v;
}

TEST(LzhReference, TheLhaLibraryDecodesWhatWeCodeAndSoDoWe) {
  for (const auto& [what, in] : Inputs()) {
    SCOPED_TRACE(what);
    const Bytes coded = Encode(in);
    const Bytes theirs = DecodeWithLha(coded, in.size());
    ASSERT_EQ(theirs.size(), in.size());
    EXPECT_TRUE(theirs == in);
    EXPECT_TRUE(DecodeOurs(coded, in.size()) == in);
  }
}

}  // namespace
