#include "services/lzh_stream.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <emmintrin.h>

namespace {

constexpr int kN = LZHCoder::kN;
constexpr int kF = LZHCoder::kF;

// The fixed prefix code of the upper 6 position bits: lengths 3, 4, 5, 6, 7, 8 for
// 1, 3, 8, 12, 24 and 16 values, assigned in ascending order.
struct PositionCode {
  std::array<uint8_t, 64> length{}, code{};
  std::array<uint8_t, 256> decodeValue{}, decodeLength{};
  constexpr PositionCode() {
    const int counts[6] = {1, 3, 8, 12, 24, 16};
    int v = 0, c = 0, len = 3;
    for (int g = 0; g < 6; ++g, ++len) {
      if (g > 0) c <<= 1;
      for (int k = 0; k < counts[g]; ++k, ++v, ++c) {
        length[v] = static_cast<uint8_t>(len);
        code[v] = static_cast<uint8_t>(c);
        int first = c << (8 - len), n = 1 << (8 - len);
        for (int i = 0; i < n; ++i) {
          decodeValue[first + i] = static_cast<uint8_t>(v);
          decodeLength[first + i] = static_cast<uint8_t>(len);
        }
      }
    }
  }
};
constexpr PositionCode kPosition;
static_assert(kPosition.code[1] == 0b0010 && kPosition.code[4] == 0b01010 && kPosition.code[63] == 0xFF);

// The last position of the run of equal counts that starts at `from`. The counts ascend and
// end with 0xFFFF, which no run reaches, and the array has 16 entries of room past that.
[[gnu::always_inline]] inline unsigned LastOfRun(const uint16_t* freq, unsigned from) {
  const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(freq + from));
  const __m128i key = _mm_shuffle_epi32(_mm_shufflelo_epi16(head, 0), 0);
  const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(freq + from + 8));
  unsigned equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(head, key))) |
                   static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(next, key))) << 16;
  while (equal == 0xFFFFFFFFu) [[unlikely]] {
    from += 16;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(freq + from));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(freq + from + 8));
    equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(a, key))) |
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(b, key))) << 16;
  }
  return from + (static_cast<unsigned>(__builtin_ctz(~equal)) >> 1) - 1;
}

// sizeof(T) to 2 * sizeof(T) bytes in two moves of T, the second overlapping the first.
template <class T>
[[gnu::always_inline]] inline void CopyEnds(uint8_t* to, const uint8_t* from, unsigned n) {
  T a, b;
  std::memcpy(&a, from, sizeof(T));
  std::memcpy(&b, from + n - sizeof(T), sizeof(T));
  std::memcpy(to, &a, sizeof(T));
  std::memcpy(to + n - sizeof(T), &b, sizeof(T));
}

// Copies 1 to 64 bytes between buffers that do not overlap, in at most four 16-byte moves.
[[gnu::always_inline]] inline void CopyShort(uint8_t* to, const uint8_t* from, unsigned n) {
  if (n >= 16) {
    for (unsigned i = 0; i + 16 < n; i += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16)));
  } else if (n >= 8) {
    CopyEnds<uint64_t>(to, from, n);
  } else if (n >= 4) {
    CopyEnds<uint32_t>(to, from, n);
  } else {
    for (unsigned i = 0; i < n; ++i) to[i] = from[i];
  }
}

}  // namespace

// ---- LZHCoder

// Leaves are kept at every second entry past the nodes, so that a node exchange can re-point
// the parent link of a second child without asking whether it is a leaf.
void LZHCoder::Start(StreamIO* s, const uint8_t* memory, size_t memorySize) {
  stream_ = s;
  mem_ = memory;
  memEnd_ = memory ? memory + memorySize : nullptr;
  getBuf_ = putBuf_ = 0;
  getLen_ = putLen_ = 0;
  overrun_ = 0;
  outLen_ = 0;
  for (unsigned i = 0; i < kChars; ++i) {
    freq_[i] = 1;
    son_[i] = static_cast<uint16_t>(LeafLink(i));
    prnt_[LeafLink(i)] = static_cast<uint16_t>(i);
  }
  for (unsigned i = 0, j = kChars; j <= kRoot; i += 2, ++j) {
    freq_[j] = static_cast<uint16_t>(freq_[i] + freq_[i + 1]);
    son_[j] = static_cast<uint16_t>(i);
    prnt_[i] = prnt_[i + 1] = static_cast<uint16_t>(j);
  }
  for (unsigned i = kT; i < kPadNode; ++i) freq_[i] = 0xFFFF;
  freq_[kPadNode] = 0;
  freq_[kPadNode + 1] = 0xFFFF;
  prnt_[kRoot] = 0;
  std::memset(topIndex_, 0, sizeof topIndex_);
  topIndex_[0] = kNoTop;
  topNodeCount_ = 0;
  topStale_ = true;
  symbols_ = topBuiltAt_ = 0;
  topWait_ = topDue_ = kFirstTopWait;
}

