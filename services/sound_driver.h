// The sound output driver and its samples: one loaded wave file each, with its parameters, play
// state, the 3D computation against the listener and the end-of-sample callback. The platform's
// audio driver plays them; wave data of one file name is shared by all its samples.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/mixer.h"

struct SoundVec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// Output format words: one code of the table in the low 12 bits, bit 16 asks for the primary device.
constexpr uint32_t kOutputPrimaryDevice = 0x10000;
constexpr uint32_t kGameOutputFormat = 0x10004;  // 11025 Hz, 8-bit, stereo

// Sample flags.
constexpr uint32_t kSoundClassMask = 0x0F;
constexpr uint32_t kSampleMapFile = 0x10;
constexpr uint32_t kSampleResourceStream = 0x20;
constexpr uint32_t kSamplePlaying = 0x100, kSampleStopped = 0x200, kSamplePaused = 0x400, kSampleStateMask = 0xF00;
constexpr uint32_t kSample3DPan = 0x08000000, kSampleAttenuation = 0x10000000, kSampleDoppler = 0x20000000;
constexpr uint32_t kSample3DMask = 0x38000000;

// Dirty bits.
constexpr uint32_t kDirtyVolume = 1, kDirtyRate = 2, kDirtyPan = 4, kDirtyLoops = 8, kDirtyAll = 15;

// At most this many samples play at once.
constexpr int32_t kMaxPlayingSamples = 128;

struct SoundListener {
  SoundVec3 position, leftAxis, velocity;
};
const SoundListener& GetSoundListener();
// Angles in radians about x, y and z; the left axis is (-1, 0, 0) turned by them.
void SetSoundListener(const SoundVec3& position, const SoundVec3& angles, const SoundVec3& velocity);

class SfxSample {
 public:
  SfxSample(const char* name, uint32_t flags);
  virtual ~SfxSample();
  SfxSample(const SfxSample&) = delete;
  SfxSample& operator=(const SfxSample&) = delete;

  virtual void Commit() = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual int32_t GetLoopCount() = 0;
  virtual int32_t GetPosition() = 0;
  virtual void Update3D() = 0;
  virtual void SetVolume(float volume);
  virtual void SetRate(float hz);
  virtual void SetPan(float pan);
  virtual void SetLoopCount(int32_t count);
  virtual void SetLoopBlock(int32_t start, int32_t end);
  virtual void SetPositionVelocity(const SoundVec3& position, const SoundVec3& velocity);
  virtual void SetPosition(const SoundVec3& position);
  virtual void SetRange(float range);
  virtual int IsPlaying() const { return (flags_.load() & kSamplePlaying) != 0; }
  virtual int IsPaused() const { return (flags_.load() & kSamplePaused) != 0; }

  // The parts of Update3D the sound manager also runs alone (lock held by the caller or not).
  void ComputeDistance();
  void ComputeEffectivePan();
  void ComputeEffectiveVolume();
  void ComputeEffectiveRate();

  // Reads and flag changes, under the lock.
  uint32_t Flags() const { return flags_.load(); }
  void SetFlagBits(uint32_t bits, bool on);
  float EffectiveVolume();
  // The same, for a caller that holds the lock.
  float EffectiveVolumeHeld() const { return effectiveVolume_; }
  float EffectiveRate();
  float EffectivePan();
  float Volume();
  float BaseRate();
  float Range();
  float Distance();
  int32_t NativeRate() const { return nativeRate_; }
  uint32_t Dirty() const { return dirty_; }
  const std::string& FileName() const { return name_; }
  std::recursive_mutex& Lock() { return lock_; }

 protected:
  void SetState(uint32_t state) { flags_ = (flags_.load() & ~kSampleStateMask) | state; }
  // The computations with the lock already held.
  void ComputeDistanceHeld();
  void ComputeEffectivePanHeld();
  void ComputeEffectiveVolumeHeld();
  void ComputeEffectiveRateHeld();

