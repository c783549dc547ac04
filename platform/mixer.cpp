/*
 * Resamples voices by linear interpolation, adds them up as floats and converts the sum to 16-bit
 * PCM. Mix clears the accumulators, runs MixVoice for the playing voices and hands the sum to
 * ConvertMixToPcm16. MixVoice splits its work into passes over the data or loop block, using block
 * loops inside a pass and a single-frame step at its seam. Voices live in a fixed table reached
 * through handles that Find checks on each call. A voice needs SetData before SetLoopBlock and
 * Start, and finished voices queue their handles until TakeEnded collects them.
 */
#include "platform/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform {
namespace {

// A handle is generation << 16 | slot + 1, so slot 0 in generation 3 is 0x00030001.
constexpr int kIndexBits = 16;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;

// Constant-power pan: pan 0 is all left, 127 all right, 64 both at about 0.7.
struct PanTable {
  // Gains scaled so that 32768 is 1.0, which would not fit in 16 bits: left[0] and right[127] are
  // 32768, while left[127] and right[0] are 0.
  int32_t left[128], right[128];
  PanTable() {
    for (int p = 0; p < 128; ++p) {
      const double a = p / 127.0 * 1.5707963267948966;
      left[p] = static_cast<int32_t>(std::lround(std::cos(a) * 32768.0));
      right[p] = static_cast<int32_t>(std::lround(std::sin(a) * 32768.0));
    }
  }
};
const PanTable kPan;

// Copies the bytes because the caller's data may start at an odd address.
inline int32_t Load16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// One channel's value of frame i, as a 16-bit number.
template <SampleFormat F>
inline int32_t Left(const uint8_t* d, uint32_t i) {
  // Unsigned 8-bit data is centred on 128 and scaled to the 16-bit range: 0 gives -32768, 128
  // gives 0 and 255 gives 32512.
  if constexpr (F == SampleFormat::Mono8) return (int32_t(d[i]) - 128) * 256;
  else if constexpr (F == SampleFormat::Mono16) return Load16(d + 2 * i);
  else if constexpr (F == SampleFormat::Stereo8) return (int32_t(d[2 * i]) - 128) * 256;
  else return Load16(d + 4 * i);
}
template <SampleFormat F>
inline int32_t Right(const uint8_t* d, uint32_t i) {
  // Mono formats fall back to the left value, so One can read both sides whatever the format.
  if constexpr (F == SampleFormat::Stereo8) return (int32_t(d[2 * i + 1]) - 128) * 256;
  else if constexpr (F == SampleFormat::Stereo16) return Load16(d + 4 * i + 2);
  else return Left<F>(d, i);
}
constexpr bool IsStereo(SampleFormat f) { return f == SampleFormat::Stereo8 || f == SampleFormat::Stereo16; }

// Planar float accumulators: left (or the only channel) and right.
struct Acc {
  float* left;
  float* right;
};

inline float Lerp(float a, float b, float frac) { return a + (b - a) * frac; }
// Turns the low 32 bits of a position into a fraction of a frame: 0x80000000 becomes 0.5.
constexpr float kFrac32 = 1.0f / 4294967296.0f;

// Adds n output frames of linearly interpolated data. Frame `i + 1` is read for every frame, so
// the caller keeps it inside the data.
template <SampleFormat F, int OutCh>
void Run(const uint8_t* d, uint64_t& pos, uint64_t step, int32_t n, Acc acc, float gl, float gr) {
  uint64_t p = pos;
  for (int32_t k = 0; k < n; ++k) {
    const uint32_t i = static_cast<uint32_t>(p >> 32);
    const float f = static_cast<float>(static_cast<uint32_t>(p)) * kFrac32;
    const float l = Lerp(static_cast<float>(Left<F>(d, i)), static_cast<float>(Left<F>(d, i + 1)), f);
    if constexpr (OutCh == 2) {
      const float r = IsStereo(F) ? Lerp(static_cast<float>(Right<F>(d, i)), static_cast<float>(Right<F>(d, i + 1)), f) : l;
      acc.left[k] += l * gl;
      acc.right[k] += r * gr;
    } else if constexpr (IsStereo(F)) {
      // Stereo data on a mono output is averaged, so two full-scale sides give one full-scale
      // value and not twice that.
      acc.left[k] += 0.5f * (l + Lerp(static_cast<float>(Right<F>(d, i)), static_cast<float>(Right<F>(d, i + 1)), f)) * gl;
    } else {
      acc.left[k] += l * gl;
    }
    p += step;
  }
  pos = p;
}

// One output frame between frame `i` and the given following frame.
template <SampleFormat F, int OutCh>
void One(const uint8_t* d, uint32_t i, uint32_t next, float f, Acc acc, float gl, float gr) {
  // With next equal to i the value is held, whatever f is; MixVoice uses this for the last frame
  // of a voice that ends.
  const float l = Lerp(static_cast<float>(Left<F>(d, i)), static_cast<float>(Left<F>(d, next)), f);
  const float r = Lerp(static_cast<float>(Right<F>(d, i)), static_cast<float>(Right<F>(d, next)), f);
  if constexpr (OutCh == 2) {
    acc.left[0] += l * gl;
    acc.right[0] += r * gr;
  } else {
    acc.left[0] += 0.5f * (l + r) * gl;
  }
}

#if defined(__x86_64__)
// Eight output frames at a time for mono data played slower than the output (step below 6/7 of a
// frame): the eight frames fall inside one window of eight data frames, which is loaded once and
// picked from with permutes instead of gathers. Returns the frames done, a multiple of 8; stops
// before a window would reach past the data.
template <bool Is16, int OutCh>
__attribute__((target("avx2"))) int32_t RunMonoAvx2(const uint8_t* d, uint32_t dataFrames, uint64_t& pos,
                                                    uint64_t step, int32_t n, Acc acc, float gl, float gr) {
  // Positions drop to 24 fraction bits, leaving 8 bits of a 32-bit lane for the index. The start
  // fraction is below 1 and seven steps add at most 6, so idx is at most 6 and idx + 1 still falls
  // in the window of eight.
  const uint32_t step24 = static_cast<uint32_t>(step >> 8);
  const __m256i kStep = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(static_cast<int>(step24)));
  const __m256i fracMask = _mm256_set1_epi32(0xffffff), one = _mm256_set1_epi32(1);
  const __m256 fracScale = _mm256_set1_ps(1.0f / 16777216.0f), vl = _mm256_set1_ps(gl), vr = _mm256_set1_ps(gr);
  int32_t done = 0;
  uint64_t p = pos;
  for (; done + 8 <= n; done += 8) {
    const uint32_t i0 = static_cast<uint32_t>(p >> 32);
    // The load below reads eight whole data frames. Near the end of the data the loop gives up and
    // the scalar Run takes the remaining output frames.
    if (i0 + 8 > dataFrames) break;
    const __m256i r = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>((static_cast<uint32_t>(p) >> 8))), kStep);
    const __m256i idx = _mm256_srli_epi32(r, 24);
    const __m256 frac = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(r, fracMask)), fracScale);
    __m256 win;
    if constexpr (Is16) {
      win = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2 * i0))));
    } else {
      const __m256i bytes = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + i0)));
      win = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(bytes, _mm256_set1_epi32(128))), _mm256_set1_ps(256.0f));
    }
    const __m256 a = _mm256_permutevar8x32_ps(win, idx);
    const __m256 b = _mm256_permutevar8x32_ps(win, _mm256_add_epi32(idx, one));
    const __m256 s = _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), frac));
    _mm256_storeu_ps(acc.left + done, _mm256_add_ps(_mm256_loadu_ps(acc.left + done), _mm256_mul_ps(s, vl)));
    if constexpr (OutCh == 2)
      _mm256_storeu_ps(acc.right + done, _mm256_add_ps(_mm256_loadu_ps(acc.right + done), _mm256_mul_ps(s, vr)));
    // Advances by the full 32.32 step, so the bits cut from step24 cost a little precision within
    // one block but never add up from block to block.
    p += 8 * step;
  }
  pos = p;
  return done;
}
bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
// Found once at start-up. RunMonoAvx2 is compiled for AVX2 whatever the rest of the build targets,
// so it must not be called when this is false.
const bool kHasAvx2 = HasAvx2();
#endif