void LZHCoder::MarkTopStale() {
  if (!topStale_) {
    if (symbols_ - topBuiltAt_ < topWait_ && topWait_ < kLongestTopWait) topWait_ *= 2;
    topDue_ = symbols_ + topWait_;
  }
  topStale_ = true;
  for (unsigned i = 0; i < topNodeCount_; ++i) topIndex_[topNodes_[i]] = 0;
  topNodeCount_ = 0;
}

// Only while the top is stale, so topIndex_ holds no numbers yet (MarkTopStale cleared them).
void LZHCoder::BuildTop() {
  // Depth first from the root: node, its depth, the bits that lead to it and its parent's number.
  struct Step {
    uint16_t node, depth, bits, parent;
  };
  Step stack[2 * kTopBits + 2];
  int sp = 0;
  unsigned count = 0;
  stack[sp++] = {static_cast<uint16_t>(kRoot), 0, 0, 0};
  while (sp > 0) {
    const Step s = stack[--sp];
    const unsigned c = son_[s.node];
    if (c >= kT || s.depth == kTopBits) {
      const unsigned first = static_cast<unsigned>(s.bits) << (kTopBits - s.depth);
      const unsigned entry = s.node | static_cast<unsigned>(s.depth) << 10;
      for (unsigned i = 0; i < 1u << (kTopBits - s.depth); ++i) top_[first + i] = static_cast<uint16_t>(entry);
      continue;
    }
    const unsigned index = count++;
    topIndex_[s.node] = static_cast<uint8_t>(index + 1);
    topNodes_[index] = s.node;
    uint16_t* const path = topPath_[index];
    if (s.depth == 0) {
      std::fill(path, path + kTopPath, static_cast<uint16_t>(kPadNode));
    } else {
      std::copy(topPath_[s.parent - 1u], topPath_[s.parent - 1u] + kTopPath, path);
      path[kTopPath - s.depth] = s.node;
    }
    const uint16_t depth = static_cast<uint16_t>(s.depth + 1), me = static_cast<uint16_t>(index + 1);
    stack[sp++] = {static_cast<uint16_t>(c + 1), depth, static_cast<uint16_t>(s.bits << 1 | 1), me};
    stack[sp++] = {static_cast<uint16_t>(c), depth, static_cast<uint16_t>(s.bits << 1), me};
  }
  topNodeCount_ = count;
  topStale_ = false;
  topBuiltAt_ = symbols_;
}

void LZHCoder::Rebuild() {
  int j = 0;
  for (int i = 0; i < kT; ++i) {
    if (son_[i] >= kT) {
      freq_[j] = static_cast<uint16_t>((freq_[i] + 1) / 2);
      son_[j] = son_[i];
      ++j;
    }
  }
  for (int i = 0, jj = kChars; jj < kT; i += 2, ++jj) {
    uint16_t f = static_cast<uint16_t>(freq_[i] + freq_[i + 1]);
    freq_[jj] = f;
    int k = jj - 1;
    while (f < freq_[k]) --k;
    ++k;
    size_t n = static_cast<size_t>(jj - k);
    std::memmove(&freq_[k + 1], &freq_[k], n * sizeof freq_[0]);
    freq_[k] = f;
    std::memmove(&son_[k + 1], &son_[k], n * sizeof son_[0]);
    son_[k] = static_cast<uint16_t>(i);
  }
  for (unsigned i = 0; i < kT; ++i) {
    const unsigned k = son_[i];
    prnt_[k] = prnt_[k + 1] = static_cast<uint16_t>(i);
  }
  MarkTopStale();
}

