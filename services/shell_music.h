// The shell's sound: five interface effects and the music themes, each a short cyclic playlist of
// wave files in "shellsnd", with fades and a three-second pause between tracks, driven from the
// frame tick. Everything goes through the sound manager.
#pragma once
#include <cstdint>

#include "services/sound_manager.h"

constexpr int32_t kShellEffectCount = 5;
constexpr uint32_t kMusicPauseMs = 3000;

void InitShellSound();
void ShutdownShellSound();
void LoadShellEffects();
void ReleaseShellEffects();
SoundHandle CreateShellSound(const char* name);
void PlayShellSound(SoundHandle h, int32_t loopCount, float volume);
// Effect 0 "click.wav", 1 "pgturn1.wav", 2 "pgturn2.wav", 3 "bookcls1.wav", 4 "bookcls2.wav".
void PlayShellEffect(int32_t index, float volume);
void ReleaseShellSound(SoundHandle* h);
void StopShellSound(SoundHandle h);
void StopShellEffect(SoundHandle h);
void PauseShellSound(SoundHandle h);
void ResumeShellSound(SoundHandle h);
void SetShellEffectsOff(int32_t flag);
void SetShellEffectVolume(float volume);
void SetShellMusicOff(int32_t flag);
void SetShellMusicVolume(float volume);
void StartShellMusic();
void StopShellMusic();
void SetMusicThemeForRoom(int32_t room);
void FadeShellMusic(int32_t thenNext, int32_t steps, float target);
void ShellMusicTick();
void NextMusicTrack();
SoundHandle CreateMusicTrack(const char* trackName);
void PlayMusicTrack(SoundHandle h, int32_t loopCount, float volume);

// Whether tick count `now` is later than `then`, across the 49.7-day wrap of the tick.
bool MusicTickIsAfter(uint32_t now, uint32_t then);

// What tests and the frame can see.
struct ShellSoundState {
  bool up = false;
  bool musicOff = false;
  bool effectsOff = false;
  float musicVolume = 1.0f;
  float effectVolume = 1.0f;
  int32_t theme = 0;  // 0 none, 1 menu, 2 briefing, 3 debriefing
  SoundHandle track = kNoSound;
  int32_t musicState = 0;  // 0 idle, 1 playing, 2 pause between tracks, 3 fading
  uint32_t pauseEnd = 0;
  bool fadeThenNext = false;
  float fadeStep = 0.0f;
  float fadeTarget = 0.0f;
  bool fadingDown = false;
  SoundHandle effects[kShellEffectCount] = {};
};
const ShellSoundState& GetShellSoundState();
// The track names: 0 "menu1.wav" .. 5 "debrief.wav".
const char* MusicTrackName(int32_t index);
// The theme of a room index (0 for an index outside the room table).
int32_t MusicThemeOfRoom(int32_t room);
// The name of the current track's file ("" without one).
const char* CurrentMusicTrackName();
// Back to the state at program start, theme positions included (tests).
void ResetShellSoundForTest();
