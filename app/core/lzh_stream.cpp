/*
 * Packs and unpacks bytes by combining matches in a sliding window of kN bytes with an adaptive
 * Huffman code. LZHCoder turns symbols and match positions into bits and back; LZHRStream decodes
 * into a ring of recent output, and LZHWStream finds matches through binary search trees. Both
 * directions must start from the same window contents and change the frequency tree alike after
 * each symbol, or decoding goes astray. The writer holds back up to kF bytes, so Flush or Close
 * must run before the inner stream has all the data.
 */
#include "app/core/lzh_stream.h"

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
        // Every byte that begins with the code gets an entry, so one lookup decodes it: value 1
        // has the code 0010, which fills entries 32 to 47 with value 1 and length 4.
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

// The first index from `from` on whose frequency is not below k. The frequencies there ascend
// and end with 0xFFFF, which no k reaches, and the array has 8 entries of room past that.
inline int FirstNotBelow(const uint16_t* freq, int from, unsigned k) {
  const __m128i key = _mm_set1_epi16(static_cast<short>(k));
  for (int i = from;; i += 8) {
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(freq + i));
    // k > f exactly where k - f does not saturate to 0.
    const __m128i below = _mm_subs_epu16(key, f);
    const int notBelow = _mm_movemask_epi8(_mm_cmpeq_epi16(below, _mm_setzero_si128()));
    // Each 16-bit lane sets two mask bits, so half the count of trailing zeros is the lane's
    // index.
    if (notBelow != 0) return i + (__builtin_ctz(static_cast<unsigned>(notBelow)) >> 1);
  }
}

}  // namespace

// ---- LZHCoder

void LZHCoder::Start(StreamIO* s, const uint8_t* memory, size_t memorySize) {
  stream_ = s;
  mem_ = memory;
  memEnd_ = memory ? memory + memorySize : nullptr;
  getBuf_ = putBuf_ = 0;
  getLen_ = putLen_ = 0;
  overrun_ = 0;
  outLen_ = 0;
  // The leaves come first, each with frequency 1. A son_ value of kT or more marks a leaf and
  // holds its symbol plus kT; prnt_ at that same value leads back to the leaf.
  for (int i = 0; i < kChars; ++i) {
    freq_[i] = 1;
    son_[i] = static_cast<int16_t>(i + kT);
    prnt_[i + kT] = static_cast<int16_t>(i);
  }
  // Neighbours are joined in ascending order, so siblings stay adjacent and a parent needs to
  // store only the even index of its first child.
  for (int i = 0, j = kChars; j <= kRoot; i += 2, ++j) {
    freq_[j] = static_cast<uint16_t>(freq_[i] + freq_[i + 1]);
    son_[j] = static_cast<int16_t>(i);
    prnt_[i] = prnt_[i + 1] = static_cast<int16_t>(j);
  }
  for (int i = kT; i < kT + 1 + 8; ++i) freq_[i] = 0xFFFF;
  // The parent 0 of the root is what ends the climb in Update.
  prnt_[kRoot] = 0;
}

// Halves the leaf frequencies, rounding up so that 1 stays 1 and none becomes 0, packs the leaves
// at the front and builds the inner nodes again in ascending order of frequency.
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
    // Finds the place after the last node whose frequency is not above f. It lies past i + 1,
    // since f exceeds both children, so the moves below leave already joined pairs where they are.
    int k = jj - 1;
    while (f < freq_[k]) --k;
    ++k;
    size_t n = static_cast<size_t>(jj - k);
    std::memmove(&freq_[k + 1], &freq_[k], n * sizeof freq_[0]);
    freq_[k] = f;
    std::memmove(&son_[k + 1], &son_[k], n * sizeof son_[0]);
    son_[k] = static_cast<int16_t>(i);
  }
  // Parent links come last because the insertions above shifted node indices. An inner node is the
  // parent of two siblings, a leaf of one symbol.
  for (int i = 0; i < kT; ++i) {
    int k = son_[i];
    if (k >= kT) {
      prnt_[k] = static_cast<int16_t>(i);
    } else {
      prnt_[k] = prnt_[k + 1] = static_cast<int16_t>(i);
    }
  }
}