// Node c, whose count has just become k, has passed the next node: it changes places with the
// last node of the run of equal counts there. Returns where it is now.
[[gnu::always_inline]] inline unsigned LZHCoder::Exchange(unsigned c, unsigned k) {
  uint16_t* const freq = freq_;
  const unsigned l = LastOfRun(freq, c + 1);
  if ((topIndex_[c] | topIndex_[l]) & ~kNoTop) [[unlikely]] MarkTopStale();
  freq[c] = freq[l];
  freq[l] = static_cast<uint16_t>(k);
  uint16_t* const prnt = prnt_;
  uint16_t* const son = son_;
  const unsigned i = son[c];
  const unsigned j = son[l];
  // The entry after a leaf's is unused, so both children are re-pointed either way.
  const uint32_t toL = l * 0x10001u, toC = c * 0x10001u;
  std::memcpy(prnt + i, &toL, 4);
  std::memcpy(prnt + j, &toC, 4);
  son[l] = static_cast<uint16_t>(i);
  son[c] = static_cast<uint16_t>(j);
  return l;
}

unsigned LZHCoder::ExchangeAbove(unsigned c, unsigned k) { return Exchange(c, k); }

// Counts the symbol whose leaf sits at node c: every node on the way up gains one, and one that
// passes the next node first changes places with it. A leaf nearly always does; the nodes above
// seldom.
[[gnu::always_inline]] inline void LZHCoder::UpdateFrom(unsigned c) {
  uint16_t* const freq = freq_;
  const uint16_t* const prnt = prnt_;
  unsigned k = freq[c] + 1u;
  freq[c] = static_cast<uint16_t>(k);
  if (k > freq[c + 1]) c = Exchange(c, k);
  c = prnt[c];
  for (;;) {
    unsigned top;
    while ((top = topIndex_[c]) == 0) {
      k = freq[c] + 1u;
      freq[c] = static_cast<uint16_t>(k);
      if (k > freq[c + 1]) [[unlikely]] c = ExchangeAbove(c, k);
      c = prnt[c];
    }
    if (top == kNoTop) return;
    // From a top node on the way up is known.
    const uint16_t* const path = topPath_[top - 1];
    freq[kPadNode] = 0;
    unsigned i = 0;
    for (; i < kTopPath; ++i) {
      const unsigned node = path[i];
      k = freq[node] + 1u;
      freq[node] = static_cast<uint16_t>(k);
      if (k > freq[node + 1]) [[unlikely]] break;
    }
    if (i == kTopPath) {
      ++freq[kRoot];  // the root never changes places
      return;
    }
    // An exchange up here: the rest of the way through the parent links.
    c = prnt[ExchangeAbove(path[i], k)];
  }
}

void LZHCoder::Update(int c) {
  if (freq_[kRoot] == 0x8000) Rebuild();
  UpdateFrom(prnt_[LeafLink(static_cast<unsigned>(c))]);
}

[[gnu::always_inline]] inline uint8_t LZHCoder::NextByte() {
  if (mem_) {
    if (mem_ < memEnd_) return *mem_++;
    ++overrun_;
    return 0;
  }
  uint8_t b = 0;
  if (!stream_ || !stream_->Read(1, &b)) {
    ++overrun_;
    return 0;
  }
  return b;
}

[[gnu::always_inline]] inline void LZHCoder::Fill() {
  if (mem_ && memEnd_ - mem_ >= 8) {
    // Eight bytes in one load; the bits below getLen_ already hold the next of them.
    uint64_t v;
    std::memcpy(&v, mem_, 8);
    getBuf_ |= __builtin_bswap64(v) >> getLen_;
    mem_ += (63 - getLen_) >> 3;
    getLen_ |= 56;
    return;
  }
  while (getLen_ <= 8) {
    getBuf_ |= static_cast<uint64_t>(NextByte()) << (56 - getLen_);
    getLen_ += 8;
  }
}

[[gnu::always_inline]] inline int LZHCoder::GetBit() {
  if (getLen_ <= 8) Fill();
  const int bit = static_cast<int>(getBuf_ >> 63);
  getBuf_ <<= 1;
  --getLen_;
  return bit;
}