using RunFn = void (*)(const uint8_t*, uint64_t&, uint64_t, int32_t, Acc, float, float);
using OneFn = void (*)(const uint8_t*, uint32_t, uint32_t, float, Acc, float, float);

// Picks the loop for a format once per MixVoice call, which keeps format tests out of the
// per-frame work. Stereo16 is the default case.
template <int OutCh>
RunFn PickRun(SampleFormat f) {
  switch (f) {
    case SampleFormat::Mono8: return Run<SampleFormat::Mono8, OutCh>;
    case SampleFormat::Mono16: return Run<SampleFormat::Mono16, OutCh>;
    case SampleFormat::Stereo8: return Run<SampleFormat::Stereo8, OutCh>;
    default: return Run<SampleFormat::Stereo16, OutCh>;
  }
}
template <int OutCh>
OneFn PickOne(SampleFormat f) {
  switch (f) {
    case SampleFormat::Mono8: return One<SampleFormat::Mono8, OutCh>;
    case SampleFormat::Mono16: return One<SampleFormat::Mono16, OutCh>;
    case SampleFormat::Stereo8: return One<SampleFormat::Stereo8, OutCh>;
    default: return One<SampleFormat::Stereo16, OutCh>;
  }
}

// One value as the vector loop makes it: cvtss2si rounds in the current mode (to nearest, halves to
// even), as lrint does, without a call.
inline int16_t ClipOne(float x) {
#if defined(__x86_64__)
  return static_cast<int16_t>(_mm_cvtss_si32(_mm_set_ss(std::clamp(x, -32768.0f, 32767.0f))));
#else
  return static_cast<int16_t>(std::lrint(std::clamp(x, -32768.0f, 32767.0f)));
#endif
}