void LZHCoder::Update(int c) {
  // Rebuilding before the count goes up keeps every frequency at or below 0x8000, well under the
  // 0xFFFF end marks the search relies on.
  if (freq_[kRoot] == 0x8000) Rebuild();
  c = prnt_[c + kT];
  do {
    unsigned k = ++freq_[c];
    int l = c + 1;
    if (k > freq_[l]) {
      // The node trades places with the last one of lower frequency, which keeps the order
      // ascending. With 1, 1, 1, 2 from c on, c rises to 2, the search stops at c + 3, and the
      // swap with c + 2 gives 1, 1, 2, 2.
      l = FirstNotBelow(freq_, l + 1, k) - 1;
      freq_[c] = freq_[l];
      freq_[l] = static_cast<uint16_t>(k);
      int i = son_[c];
      prnt_[i] = static_cast<int16_t>(l);
      // The subtrees move with their frequencies, so their parent links must follow; an inner node
      // has two children to correct, a leaf only its symbol's entry.
      if (i < kT) prnt_[i + 1] = static_cast<int16_t>(l);
      int j = son_[l];
      son_[l] = static_cast<int16_t>(i);
      prnt_[j] = static_cast<int16_t>(c);
      if (j < kT) prnt_[j + 1] = static_cast<int16_t>(c);
      son_[c] = static_cast<int16_t>(j);
      c = l;
    }
    c = prnt_[c];
  } while (c != 0);
}

[[gnu::always_inline]] inline uint8_t LZHCoder::NextByte() {
  if (mem_) {
    if (mem_ < memEnd_) return *mem_++;
    // Past the end zeros are delivered and counted rather than refused, because Fill reads ahead
    // of the bits the current symbol needs.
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
    // Only whole bytes that fit are counted as taken. With 5 bits held, (63 - 5) >> 3 = 7 bytes
    // are used and 5 | 56 = 61 bits are then valid; with 8 held it is 6 bytes and 56 bits.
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
  int c = son_[kRoot];
  while (c < kT) {
    if (len <= 8) {
      // Fill works on the members, so the local copies are written back before it and reloaded
      // after.
      getBuf_ = buf;
      getLen_ = len;
      Fill();
      buf = getBuf_;
      len = getLen_;
    }
    // The bit chooses between the sibling pair at c and c + 1.
    c += static_cast<int>(buf >> 63);
    buf <<= 1;
    --len;
    c = son_[c];
  }
  getBuf_ = buf;
  getLen_ = len;
  c -= kT;
  Update(c);
  return c;
}

// The first byte holds the whole prefix code and the start of the low 6 bits; length - 2 more bits
// complete them. For the bits 0010 000101 the byte is 33, giving value 1 and length 4; two more
// bits make i = 133, whose low 6 bits are 5, so the position is 64 + 5 = 69.
int LZHCoder::DecodePosition() {
  int i = GetByte();
  int v = kPosition.decodeValue[i];
  int j = kPosition.decodeLength[i] - 2;
  while (j-- > 0) i = (i << 1) + GetBit();
  return (v << 6) | (i & 0x3F);
}

// Sends the low count bits, highest first. A count of 32 goes out as 24 bits and then 8.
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
  int k = prnt_[c + kT];
  do {
    // Second siblings have odd indices, so the low bit of each node is its branch. The leaf's
    // branch ends up lowest, and as PutBits sends high bits first the decoder meets the root's
    // branch first.
    code |= static_cast<uint64_t>(k & 1) << length;
    ++length;
    k = prnt_[k];
  } while (k != kRoot);
  if (length > 32) {
    PutBits(static_cast<uint32_t>(code >> 32), length - 32);
    length = 32;
  }
  PutBits(static_cast<uint32_t>(code), length);
  // The tree changes only after the code is out, in step with DecodeChar, which updates after
  // reading.
  Update(c);
}

void LZHCoder::EncodePosition(int p) {
  int v = p >> 6;
  PutBits(kPosition.code[v], kPosition.length[v]);
  PutBits(static_cast<uint32_t>(p & 0x3F), 6);
}