int LZHCoder::GetByte() {
  if (getLen_ <= 8) Fill();
  const int b = static_cast<int>(getBuf_ >> 56);
  getBuf_ <<= 8;
  getLen_ -= 8;
  return b;
}

int LZHCoder::DecodeChar() {
  // The walk down the tree with the bit buffer in registers.
  uint64_t buf = getBuf_;
  int len = getLen_;
  unsigned node = 0;
  unsigned c = son_[kRoot];
  while (c < kT) {
    if (len <= 8) {
      getBuf_ = buf;
      getLen_ = len;
      Fill();
      buf = getBuf_;
      len = getLen_;
    }
    node = c + static_cast<unsigned>(buf >> 63);
    buf <<= 1;
    --len;
    c = son_[node];
  }
  getBuf_ = buf;
  getLen_ = len;
  if (freq_[kRoot] == 0x8000) {
    Rebuild();
    node = prnt_[c];
  }
  UpdateFrom(node);
  return static_cast<int>((c - kT) >> 1);
}

int32_t LZHCoder::DecodeTokens(uint8_t* out, int32_t room, uint8_t* ring, int& rAt) {
  const uint16_t* const son = son_;
  uint64_t buf = getBuf_;
  int len = getLen_;
  const uint8_t* mem = mem_;
  const uint8_t* const end = memEnd_;
  unsigned r = static_cast<unsigned>(rAt);
  if (mem == nullptr || room < kF) return 0;
  uint8_t* o = out;
  uint8_t* const oLast = out + (room - kF);
  // A code is at most 21 bits long: a leaf at depth d means a root count of at least the
  // Fibonacci number F(d + 2), and the root's count never passes 0x8000. With a position that
  // makes 35 bits, so a buffer refilled to 56 bits holds any token.
  while (o <= oLast && end - mem >= 8) {
    uint64_t v;
    std::memcpy(&v, mem, 8);
    buf |= __builtin_bswap64(v) >> len;
    mem += (63 - len) >> 3;
    len |= 56;

    if (topStale_ && symbols_ >= topDue_) [[unlikely]] BuildTop();
    ++symbols_;
    // While the table is stale the walk starts at the root (depth 0).
    const unsigned entry = topStale_ ? static_cast<unsigned>(kRoot) : top_[buf >> (64 - kTopBits)];
    unsigned node = entry & 0x3FF;
    int taken = static_cast<int>(entry >> 10);
    buf <<= taken;
    unsigned c = son[node];
    while (c < kT) {
      node = c + static_cast<unsigned>(buf >> 63);
      buf <<= 1;
      ++taken;
      c = son[node];
    }
    len -= taken;
    if (freq_[kRoot] == 0x8000) [[unlikely]] {
      Rebuild();
      node = prnt_[c];
    }
    UpdateFrom(node);
    const unsigned symbol = (c - kT) >> 1;

    if (symbol < 256) {
      ring[r] = static_cast<uint8_t>(symbol);
      r = (r + 1) & (kN - 1);
      *o++ = static_cast<uint8_t>(symbol);
      continue;
    }
    const unsigned top = static_cast<unsigned>(buf >> 56);
    const unsigned codeLength = kPosition.decodeLength[top];
    const unsigned distance =
        ((static_cast<unsigned>(kPosition.decodeValue[top]) << 6) | (static_cast<unsigned>(buf >> (58 - codeLength)) & 0x3F)) + 1;
    buf <<= codeLength + 6;
    len -= static_cast<int>(codeLength + 6);

    // The match's bytes as a sequential copy would give them: the first `distance` come from
    // the window as it was, the rest repeat them.
    const unsigned length = symbol - 253;
    uint8_t* const to = o;
    const unsigned from = (r - distance) & (kN - 1);
    const unsigned head = std::min(length, distance);
    if (from + head <= static_cast<unsigned>(kN)) {
      CopyShort(to, ring + from, head);
    } else {
      for (unsigned i = 0; i < head; ++i) to[i] = ring[(from + i) & (kN - 1)];
    }
    for (unsigned done = head; done < length;) {
      const unsigned part = std::min(done, length - done);
      CopyShort(to + done, to, part);
      done += part;
    }
    if (r + length <= static_cast<unsigned>(kN)) {
      CopyShort(ring + r, to, length);
    } else {
      const unsigned first = kN - r;
      CopyShort(ring + r, to, first);
      CopyShort(ring, to + first, length - first);
    }
    r = (r + length) & (kN - 1);
    o += length;
  }
  getBuf_ = buf;
  getLen_ = len;
  mem_ = mem;
  rAt = static_cast<int>(r);
  return static_cast<int32_t>(o - out);
}

