// The software mixer behind both audio drivers: voices playing 8-bit unsigned or 16-bit signed PCM,
// mono or stereo, resampled to the output rate and summed into 16-bit frames.
// Not thread-safe: the driver that owns it serialises the callers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// The sum as 16-bit frames: each value rounded to the nearest (halves to even), held to
// -32768..32767. Stereo interleaves left and right; mono reads only `left`.
void ConvertMixToPcm16(const float* left, const float* right, int16_t* out, size_t frames, int32_t channels);

// The order is the sound library's sample type numbering.
enum class SampleFormat : uint8_t { Mono8 = 0, Mono16 = 1, Stereo8 = 2, Stereo16 = 3 };

inline int SampleFrameBytes(SampleFormat f) {
  return (f == SampleFormat::Mono8 ? 1 : f == SampleFormat::Stereo16 ? 4 : 2);
}

// A voice handle: the slot index in the low 16 bits, a generation above it, so a handle of a voice
// that was freed (and perhaps reused) is recognised as stale. 0 is no voice.
using VoiceHandle = uint32_t;

enum class VoiceStatus : uint8_t { Free, Done, Playing, Stopped };

class Mixer {
 public:
  static constexpr int kVoiceCount = 256;
  static constexpr int kMaxLevel = 127;

  Mixer();
  // Output rate in Hz and channel count (1 or 2). Positions of playing voices are kept.
  void SetOutput(int32_t rate, int32_t channels);
  int32_t OutputRate() const { return outRate_; }
  int32_t OutputChannels() const { return outChannels_; }

  // 0 when all voices are taken.
  VoiceHandle Allocate();
  void Free(VoiceHandle h);
  bool Valid(VoiceHandle h) const { return Find(h) != nullptr; }
  int32_t VoicesInUse() const;

  // The data stays the caller's and must outlive the voice's use of it. Resets the position; the
  // voice is done (not playing) afterwards.
  void SetData(VoiceHandle h, const void* data, uint32_t bytes, SampleFormat format);
  void SetVolume(VoiceHandle h, int32_t level);  // 0-127, clamped
  void SetPan(VoiceHandle h, int32_t pan);       // 0 left, 64 centre, 127 right; clamped
  void SetRate(VoiceHandle h, int32_t hz);       // clamped to 1 Hz - 1 MHz
  // 1 plays once, 0 for ever, n plays n times.
  void SetLoopCount(VoiceHandle h, int32_t count);
  // Byte offsets into the data; an end of -1 (or past the data) is the data's end.
  void SetLoopBlock(VoiceHandle h, int32_t startByte, int32_t endByte);
  void Start(VoiceHandle h);   // from the beginning, with the loop count as set
  void Stop(VoiceHandle h);    // holds the position; Resume goes on from it
  void Resume(VoiceHandle h);
  void End(VoiceHandle h);     // done at once, without an end notification
  VoiceStatus Status(VoiceHandle h) const;
  int32_t Volume(VoiceHandle h) const;
  int32_t Pan(VoiceHandle h) const;
  int32_t Rate(VoiceHandle h) const;
  int32_t LoopCount(VoiceHandle h) const;
  // Byte offset of the playing position.
  int32_t Position(VoiceHandle h) const;
  void SetPosition(VoiceHandle h, int32_t byte);

  void SetMasterVolume(int32_t level);  // 0-127
  int32_t MasterVolume() const { return master_; }

  // Mixes `frames` output frames (interleaved by output channel) into `out`, replacing it.
  void Mix(int16_t* out, int32_t frames);
  // The handles of the voices that played their last loop since the last call, in order.
  void TakeEnded(std::vector<VoiceHandle>* out);

 private:
  struct Voice {
    uint32_t generation = 0;
    VoiceStatus status = VoiceStatus::Free;
    const uint8_t* data = nullptr;
    uint32_t frames = 0;
    SampleFormat format = SampleFormat::Mono8;
    int32_t volume = kMaxLevel, pan = 64, rate = 11025;
    int32_t loopCount = 1, loopsLeft = 1;
    uint32_t loopStart = 0, loopEnd = 0;  // frames; loopEnd 0 means the data's end
    uint64_t pos = 0;                     // frames in 32.32 fixed point
  };
  Voice* Find(VoiceHandle h);
  const Voice* Find(VoiceHandle h) const;
  void MixVoice(Voice& v, int32_t frames, VoiceHandle h);

  std::vector<Voice> voices_;
  std::vector<float> accL_, accR_;  // the sum, left (or the only channel) and right
  std::vector<VoiceHandle> ended_;
  int32_t outRate_ = 22050, outChannels_ = 2;
  int32_t master_ = kMaxLevel;
  int32_t active_ = 0;  // highest slot index in use + 1
};

}  // namespace platform