#if defined(__x86_64__)
// Eight values held to the 16-bit range before the conversion (cvtps2dq turns what is beyond
// 32 bits into the lowest value), then packed with saturation.
inline __m128i Pack8(const float* p) {
  const __m128 lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
  const __m128 a = _mm_max_ps(_mm_min_ps(_mm_loadu_ps(p), hi), lo);
  const __m128 b = _mm_max_ps(_mm_min_ps(_mm_loadu_ps(p + 4), hi), lo);
  return _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b));
}
#endif

}  // namespace

void ConvertMixToPcm16(const float* left, const float* right, int16_t* out, size_t frames, int32_t channels) {
  size_t i = 0;
  if (channels == 2) {
#if defined(__x86_64__)
    for (; i + 8 <= frames; i += 8) {
      const __m128i l = Pack8(left + i), r = Pack8(right + i);
      // The two unpacks interleave eight frames: first l0 r0 to l3 r3, then l4 r4 to l7 r7.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi16(l, r));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 8), _mm_unpackhi_epi16(l, r));
    }
#endif
    // Takes the up to seven frames left by the vector loop, or all of them on other processors.
    for (; i < frames; ++i) {
      out[2 * i] = ClipOne(left[i]);
      out[2 * i + 1] = ClipOne(right[i]);
    }
  } else {
#if defined(__x86_64__)
    for (; i + 8 <= frames; i += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Pack8(left + i));
#endif
    for (; i < frames; ++i) out[i] = ClipOne(left[i]);
  }
}

Mixer::Mixer() : voices_(kVoiceCount) {}

// The lower clamp matters because MixVoice divides by the rate. The step is worked out anew in
// each mix, so a new rate applies from the next Mix on.
void Mixer::SetOutput(int32_t rate, int32_t channels) {
  outRate_ = std::clamp(rate, 1000, 192000);
  outChannels_ = channels == 1 ? 1 : 2;
}

Mixer::Voice* Mixer::Find(VoiceHandle h) {
  // A low half of 0 wraps to the largest index and fails the range test. For 0x00030001 the index
  // is 0, and the slot must still be in generation 3.
  const uint32_t index = (h & kIndexMask) - 1;
  if (h == 0 || index >= voices_.size()) return nullptr;
  Voice& v = voices_[index];
  if (v.status == VoiceStatus::Free || v.generation != (h >> kIndexBits)) return nullptr;
  return &v;
}
const Mixer::Voice* Mixer::Find(VoiceHandle h) const { return const_cast<Mixer*>(this)->Find(h); }