int LZHCoder::DecodePosition() {
  int i = GetByte();
  int v = kPosition.decodeValue[i];
  int j = kPosition.decodeLength[i] - 2;
  while (j-- > 0) i = (i << 1) + GetBit();
  return (v << 6) | (i & 0x3F);
}

void LZHCoder::PutBits(uint32_t bits, int count) {
  // The bit buffer holds fewer than 8 bits between calls, so 24 at a time always fit.
  while (count > 0) {
    int n = std::min(count, 24);
    count -= n;
    putBuf_ = (putBuf_ << n) | ((bits >> count) & ((1u << n) - 1));
    putLen_ += n;
    while (putLen_ >= 8) {
      putLen_ -= 8;
      out_[outLen_++] = static_cast<uint8_t>(putBuf_ >> putLen_);
      if (outLen_ == static_cast<int>(sizeof out_)) FlushOut();
    }
    putBuf_ &= (1u << putLen_) - 1;
  }
}

void LZHCoder::FlushOut() {
  if (outLen_ > 0 && stream_) stream_->Write(outLen_, out_);
  outLen_ = 0;
}

void LZHCoder::EncodeChar(int c) {
  // The path from the leaf up to the root; deep trees can pass 16 bits, so collect up to 64.
  uint64_t code = 0;
  int length = 0;
  unsigned k = prnt_[LeafLink(static_cast<unsigned>(c))];
  do {
    code |= static_cast<uint64_t>(k & 1) << length;
    ++length;
    k = prnt_[k];
  } while (k != kRoot);
  if (length > 32) {
    PutBits(static_cast<uint32_t>(code >> 32), length - 32);
    length = 32;
  }
  PutBits(static_cast<uint32_t>(code), length);
  Update(c);
}

void LZHCoder::EncodePosition(int p) {
  int v = p >> 6;
  PutBits(kPosition.code[v], kPosition.length[v]);
  PutBits(static_cast<uint32_t>(p & 0x3F), 6);
}

void LZHCoder::Finish() {
  if (putLen_ > 0) {
    out_[outLen_++] = static_cast<uint8_t>(putBuf_ << (8 - putLen_));
    if (outLen_ == static_cast<int>(sizeof out_)) FlushOut();
    putBuf_ = 0;
    putLen_ = 0;
  }
  out_[outLen_++] = 0;
  FlushOut();
}

// ---- LZHRStream

LZHRStream::LZHRStream()
    : FilterStream(9, true), coder_(std::make_unique<LZHCoder>()), ring_(std::make_unique<uint8_t[]>(kN)) {
  status = StreamStatus::NotAttached;
}

void LZHRStream::Restart() {
  coder_->Start(inner, mem_, memSize_);
  std::memset(ring_.get(), ' ', kN - kF);
  std::memset(ring_.get() + (kN - kF), 0, kF);
  r_ = kN - kF;
  matchStart_ = matchLength_ = matchCopied_ = 0;
  pos = 0;
}

void LZHRStream::Attach(StreamIO* in, const void* memory, size_t memorySize) {
  Close();
  outputLimit_ = -1;
  inner = in;
  mem_ = static_cast<const uint8_t*>(memory);
  memSize_ = memory ? memorySize : 0;
  Restart();
  status = in ? in->GetStatus() : StreamStatus::NotAttached;
}

void LZHRStream::Close() {
  if (!inner) return;
  inner = nullptr;
  mem_ = nullptr;
  memSize_ = 0;
  status = StreamStatus::NotAttached;
}

