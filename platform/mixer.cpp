#include "platform/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace platform {
namespace {

constexpr int kIndexBits = 16;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;

// Constant-power pan: pan 0 is all left, 127 all right, 64 both at about 0.7.
struct PanTable {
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

inline int32_t Load16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// One channel's value of frame i, as a 16-bit number.
template <SampleFormat F>
inline int32_t Left(const uint8_t* d, uint32_t i) {
  if constexpr (F == SampleFormat::Mono8) return (int32_t(d[i]) - 128) * 256;
  else if constexpr (F == SampleFormat::Mono16) return Load16(d + 2 * i);
  else if constexpr (F == SampleFormat::Stereo8) return (int32_t(d[2 * i]) - 128) * 256;
  else return Load16(d + 4 * i);
}
template <SampleFormat F>
inline int32_t Right(const uint8_t* d, uint32_t i) {
  if constexpr (F == SampleFormat::Stereo8) return (int32_t(d[2 * i + 1]) - 128) * 256;
  else if constexpr (F == SampleFormat::Stereo16) return Load16(d + 4 * i + 2);
  else return Left<F>(d, i);
}
constexpr bool IsStereo(SampleFormat f) { return f == SampleFormat::Stereo8 || f == SampleFormat::Stereo16; }

inline int32_t Lerp(int32_t a, int32_t b, uint32_t frac15) { return a + (((b - a) * int32_t(frac15)) >> 15); }

// Adds n output frames of linearly interpolated data to acc. Frame `idx + 1` is read for every
// frame, so the caller keeps it inside the data; `next` stands in for the frame after `last`.
template <SampleFormat F, int OutCh>
void Run(const uint8_t* d, uint64_t& pos, uint64_t step, int32_t n, int32_t* acc, int32_t gl, int32_t gr) {
  uint64_t p = pos;
  for (int32_t k = 0; k < n; ++k) {
    const uint32_t i = static_cast<uint32_t>(p >> 32);
    const uint32_t f = static_cast<uint32_t>(p >> 17) & 0x7fffu;
    if constexpr (OutCh == 2) {
      const int32_t l = Lerp(Left<F>(d, i), Left<F>(d, i + 1), f);
      const int32_t r = IsStereo(F) ? Lerp(Right<F>(d, i), Right<F>(d, i + 1), f) : l;
      acc[2 * k] += (l * gl) >> 15;
      acc[2 * k + 1] += (r * gr) >> 15;
    } else {
      int32_t s = Lerp(Left<F>(d, i), Left<F>(d, i + 1), f);
      if constexpr (IsStereo(F)) s = (s + Lerp(Right<F>(d, i), Right<F>(d, i + 1), f)) >> 1;
      acc[k] += (s * gl) >> 15;
    }
    p += step;
  }
  pos = p;
}

// One output frame between frame `i` and the given following frame.
template <SampleFormat F, int OutCh>
void One(const uint8_t* d, uint32_t i, uint32_t next, uint32_t f, int32_t* acc, int32_t gl, int32_t gr) {
  if constexpr (OutCh == 2) {
    acc[0] += (Lerp(Left<F>(d, i), Left<F>(d, next), f) * gl) >> 15;
    acc[1] += (Lerp(Right<F>(d, i), Right<F>(d, next), f) * gr) >> 15;
  } else {
    acc[0] += (((Lerp(Left<F>(d, i), Left<F>(d, next), f) + Lerp(Right<F>(d, i), Right<F>(d, next), f)) >> 1) * gl) >> 15;
  }
}

using RunFn = void (*)(const uint8_t*, uint64_t&, uint64_t, int32_t, int32_t*, int32_t, int32_t);
using OneFn = void (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, int32_t*, int32_t, int32_t);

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

}  // namespace

Mixer::Mixer() : voices_(kVoiceCount) {}

void Mixer::SetOutput(int32_t rate, int32_t channels) {
  outRate_ = std::clamp(rate, 1000, 192000);
  outChannels_ = channels == 1 ? 1 : 2;
}

Mixer::Voice* Mixer::Find(VoiceHandle h) {
  const uint32_t index = (h & kIndexMask) - 1;
  if (h == 0 || index >= voices_.size()) return nullptr;
  Voice& v = voices_[index];
  if (v.status == VoiceStatus::Free || v.generation != (h >> kIndexBits)) return nullptr;
  return &v;
}
const Mixer::Voice* Mixer::Find(VoiceHandle h) const { return const_cast<Mixer*>(this)->Find(h); }

VoiceHandle Mixer::Allocate() {
  for (size_t i = 0; i < voices_.size(); ++i) {
    Voice& v = voices_[i];
    if (v.status != VoiceStatus::Free) continue;
    const uint32_t generation = ((v.generation + 1) & 0xffffu) ? (v.generation + 1) & 0xffffu : 1;
    v = Voice{};
    v.generation = generation;
    v.status = VoiceStatus::Done;
    active_ = std::max(active_, static_cast<int32_t>(i) + 1);
    return (generation << kIndexBits) | static_cast<uint32_t>(i + 1);
  }
  return 0;
}

void Mixer::Free(VoiceHandle h) {
  Voice* v = Find(h);
  if (!v) return;
  v->status = VoiceStatus::Free;
  v->data = nullptr;
  while (active_ > 0 && voices_[active_ - 1].status == VoiceStatus::Free) --active_;
  // A notification still queued for this voice must not reach whoever gets the slot next.
  ended_.erase(std::remove(ended_.begin(), ended_.end(), h), ended_.end());
}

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
  v->frames = data ? bytes / static_cast<uint32_t>(SampleFrameBytes(format)) : 0;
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
void Mixer::SetLoopCount(VoiceHandle h, int32_t count) {
  Voice* v = Find(h);
  if (!v) return;
  v->loopCount = std::max(count, 0);
  v->loopsLeft = v->loopCount;
}
void Mixer::SetLoopBlock(VoiceHandle h, int32_t startByte, int32_t endByte) {
  Voice* v = Find(h);
  if (!v) return;
  const uint32_t fb = static_cast<uint32_t>(SampleFrameBytes(v->format));
  v->loopStart = startByte > 0 ? std::min(static_cast<uint32_t>(startByte) / fb, v->frames) : 0;
  v->loopEnd = endByte > 0 ? std::min(static_cast<uint32_t>(endByte) / fb, v->frames) : 0;
  if (v->loopEnd != 0 && v->loopEnd <= v->loopStart) v->loopEnd = 0;
  if (v->loopEnd == 0 && v->loopStart >= v->frames) v->loopStart = 0;
}
void Mixer::Start(VoiceHandle h) {
  Voice* v = Find(h);
  if (!v) return;
  v->pos = 0;
  v->loopsLeft = v->loopCount;
  v->status = v->frames ? VoiceStatus::Playing : VoiceStatus::Done;
  if (!v->frames) ended_.push_back(h);
}
void Mixer::Stop(VoiceHandle h) {
  Voice* v = Find(h);
  if (v && v->status == VoiceStatus::Playing) v->status = VoiceStatus::Stopped;
}
void Mixer::Resume(VoiceHandle h) {
  Voice* v = Find(h);
  if (v && v->status == VoiceStatus::Stopped) v->status = VoiceStatus::Playing;
}
void Mixer::End(VoiceHandle h) {
  Voice* v = Find(h);
  if (v) v->status = VoiceStatus::Done;
}
VoiceStatus Mixer::Status(VoiceHandle h) const {
  const Voice* v = Find(h);
  return v ? v->status : VoiceStatus::Free;
}
int32_t Mixer::Volume(VoiceHandle h) const { const Voice* v = Find(h); return v ? v->volume : 0; }
int32_t Mixer::Pan(VoiceHandle h) const { const Voice* v = Find(h); return v ? v->pan : 0; }
int32_t Mixer::Rate(VoiceHandle h) const { const Voice* v = Find(h); return v ? v->rate : 0; }
int32_t Mixer::LoopCount(VoiceHandle h) const { const Voice* v = Find(h); return v ? v->loopCount : 0; }
int32_t Mixer::Position(VoiceHandle h) const {
  const Voice* v = Find(h);
  return v ? static_cast<int32_t>((v->pos >> 32) * static_cast<uint64_t>(SampleFrameBytes(v->format))) : 0;
}
void Mixer::SetPosition(VoiceHandle h, int32_t byte) {
  Voice* v = Find(h);
  if (!v || byte < 0) return;
  const uint32_t frame = std::min(static_cast<uint32_t>(byte) / SampleFrameBytes(v->format), v->frames);
  v->pos = static_cast<uint64_t>(frame) << 32;
}

void Mixer::SetMasterVolume(int32_t level) { master_ = std::clamp(level, 0, kMaxLevel); }

void Mixer::MixVoice(Voice& v, int32_t* acc, int32_t frames, VoiceHandle h) {
  const uint64_t step = (static_cast<uint64_t>(v.rate) << 32) / static_cast<uint64_t>(outRate_);
  const int32_t level = v.volume * master_;  // up to 127 x 127
  const int32_t gl = outChannels_ == 2 ? static_cast<int32_t>(int64_t(kPan.left[v.pan]) * level / (127 * 127))
                                       : static_cast<int32_t>(int64_t(32768) * level / (127 * 127));
  const int32_t gr = static_cast<int32_t>(int64_t(kPan.right[v.pan]) * level / (127 * 127));
  const RunFn run = outChannels_ == 2 ? PickRun<2>(v.format) : PickRun<1>(v.format);
  const OneFn one = outChannels_ == 2 ? PickOne<2>(v.format) : PickOne<1>(v.format);
  const int32_t ch = outChannels_;
  int32_t done = 0;
  while (done < frames) {
    // This pass ends at the loop block's end while loops remain, else at the data's end.
    const bool loops = v.loopCount == 0 || v.loopsLeft > 1;
    const uint32_t passEnd = loops && v.loopEnd ? v.loopEnd : v.frames;
    const uint64_t endPos = static_cast<uint64_t>(passEnd) << 32;
    if (v.pos >= endPos) {
      if (loops) {
        const uint64_t over = v.pos - endPos;
        const uint64_t span = static_cast<uint64_t>(passEnd - v.loopStart) << 32;
        v.pos = (static_cast<uint64_t>(v.loopStart) << 32) + (span ? over % span : 0);
        if (v.loopCount != 0) --v.loopsLeft;
        continue;
      }
      v.status = VoiceStatus::Done;
      ended_.push_back(h);
      return;
    }
    // Frames whose next data frame lies inside this pass go through the fast loop.
    const uint64_t fastEnd = static_cast<uint64_t>(passEnd - 1) << 32;
    if (v.pos < fastEnd) {
      const uint64_t n = (fastEnd - v.pos + step - 1) / step;
      const int32_t k = static_cast<int32_t>(std::min<uint64_t>(n, static_cast<uint64_t>(frames - done)));
      run(v.data, v.pos, step, k, acc + done * ch, gl, gr);
      done += k;
      continue;
    }
    // The last data frame of the pass blends into where the pass goes on.
    const uint32_t i = static_cast<uint32_t>(v.pos >> 32);
    const uint32_t next = loops ? v.loopStart : i;
    one(v.data, i, next, static_cast<uint32_t>(v.pos >> 17) & 0x7fffu, acc + done * ch, gl, gr);
    v.pos += step;
    ++done;
  }
}

void Mixer::Mix(int16_t* out, int32_t frames) {
  if (frames <= 0) return;
  const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(outChannels_);
  if (acc_.size() < n) acc_.resize(n);
  std::fill(acc_.begin(), acc_.begin() + static_cast<std::ptrdiff_t>(n), 0);
  for (int32_t i = 0; i < active_; ++i) {
    Voice& v = voices_[static_cast<size_t>(i)];
    if (v.status != VoiceStatus::Playing) continue;
    MixVoice(v, acc_.data(), frames, (v.generation << kIndexBits) | static_cast<uint32_t>(i + 1));
  }
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(std::clamp(acc_[i], -32768, 32767));
}

void Mixer::TakeEnded(std::vector<VoiceHandle>* out) {
  out->insert(out->end(), ended_.begin(), ended_.end());
  ended_.clear();
}

}  // namespace platform