// Takes the lowest free slot. The new voice has default settings and counts as Done until data is
// set and Start is called.
VoiceHandle Mixer::Allocate() {
  for (size_t i = 0; i < voices_.size(); ++i) {
    Voice& v = voices_[i];
    if (v.status != VoiceStatus::Free) continue;
    // Worked out before the reset below wipes the old number. It runs from 1 to 65535 and skips 0:
    // after 0xffff comes 1.
    const uint32_t generation = ((v.generation + 1) & 0xffffu) ? (v.generation + 1) & 0xffffu : 1;
    v = Voice{};
    v.generation = generation;
    v.status = VoiceStatus::Done;
    active_ = std::max(active_, static_cast<int32_t>(i) + 1);
    return (generation << kIndexBits) | static_cast<uint32_t>(i + 1);
  }
  return 0;
}

// Does nothing for a stale handle, so freeing twice is harmless. The slot keeps its generation for
// Allocate to advance, and active_ shrinks past all free slots at the top of the table, not just
// this one.
void Mixer::Free(VoiceHandle h) {
  Voice* v = Find(h);
  if (!v) return;
  v->status = VoiceStatus::Free;
  v->data = nullptr;
  while (active_ > 0 && voices_[active_ - 1].status == VoiceStatus::Free) --active_;
  // A notification still queued for this voice must not reach whoever gets the slot next.
  ended_.erase(std::remove(ended_.begin(), ended_.end(), h), ended_.end());
}

// Done and stopped voices count too, since they hold their slot until freed.
int32_t Mixer::VoicesInUse() const {
  int32_t n = 0;
  for (const Voice& v : voices_) n += v.status != VoiceStatus::Free;
  return n;
}

void Mixer::SetData(VoiceHandle h, const void* data, uint32_t bytes, SampleFormat format) {
  Voice* v = Find(h);
  if (!v) return;
  v->data = static_cast<const uint8_t*>(data);
  v->format = format;
  // An incomplete frame at the end is dropped: 7 bytes of Stereo16 make 1 frame.
  v->frames = data ? bytes / static_cast<uint32_t>(SampleFrameBytes(format)) : 0;
  // The old block was measured in the old data, so SetLoopBlock has to follow SetData. Volume,
  // pan, rate and loop count stay as they were.
  v->loopStart = v->loopEnd = 0;
  v->pos = 0;
  v->status = VoiceStatus::Done;
}