void LZHCoder::Finish() {
  if (putLen_ > 0) {
    // The last partial byte is padded with zero bits on the right; a full buffer is flushed so
    // there is room for the closing zero byte.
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

// Expects the inner stream at its start. The spaces, the zeros and the start index must equal
// those of LZHWStream::Attach, since early matches may refer to window bytes that were never
// output.
void LZHRStream::Restart() {
  coder_->Start(inner, mem_, memSize_);
  std::memset(ring_.get(), ' ', kN - kF);
  std::memset(ring_.get() + (kN - kF), 0, kF);
  r_ = kN - kF;
  matchStart_ = matchLength_ = matchCopied_ = 0;
  pos = 0;
}

// With memory given, the coded bytes come from there, but in must still be non-null: Read takes
// the status from it and refuses to work without it. The memory is not copied here and must
// outlive the reading.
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

// Decodes until the allowed bytes are delivered. A match cut off by the end of the buffer stays in
// the match fields and the next call goes on with it.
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
  while (n < allowed) {
    if (matchCopied_ < matchLength_) {
      // The rest of a match as one run (it may overlap what it writes).
      const int32_t take = std::min<int32_t>(matchLength_ - matchCopied_, allowed - n);
      int from = matchStart_ + matchCopied_;
      // Copying must go byte by byte through the ring: a match at distance 1 reads what the step
      // before wrote and so repeats one byte.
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
      // Checked after decoding, so a symbol made from the zeros past the end is not passed on.
      if (coder->RanOutOfInput()) break;
      const uint8_t b = static_cast<uint8_t>(c);
      ring[r] = b;
      r = (r + 1) & (kN - 1);
      out[n++] = b;
    } else {
      // Symbols from 256 up are match lengths, starting with 256 for 3. The position is the
      // distance less 1, so position 3 starts the copy 4 bytes back.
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
  // The allowed bytes are already in the buffer and counted in pos, even though the result is 0.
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
  // The 256 entries past kN are the tree roots, one for each first byte. A dad_ of kNil marks a
  // string that is in no tree.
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

// Adds the kF-byte string at r to the tree of its first byte and, on the way down, leaves the
// longest match found in matchLength_ and matchPosition_.
void LZHWStream::InsertNode(int r) {
  const uint8_t* text = text_.get();
  const uint8_t* key = &text[r];
  // A root has only a right child, so the walk has to begin as if the key were greater.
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
    int i = 1;
    for (; i < kF; ++i) {
      cmp = key[i] - text[p + i];
      if (cmp != 0) break;
    }
    if (i > LZHCoder::kThreshold) {
      if (i > matchLength_) {
        matchPosition_ = ((r - p) & (kN - 1)) - 1;
        matchLength_ = i;
        if (i >= kF) break;
      }
      if (i == matchLength_) {
        int c = ((r - p) & (kN - 1)) - 1;
        // Among equal lengths the nearest match wins, as lower positions never have longer codes.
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
    // With two children the largest node of the left subtree takes p's place, which keeps the
    // order; its own left child moves up first.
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
  // The strings that start in the leading spaces go in first so that the first bytes can match
  // them. r_ goes last because each insertion overwrites the match fields, which must describe r_
  // for CodeToken.
  for (int i = 1; i <= kF; ++i) InsertNode(r_ - i);
  InsertNode(r_);
  filled_ = true;
  toTake_ = 0;
}

void LZHWStream::CodeToken() {
  // Near the end a match can run past the real input, so it is cut to the bytes that are left.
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

// Bytes are gathered until kF of them are ahead, then each new byte replaces the oldest in the
// window. A token is coded only when a further byte is at hand, and toTake_ carries an unfinished
// one over to the next call.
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
      // The old string leaves its tree before its byte is overwritten, because the tree's order
      // depends on the text.
      DeleteNode(s_);
      text[s_] = c;
      // The first kF - 1 bytes are repeated past the end so that InsertNode can compare kF bytes
      // without wrapping.
      if (s_ < kF - 1) text[s_ + kN] = c;
      Advance(true);
      ++pos;
      --toTake_;
    }
  }
}

int LZHWStream::Flush() {
  if (!inner) return 0;
  // Input shorter than kF never filled the look-ahead, so the tree is built here.
  if (!filled_ && lookCount_ > 0) FillTree();
  auto drain = [this] {
    while (toTake_ > 0) {
      DeleteNode(s_);
      --lookCount_;
      --toTake_;
      Advance(lookCount_ > 0);
    }
  };
  // First the bytes of the last token coded by Write are moved past, then the rest is coded with
  // the look-ahead shrinking.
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
