// The sound output: one device, played by the mixer's voices. Every call comes from the game's
// thread; the SDL device's own thread only mixes. End-of-voice notifications are queued and handed
// to the game's thread by DeliverEnded, which the message poll runs before each frame tick.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/mixer.h"

namespace platform {

struct AudioFormat {
  int32_t rate = 22050;
  int32_t bits = 16;     // 8 or 16
  int32_t channels = 2;  // 1 or 2
};

// Receives every 16-bit stereo frame the output mixes (the VOREL_AUDIO file, tests).
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void Frames(const int16_t* stereo, int32_t frames, int32_t rate) = 0;
};

using VoiceEndCallback = void (*)(VoiceHandle voice);

// The device buffer asked for at a rate: the smallest power of two that holds 20 ms (256 frames
// at 11025 Hz, 512 at 22050, 1024 at 44100, about 23 ms). Closing a device waits out about two
// buffers, so this keeps the quit short and the effects' latency low.
int32_t DeviceBufferFrames(int32_t rate);

class AudioDriver {
 public:
  virtual ~AudioDriver();
  virtual const char* Name() const = 0;

  // Opens the device; false (with one line in *error) when it cannot be opened.
  bool Open(const AudioFormat& format, std::string* error);
  void Close();
  bool IsOpen() const { return open_; }
  const AudioFormat& Format() const { return format_; }
  // Gives the device up to other programs and takes it back; voices keep their state.
  void Release();
  void Reacquire();
  bool IsReleased() const { return released_; }

  // Voices (0 when none is free or no device is open).
  VoiceHandle AllocateVoice();
  void FreeVoice(VoiceHandle v);
  void SetVoiceData(VoiceHandle v, const void* data, uint32_t bytes, SampleFormat format);
  void SetVoiceVolume(VoiceHandle v, int32_t level);
  void SetVoicePan(VoiceHandle v, int32_t pan);
  void SetVoiceRate(VoiceHandle v, int32_t hz);
  void SetVoiceLoopCount(VoiceHandle v, int32_t count);
  void SetVoiceLoopBlock(VoiceHandle v, int32_t startByte, int32_t endByte);
  void StartVoice(VoiceHandle v);
  void StopVoice(VoiceHandle v);
  void ResumeVoice(VoiceHandle v);
  void EndVoice(VoiceHandle v);
  VoiceStatus Status(VoiceHandle v);
  int32_t Position(VoiceHandle v);
  int32_t VoiceRate(VoiceHandle v);
  int32_t VoiceVolume(VoiceHandle v);
  int32_t VoicePan(VoiceHandle v);
  // A value kept with the voice for the end callback (the sound library's user data).
  void SetVoiceUser(VoiceHandle v, void* user);
  void* VoiceUser(VoiceHandle v);
  // Called on the game's thread when the voice has played its last loop; null: none.
  void SetVoiceEndCallback(VoiceHandle v, VoiceEndCallback callback);

  void SetMasterVolume(int32_t level);  // 0-127
  int32_t MasterVolume();

  // Hands the queued end notifications to their callbacks (the game's thread).
  void DeliverEnded();
  // A frame tick is about to run; the headless driver mixes the time the stepped clock moved on.
  virtual void FrameTick(uint32_t elapsedMs) {}
  // Mixes and delivers `ms` milliseconds of output now (headless; tests). The SDL driver does nothing.
  virtual void Advance(uint32_t ms) {}

  // Every mixed frame also goes to the sink (null: none). The sink stays the caller's.
  void SetSink(AudioSink* sink);

 protected:
  // The back end's device.
  virtual bool OpenDevice(const AudioFormat& format, std::string* error) = 0;
  virtual void CloseDevice() = 0;
  virtual void PauseDevice(bool paused) {}
  virtual void Lock() {}
  virtual void Unlock() {}
  // Mixes frames into device-format bytes (and the sink); the back end's lock is held.
  void MixLocked(uint8_t* out, int32_t frames);
  // Mixes frames for the sink only; the back end's lock is held.
  void MixForSinkLocked(int32_t frames);

  Mixer mixer_;
  AudioSink* sink_ = nullptr;

 private:
  struct Extra {
    void* user = nullptr;
    VoiceEndCallback callback = nullptr;
  };
  Extra* FindExtra(VoiceHandle v);
  bool ValidVoice(VoiceHandle v);

  bool open_ = false, released_ = false, failureReported_ = false;
  AudioFormat format_;
  std::vector<int16_t> mixBuffer_, stereoBuffer_;
  std::vector<Extra> extra_;
  std::vector<VoiceHandle> ended_;
};

// The audio driver of the drivers in force (platform/drivers.h; a headless one until Init).
AudioDriver& Audio();
// Called by platform::Init once the drivers are chosen: a non-empty `capturePath` (VOREL_AUDIO)
// gets every frame mixed from now on as a 16-bit stereo WAV, until ShutdownAudio.
bool InitAudio(const std::string& capturePath, std::string* error);
// Closes the device and finishes the VOREL_AUDIO file: false with the reason (*error) when a
// write failed, in which case the old target is kept.
bool ShutdownAudio(std::string* error = nullptr);

std::unique_ptr<AudioDriver> MakeHeadlessAudio();
std::unique_ptr<AudioDriver> MakeSdlAudio();

// A sink that collects the frames in memory (tests, tools).
class MemoryAudioSink : public AudioSink {
 public:
  void Frames(const int16_t* stereo, int32_t frames, int32_t rate) override;
  std::vector<int16_t> samples;  // interleaved left, right
  int32_t rate = 0;
};

}  // namespace platform
