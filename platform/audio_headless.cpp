// The headless audio driver: no device; the output is mixed in step with the stepped clock, so a
// run mixes the same frames every time (and the VOREL_AUDIO file repeats exactly).
#include "platform/audio.h"

namespace platform {
namespace {

class HeadlessAudio : public AudioDriver {
 public:
  const char* Name() const override { return "headless"; }

  void FrameTick(uint32_t elapsedMs) override { Advance(elapsedMs); }

  void Advance(uint32_t ms) override {
    if (IsOpen() && !IsReleased()) {
      // Whole frames of the time so far, less those mixed already: no drift at odd rates.
      elapsedMs_ += ms;
      const uint64_t due = elapsedMs_ * static_cast<uint64_t>(Format().rate) / 1000;
      int32_t frames = static_cast<int32_t>(due - mixedFrames_);
      mixedFrames_ = due;
      while (frames > 0) {
        const int32_t n = frames > 4096 ? 4096 : frames;
        MixForSinkLocked(n);
        frames -= n;
      }
    }
    DeliverEnded();
  }

 protected:
  bool OpenDevice(const AudioFormat&, std::string*) override {
    elapsedMs_ = mixedFrames_ = 0;
    return true;
  }
  void CloseDevice() override {}

 private:
  uint64_t elapsedMs_ = 0, mixedFrames_ = 0;
};

}  // namespace

std::unique_ptr<AudioDriver> MakeHeadlessAudio() { return std::make_unique<HeadlessAudio>(); }

}  // namespace platform