int LZHRStream::Read(int32_t count, void* buffer) {
  if (!inner) return 0;
  status = inner->GetStatus();
  if (status != StreamStatus::Ok) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  uint8_t* const ring = ring_.get();
  LZHCoder* const coder = coder_.get();
  const int32_t allowed = AllowedOutput(count);
  int r = r_;
  int32_t n = 0;
  if (matchCopied_ == matchLength_) n = coder->DecodeTokens(out, allowed, ring, r);
  while (n < allowed) {
    if (matchCopied_ < matchLength_) {
      // The rest of a match as one run (it may overlap what it writes).
      const int32_t take = std::min<int32_t>(matchLength_ - matchCopied_, allowed - n);
      int from = matchStart_ + matchCopied_;
      for (int32_t i = 0; i < take; ++i) {
        const uint8_t b = ring[from++ & (kN - 1)];
        ring[r] = b;
        r = (r + 1) & (kN - 1);
        out[n + i] = b;
      }
      n += take;
      matchCopied_ += take;
      continue;
    }
    const int c = coder->DecodeChar();
    if (c < 256) {
      if (coder->RanOutOfInput()) break;
      const uint8_t b = static_cast<uint8_t>(c);
      ring[r] = b;
      r = (r + 1) & (kN - 1);
      out[n++] = b;
    } else {
      matchLength_ = c - 253;
      matchStart_ = (r - coder->DecodePosition() - 1) & (kN - 1);
      matchCopied_ = 0;
      if (coder->RanOutOfInput()) break;
    }
  }
  r_ = r;
  if (n < allowed) {
    // The coded bytes ran out: the data is damaged.
    pos += n;
    status = StreamStatus::Error;
    return 0;
  }
  pos += std::max<int32_t>(allowed, 0);
  if (allowed < count) {
    status = StreamStatus::EndOfData;
    return 0;
  }
  return 1;
}

int LZHRStream::SetPosition(int32_t p) {
  if (!inner) return 0;
  return SeekByReading(p);
}

// ---- LZHWStream

LZHWStream::LZHWStream()
    : FilterStream(10, false),
      coder_(std::make_unique<LZHCoder>()),
      text_(std::make_unique<uint8_t[]>(kN + kF - 1)),
      lson_(std::make_unique<int16_t[]>(kN + 1)),
      rson_(std::make_unique<int16_t[]>(kN + 257)),
      dad_(std::make_unique<int16_t[]>(kN + 1)) {
  status = StreamStatus::NotAttached;
}

void LZHWStream::Attach(StreamIO* out) {
  Close();
  inner = out;
  status = out ? out->GetStatus() : StreamStatus::NotAttached;
  coder_->Start(out, nullptr, 0);
  for (int i = kN + 1; i <= kN + 256; ++i) rson_[i] = kNil;
  for (int i = 0; i < kN; ++i) dad_[i] = kNil;
  std::memset(text_.get(), ' ', kN - kF);
  std::memset(text_.get() + (kN - kF), 0, kF + kF - 1);
  r_ = kN - kF;
  s_ = 0;
  lookCount_ = toTake_ = 0;
  matchLength_ = matchPosition_ = 0;
  filled_ = false;
  pos = 0;
}

void LZHWStream::Close() {
  if (inner) Flush();
}

void LZHWStream::InsertNode(int r) {
  const uint8_t* text = text_.get();
  const uint8_t* key = &text[r];
  int cmp = 1;
  int p = kN + 1 + key[0];
  rson_[r] = lson_[r] = kNil;
  matchLength_ = 0;
  for (;;) {
    int16_t* child = cmp >= 0 ? rson_.get() : lson_.get();
    if (child[p] != kNil) {
      p = child[p];
    } else {
      child[p] = static_cast<int16_t>(r);
      dad_[r] = static_cast<int16_t>(p);
      return;
    }
    // The first byte that differs, eight at a time: the window starts as one long run of spaces,
    // so a string often matches most of the look-ahead.
    const uint8_t* other = &text[p];
    int i = 1;
    for (; i + 8 <= kF; i += 8) {
      uint64_t a, b;
      std::memcpy(&a, key + i, 8);
      std::memcpy(&b, other + i, 8);
      if (a != b) break;
    }
    while (i < kF && key[i] == other[i]) ++i;
    cmp = i < kF ? key[i] - other[i] : 0;
    if (i > LZHCoder::kThreshold) {
      if (i > matchLength_) {
        matchPosition_ = ((r - p) & (kN - 1)) - 1;
        matchLength_ = i;
        if (i >= kF) break;
      }
      if (i == matchLength_) {
        int c = ((r - p) & (kN - 1)) - 1;
        if (c < matchPosition_) matchPosition_ = c;
      }
    }
  }
  // An equal string: r takes the node's place.
  dad_[r] = dad_[p];
  lson_[r] = lson_[p];
  rson_[r] = rson_[p];
  dad_[lson_[p]] = static_cast<int16_t>(r);
  dad_[rson_[p]] = static_cast<int16_t>(r);
  if (rson_[dad_[p]] == p) {
    rson_[dad_[p]] = static_cast<int16_t>(r);
  } else {
    lson_[dad_[p]] = static_cast<int16_t>(r);
  }
  dad_[p] = kNil;
}