  mutable std::recursive_mutex lock_;
  std::string name_;
  std::atomic<uint32_t> flags_;
  float volume_ = 1.0f, baseRate_ = 22050.0f, pan_ = 0.5f;
  float effectiveVolume_ = 1.0f;
  int32_t effectiveRate_ = 1;
  float effectivePan_ = 0.5f;
  int32_t nativeRate_ = 0;
  float range_ = 0.0f;
  int32_t loopCount_ = 1, loopStart_ = 0, loopEnd_ = -1;
  SoundVec3 position_, velocity_;
  uint32_t dirty_ = kDirtyAll;
  float distance_ = 0.0f;
  SoundVec3 relative_;
  // What the last full 3D update was computed from: the listener's generation, and whether an
  // input (position, velocity, volume, rate, pan, range, flags) changed since.
  uint64_t computedForListener_ = 0;
  bool inputsChanged_ = true;
};

class AilDigiDriver;
struct WaveData;

class AilDigitalSample : public SfxSample {
 public:
  AilDigitalSample(AilDigiDriver* driver, const char* name, uint32_t flags);
  ~AilDigitalSample() override;

  // Loads the wave data and takes a voice; false leaves the sample unusable (the driver drops it).
  bool Load();

  void Commit() override;
  void Play() override;
  void Stop() override;
  void Pause() override;
  void Resume() override;
  int32_t GetLoopCount() override;
  int32_t GetPosition() override;
  void Update3D() override;
  void SetLoopCount(int32_t count) override;
  void SetLoopBlock(int32_t start, int32_t end) override;

  platform::VoiceHandle Voice() const { return voice_; }
  int32_t SampleType() const { return sampleType_; }
  uint32_t DataSize() const { return dataSize_; }
  const uint8_t* Data() const { return data_; }

  // The end-of-sample callback (delivered on the game's thread).
  static void OnSampleEnd(platform::VoiceHandle voice);

 private:
  int32_t FrameBytes() const;
  void CommitHeld();

  platform::VoiceHandle voice_ = 0;
  [[maybe_unused]] AilDigiDriver* driver_;  // the driver the sample was allocated from
  const uint8_t* data_ = nullptr;
  uint32_t dataSize_ = 0;
  int32_t sampleType_ = 0, sampleTypeFlags_ = 0;
  WaveData* wave_ = nullptr;
};

class SfxDriver {
 public:
  virtual ~SfxDriver() = default;
  virtual SfxSample* CreateSample(const char* name, uint32_t flags) = 0;
  virtual void SetOutputVolume(float volume) = 0;
  virtual void Reacquire() = 0;
  virtual void Release() = 0;
};

class AilDriver : public SfxDriver {
 public:
  AilDriver();
  ~AilDriver() override;
  static int32_t LiveDrivers();
};

class AilDigiDriver : public AilDriver {
 public:
  SfxSample* CreateSample(const char* name, uint32_t flags) override;
  void SetOutputVolume(float volume) override;
  void Reacquire() override;
  void Release() override;

  bool Open(uint32_t formatWord);
  void Close();
  uint32_t QueryOutputFormats();
  void ToggleDirectSound(int32_t flag);

  bool IsOpen() const { return open_; }
  float MasterVolume() const { return masterVolume_; }
  uint32_t OpenFormatWord() const { return openFormat_; }
  uint32_t Capabilities() const { return capabilities_; }

  // Back to the state after construction (tests).
  void ResetForTest();

 private:
  float masterVolume_ = 1.0f;
  uint32_t capabilities_ = 0;
  uint32_t openFormat_ = 0;
  bool open_ = false;
};

// The one driver of the program.
AilDigiDriver& SoundDriver();

// Rate, bits and channels of a format code; false for a word whose code is not in the table.
bool DecodeOutputFormat(uint32_t formatWord, int32_t* rate, int32_t* bits, int32_t* channels);

// Module counters.
int32_t LiveSampleCount();
int32_t PlayingSampleCount();