void Mixer::SetVolume(VoiceHandle h, int32_t level) {
  if (Voice* v = Find(h)) v->volume = std::clamp(level, 0, kMaxLevel);
}
void Mixer::SetPan(VoiceHandle h, int32_t pan) {
  if (Voice* v = Find(h)) v->pan = std::clamp(pan, 0, kMaxLevel);
}
void Mixer::SetRate(VoiceHandle h, int32_t hz) {
  if (Voice* v = Find(h)) v->rate = std::clamp(hz, 1, 1000000);
}
// Also restarts the count of passes left, so on a playing voice the new count includes the pass
// now running. Negative counts become 0, which loops for ever.
void Mixer::SetLoopCount(VoiceHandle h, int32_t count) {
  Voice* v = Find(h);
  if (!v) return;
  v->loopCount = std::max(count, 0);
  v->loopsLeft = v->loopCount;
}
// Offsets are rounded down to whole frames of the current format: bytes 400 to 800 of Stereo16
// become frames 100 to 200.
void Mixer::SetLoopBlock(VoiceHandle h, int32_t startByte, int32_t endByte) {
  Voice* v = Find(h);
  if (!v) return;
  const uint32_t fb = static_cast<uint32_t>(SampleFrameBytes(v->format));
  v->loopStart = startByte > 0 ? std::min(static_cast<uint32_t>(startByte) / fb, v->frames) : 0;
  v->loopEnd = endByte > 0 ? std::min(static_cast<uint32_t>(endByte) / fb, v->frames) : 0;
  // An end at or before the start falls back to the data's end, and then a start at or past that
  // end falls back to 0. In this order the two tests leave a block of at least one frame whenever
  // there is data, which the wrap in MixVoice relies on.
  if (v->loopEnd != 0 && v->loopEnd <= v->loopStart) v->loopEnd = 0;
  if (v->loopEnd == 0 && v->loopStart >= v->frames) v->loopStart = 0;
}
void Mixer::Start(VoiceHandle h) {
  Voice* v = Find(h);
  if (!v) return;
  v->pos = 0;
  v->loopsLeft = v->loopCount;
  v->status = v->frames ? VoiceStatus::Playing : VoiceStatus::Done;
  // A voice without data ends at once but is still reported, so a caller waiting for its end gets
  // one.
  if (!v->frames) ended_.push_back(h);
}
void Mixer::Stop(VoiceHandle h) {
  Voice* v = Find(h);
  if (v && v->status == VoiceStatus::Playing) v->status = VoiceStatus::Stopped;
}
// Acts on stopped voices alone; one that is done needs Start.
void Mixer::Resume(VoiceHandle h) {
  Voice* v = Find(h);
  if (v && v->status == VoiceStatus::Stopped) v->status = VoiceStatus::Playing;
}
// Leaves the position and any end notification already queued for this voice as they are.
void Mixer::End(VoiceHandle h) {
  Voice* v = Find(h);
  if (v) v->status = VoiceStatus::Done;
}
VoiceStatus Mixer::Status(VoiceHandle h) const {
  const Voice* v = Find(h);
  return v ? v->status : VoiceStatus::Free;
}
// The getters give 0 for a stale handle. For LoopCount 0 also means for ever, so use Valid to tell
// the two apart.
int32_t Mixer::Volume(VoiceHandle h) const { const Voice* v = Find(h); return v ? v->volume : 0; }
int32_t Mixer::Pan(VoiceHandle h) const { const Voice* v = Find(h); return v ? v->pan : 0; }
int32_t Mixer::Rate(VoiceHandle h) const { const Voice* v = Find(h); return v ? v->rate : 0; }
int32_t Mixer::LoopCount(VoiceHandle h) const { const Voice* v = Find(h); return v ? v->loopCount : 0; }
// Counts whole frames: position 2.5 in Stereo16 data reads as byte 8.
int32_t Mixer::Position(VoiceHandle h) const {
  const Voice* v = Find(h);
  return v ? static_cast<int32_t>((v->pos >> 32) * static_cast<uint64_t>(SampleFrameBytes(v->format))) : 0;
}
void Mixer::SetPosition(VoiceHandle h, int32_t byte) {
  Voice* v = Find(h);
  if (!v || byte < 0) return;
  // Rounds down to a frame, so byte 10 of Stereo16 is frame 2. An offset past the data lands on
  // its end, where the next mix loops or ends a playing voice.
  const uint32_t frame = std::min(static_cast<uint32_t>(byte) / SampleFrameBytes(v->format), v->frames);
  v->pos = static_cast<uint64_t>(frame) << 32;
}

void Mixer::SetMasterVolume(int32_t level) { master_ = std::clamp(level, 0, kMaxLevel); }

