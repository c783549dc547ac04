// The SDL audio driver: SDL's device thread pulls mixed frames through the callback; everything
// else runs on the game's thread under the device lock.
#include <SDL.h>

#include <cstdio>

#include "platform/audio.h"
#include "platform/trace.h"

namespace platform {
namespace {

class SdlAudio : public AudioDriver {
 public:
  const char* Name() const override { return "sdl"; }
  ~SdlAudio() override {
    Close();
    QuietStderrUnlessTraced quiet("sound");
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  // Without a device a recording is still made: the output is mixed a frame tick's worth at a
  // time, as headless, so the file holds what a device would have played.
  void FrameTick(uint32_t elapsedMs) override {
    if (!device_ && IsOpen() && !IsReleased() && sink_) {
      elapsedMs_ += elapsedMs;
      const uint64_t due = elapsedMs_ * static_cast<uint64_t>(Format().rate) / 1000;
      int32_t frames = static_cast<int32_t>(due - mixedFrames_);
      mixedFrames_ = due;
      for (; frames > 0; frames -= 4096) MixForSinkLocked(frames > 4096 ? 4096 : frames);
    }
    DeliverEnded();
  }

 protected:
  bool OpenDevice(const AudioFormat& f, std::string* error) override {
    elapsedMs_ = mixedFrames_ = 0;
    if (!OpenQuietly(f)) return WithoutDevice(error);
    frameBytes_ = f.channels * (f.bits / 8);
    return true;
  }
  void CloseDevice() override {
    QuietStderrUnlessTraced quiet("sound");
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  void PauseDevice(bool paused) override {
    if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
  }
  void Lock() override {
    if (device_) SDL_LockAudioDevice(device_);
  }
  void Unlock() override {
    if (device_) SDL_UnlockAudioDevice(device_);
  }

 private:
  // The sound library's own messages about the devices it tries stay out of stderr; the game's
  // one line says what matters.
  bool OpenQuietly(const AudioFormat& f) {
    QuietStderrUnlessTraced quiet("sound");
    if (!subsystem_) {
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
      subsystem_ = true;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = f.rate;
    want.format = f.bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(f.channels);
    want.samples = static_cast<Uint16>(DeviceBufferFrames(f.rate));
    want.callback = &SdlAudio::Callback;
    want.userdata = this;
    // SDL converts to whatever the device really plays.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    return device_ != 0;
  }

  // No device: silent, and open only when there is a recording to make.
  bool WithoutDevice(std::string* error) {
    *error = std::string("no sound device (") + SDL_GetError() + ")";
    if (!sink_) return false;
    if (!silenceReported_) {
      silenceReported_ = true;
      std::fprintf(stderr, "sound: %s; the game runs without sound, VOREL_AUDIO records what it mixes\n",
                   error->c_str());
    }
    return true;
  }

  // SDL's thread, with the device lock held: mixes and nothing else.
  static void Callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlAudio*>(user);
    self->MixLocked(stream, len / self->frameBytes_);
  }

  SDL_AudioDeviceID device_ = 0;
  int32_t frameBytes_ = 4;
  bool subsystem_ = false;
  bool silenceReported_ = false;
  uint64_t elapsedMs_ = 0, mixedFrames_ = 0;
};

}  // namespace

std::unique_ptr<AudioDriver> MakeSdlAudio() { return std::make_unique<SdlAudio>(); }

}  // namespace platform