void LZHWStream::DeleteNode(int p) {
  if (dad_[p] == kNil) return;
  int q;
  if (rson_[p] == kNil) {
    q = lson_[p];
  } else if (lson_[p] == kNil) {
    q = rson_[p];
  } else {
    q = lson_[p];
    if (rson_[q] != kNil) {
      do {
        q = rson_[q];
      } while (rson_[q] != kNil);
      rson_[dad_[q]] = lson_[q];
      dad_[lson_[q]] = dad_[q];
      lson_[q] = lson_[p];
      dad_[lson_[p]] = static_cast<int16_t>(q);
    }
    rson_[q] = rson_[p];
    dad_[rson_[p]] = static_cast<int16_t>(q);
  }
  dad_[q] = dad_[p];
  if (rson_[dad_[p]] == p) {
    rson_[dad_[p]] = static_cast<int16_t>(q);
  } else {
    lson_[dad_[p]] = static_cast<int16_t>(q);
  }
  dad_[p] = kNil;
}

void LZHWStream::FillTree() {
  for (int i = 1; i <= kF; ++i) InsertNode(r_ - i);
  InsertNode(r_);
  filled_ = true;
  toTake_ = 0;
}

void LZHWStream::CodeToken() {
  if (matchLength_ > lookCount_) matchLength_ = lookCount_;
  if (matchLength_ <= LZHCoder::kThreshold) {
    matchLength_ = 1;
    coder_->EncodeChar(text_[r_]);
  } else {
    coder_->EncodeChar(253 + matchLength_);
    coder_->EncodePosition(matchPosition_);
  }
  toTake_ = matchLength_;
}

// Moves the window on by one byte whose new value is already stored at s_ (or none at the end).
void LZHWStream::Advance(bool insert) {
  s_ = (s_ + 1) & (kN - 1);
  r_ = (r_ + 1) & (kN - 1);
  if (insert) InsertNode(r_);
}

int LZHWStream::Write(int32_t count, const void* data) {
  if (status != StreamStatus::Ok || !inner) return 0;
  if (count <= 0) return 1;
  const auto* in = static_cast<const uint8_t*>(data);
  int32_t i = 0;
  if (!filled_) {
    while (lookCount_ < kF && i < count) text_[r_ + lookCount_++] = in[i++];
    pos += i;
    if (lookCount_ < kF) return 1;
    FillTree();
  }
  uint8_t* text = text_.get();
  for (;;) {
    if (toTake_ == 0) {
      if (i == count) return 1;
      CodeToken();
    }
    while (toTake_ > 0) {
      if (i == count) return 1;
      uint8_t c = in[i++];
      DeleteNode(s_);
      text[s_] = c;
      if (s_ < kF - 1) text[s_ + kN] = c;
      Advance(true);
      ++pos;
      --toTake_;
    }
  }
}

int LZHWStream::Flush() {
  if (!inner) return 0;
  if (!filled_ && lookCount_ > 0) FillTree();
  auto drain = [this] {
    while (toTake_ > 0) {
      DeleteNode(s_);
      --lookCount_;
      --toTake_;
      Advance(lookCount_ > 0);
    }
  };
  drain();
  while (lookCount_ > 0) {
    CodeToken();
    drain();
  }
  coder_->Finish();
  inner = nullptr;
  status = StreamStatus::NotAttached;
  return 1;
}