// Adds one voice to the accumulators and moves its position on, until the output is full or the
// voice ends. If it reaches its end just as the output fills up, it stays Playing and is reported
// by the next Mix.
void Mixer::MixVoice(Voice& v, int32_t frames, VoiceHandle h) {
  // Data frames per output frame in 32.32: 11025 Hz into 22050 Hz gives 0x80000000, half a frame.
  // The clamps on both rates keep it above 0, as the division further down needs.
  const uint64_t step = (static_cast<uint64_t>(v.rate) << 32) / static_cast<uint64_t>(outRate_);
  const float level = static_cast<float>(v.volume * master_) / (127.0f * 127.0f);  // 0-1
  const bool stereoOut = outChannels_ == 2;
  // Mono output ignores pan; gr is then computed but not used by the loops.
  const float gl = stereoOut ? kPan.left[v.pan] * level / 32768.0f : level;
  const float gr = kPan.right[v.pan] * level / 32768.0f;
  const RunFn run = stereoOut ? PickRun<2>(v.format) : PickRun<1>(v.format);
  const OneFn one = stereoOut ? PickOne<2>(v.format) : PickOne<1>(v.format);
  const bool mono = v.format == SampleFormat::Mono8 || v.format == SampleFormat::Mono16;
#if defined(__x86_64__)
  // Steps above 6/7 of a frame could pick past the eight-frame window of RunMonoAvx2.
  const bool wide = kHasAvx2 && mono && step <= (static_cast<uint64_t>(6) << 32) / 7;
#endif
  auto at = [&](int32_t k) { return Acc{accL_.data() + k, accR_.data() + k}; };
  int32_t done = 0;
  while (done < frames) {
    // This pass ends at the loop block's end while loops remain, else at the data's end.
    const bool loops = v.loopCount == 0 || v.loopsLeft > 1;
    // The last pass ignores the block's end, so what follows the block is heard once after the
    // loops.
    const uint32_t passEnd = loops && v.loopEnd ? v.loopEnd : v.frames;
    const uint64_t endPos = static_cast<uint64_t>(passEnd) << 32;
    if (v.pos >= endPos) {
      if (loops) {
        // Carries the overshoot into the next pass to keep the timing even. With a block of frames
        // 10 to 14, position 15.5 is 1.5 over and goes on at 11.5. The remainder covers steps
        // longer than the block.
        const uint64_t over = v.pos - endPos;
        const uint64_t span = static_cast<uint64_t>(passEnd - v.loopStart) << 32;
        v.pos = (static_cast<uint64_t>(v.loopStart) << 32) + (span ? over % span : 0);
        if (v.loopCount != 0) --v.loopsLeft;
        continue;
      }
      // The rest of this voice's output stays silent, since nothing more is added to the
      // accumulators.
      v.status = VoiceStatus::Done;
      ended_.push_back(h);
      return;
    }
    // Frames whose next data frame lies inside this pass go through the fast loop.
    const uint64_t fastEnd = static_cast<uint64_t>(passEnd - 1) << 32;
    if (v.pos < fastEnd) {
      // Rounded up to count the output frames that start before fastEnd: 2.5 data frames away at
      // step 1 gives 3, at offsets 0, 1 and 2.
      const uint64_t n = (fastEnd - v.pos + step - 1) / step;
      int32_t k = static_cast<int32_t>(std::min<uint64_t>(n, static_cast<uint64_t>(frames - done)));
#if defined(__x86_64__)
      if (wide) {
        const int32_t w = v.format == SampleFormat::Mono8
                              ? (stereoOut ? RunMonoAvx2<false, 2> : RunMonoAvx2<false, 1>)(v.data, v.frames, v.pos, step, k, at(done), gl, gr)
                              : (stereoOut ? RunMonoAvx2<true, 2> : RunMonoAvx2<true, 1>)(v.data, v.frames, v.pos, step, k, at(done), gl, gr);
        // The vector loop has already moved v.pos, so Run continues from there with the frames
        // left over, possibly none.
        done += w;
        k -= w;
      }
#endif
      run(v.data, v.pos, step, k, at(done), gl, gr);
      done += k;
      continue;
    }
    // The last data frame of the pass blends into where the pass goes on.
    const uint32_t i = static_cast<uint32_t>(v.pos >> 32);
    // A looping pass blends into the loop start, which avoids a jump at the seam; the final pass
    // holds its last frame.
    const uint32_t next = loops ? v.loopStart : i;
    one(v.data, i, next, static_cast<float>(static_cast<uint32_t>(v.pos)) * kFrac32, at(done), gl, gr);
    // This may step past the pass's end; the test at the top of the loop then wraps or ends the
    // voice.
    v.pos += step;
    ++done;
  }
}

// The caller's buffer must hold frames times the output channels; a count of 0 or less leaves it
// untouched.
void Mixer::Mix(int16_t* out, int32_t frames) {
  if (frames <= 0) return;
  const size_t n = static_cast<size_t>(frames);
  // The accumulators grow together and never shrink, so testing one is enough and later mixes of
  // the same size allocate nothing here.
  if (accL_.size() < n) {
    accL_.resize(n);
    accR_.resize(n);
  }
  std::fill(accL_.begin(), accL_.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
  std::fill(accR_.begin(), accR_.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
  for (int32_t i = 0; i < active_; ++i) {
    Voice& v = voices_[static_cast<size_t>(i)];
    if (v.status != VoiceStatus::Playing) continue;
    // Rebuilds the handle Allocate gave out, which MixVoice queues if the voice ends.
    MixVoice(v, frames, (v.generation << kIndexBits) | static_cast<uint32_t>(i + 1));
  }
  ConvertMixToPcm16(accL_.data(), accR_.data(), out, n, outChannels_);
}

// Appends to the caller's list without clearing it. Voices that end within the same Mix appear in
// slot order.
void Mixer::TakeEnded(std::vector<VoiceHandle>* out) {
  out->insert(out->end(), ended_.begin(), ended_.end());
  ended_.clear();
}

}  // namespace platform
