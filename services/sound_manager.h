// The sound manager: the game's interface for making noise. It opens the output, turns a sound id
// into a wave file and a playing sound, keeps every live sound in one table of 1024 entries,
// limits how many sounds of a kind play at once through five voice groups, lets a sound follow an
// entity or sit at a position, and frees finished fire-and-forget sounds. Game thread only.
#pragma once
#include <cstdint>
#include <string>

#include "services/sound_driver.h"

// A live sound, as callers keep it. Handles carry their table entry's generation: once the manager
// has freed a sound its old handle is recognised and ignored by every operation. 0 is no sound.
using SoundHandle = uint32_t;
constexpr SoundHandle kNoSound = 0;

constexpr int32_t kSoundTableSize = 1024;
constexpr int32_t kSoundIdCount = 75;
constexpr int32_t kVoiceGroupCount = 5;

// What a sound needs of the entity it follows: its position and velocity (world units, per
// second) and its reference count, which a following sound holds one of. The count is 32-bit:
// it rises only below its maximum and falls only above 0.
class SoundEntity {
 public:
  virtual ~SoundEntity() = default;
  virtual SoundVec3 SoundPosition() const = 0;
  virtual SoundVec3 SoundVelocity() const = 0;
  virtual uint32_t& ReferenceCount() = 0;
};

struct VoiceGroup;

// One live sound.
struct SoundInstance {
  int32_t state = 0;  // 0 idle, 1 has a voice, 2 waiting for one
  VoiceGroup* group = nullptr;
  SfxSample* sample = nullptr;  // owned
  SoundEntity* entity = nullptr;
  int32_t autoRelease = 0;
  SoundInstance *next = nullptr, *previous = nullptr;
  int32_t voiceSlot = -1;
  int32_t tableIndex = -1;  // its entry in the manager's table, -1 outside it

  SoundInstance() = default;
  ~SoundInstance();
  SoundInstance(const SoundInstance&) = delete;
  SoundInstance& operator=(const SoundInstance&) = delete;

  int32_t Start();
  void Stop();
  void Update();
  void LoseVoice();
  void SetEntity(SoundEntity* e);
  void MarkAutoRelease();
  float GetEffectiveVolume() const;
};

struct VoiceGroup {
  explicit VoiceGroup(int32_t voices);
  int32_t voiceCount;
  SoundInstance* slots[5] = {};
  SoundInstance* head = nullptr;

  bool Acquire(SoundInstance* instance);
  void ReleaseVoice(SoundInstance* instance);
  void Enqueue(SoundInstance* instance);
  void Unlink(SoundInstance* instance);
  void Update();
  void UpdateVoices();
};

void InitSound(uint32_t formatWord);
void ShutdownSound();
void UpdateSounds();

SoundHandle CreateSoundInstance(const char* name, uint32_t flags);
SoundHandle CreateSoundById(int32_t id);
void PlaySoundByName(const char* name, uint32_t flags);
void PlaySoundAt(int32_t id, const SoundVec3& position);
void PlaySoundOnEntity(int32_t id, SoundEntity* entity);
void PlaySoundById(int32_t id);
void StartSound(SoundHandle h);
void StopSound(SoundHandle h);
void ReleaseSound(SoundHandle* h);
bool IsSoundPlaying(SoundHandle h);
void SetSoundLoopCount(SoundHandle h, int32_t count);
void SetSoundVolume(SoundHandle h, float volume);
// A 16.16 fixed-point factor of 11025 Hz held in a float.
void SetSoundRate(SoundHandle h, float factor);
float GetSoundVolume(SoundHandle h);
float GetSoundRate(SoundHandle h);
void SetSoundEntity(SoundHandle h, SoundEntity* entity);
void SetSoundPosition(SoundHandle h, const SoundVec3& position);
void SetMasterVolume(int32_t store, uint32_t applyMask, float volume);
void SetSoundMute(int32_t flag);
void ReleaseSoundClass(uint32_t mask);
void StopSoundClass(uint32_t mask);
void UpdateSound(SoundHandle h);
void SetSoundPan(SoundHandle h, float pan);
void PauseSound(SoundHandle h);
void ResumeSound(SoundHandle h);
bool IsSoundPaused(SoundHandle h);
void SetSound3DPan(SoundHandle h, int32_t flag);
void SetSoundAttenuation(SoundHandle h, int32_t flag);
void SetSoundDoppler(SoundHandle h, int32_t flag);

// The wave file of a sound id: "80050000.wav" for id 5; empty outside 0-74.
std::string SoundIdFileName(int32_t id);
// The attenuation range (feet) and voice group (0 none) of a sound id.
float SoundIdRange(int32_t id);
int32_t SoundIdGroup(int32_t id);

// What tests and tools can see.
SoundInstance* FindSoundInstance(SoundHandle h);
VoiceGroup* GetVoiceGroup(int32_t number);  // 1-5; null while sound is down
int32_t LiveSoundCount();
float StoredMasterVolume();
bool IsSoundMuted();
// Frees every sound and the groups, closes the output (tests).
void ResetSoundForTest();
