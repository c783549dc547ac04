/*
 * Plays the interface effects and the background music of the rooms. SetMusicThemeForRoom turns a
 * room into a theme; when a theme is left, its track fades out, and ShellMusicTick then creates
 * the next track, waits out the pause and starts it. Fades and track changes advance only in that
 * tick, steered by musicState, so it has to be called regularly. The functions share one Shell
 * object, and InitShellSound must come first, since no sound is created for the effects and no
 * music starts while up is false.
 */
#include "services/shell_music.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "services/pref_index.h"
#include "services/pref_table.h"
#include "services/program_variant.h"
#include "services/state_reset.h"
#include "platform/clock.h"

namespace {

const char* const kTrackNames[] = {"menu1.wav", "menu2.wav", "menu3.wav", "brief1.wav", "brief2.wav", "debrief.wav"};
const char* const kEffectNames[kShellEffectCount] = {"click.wav", "pgturn1.wav", "pgturn2.wav", "bookcls1.wav",
                                                     "bookcls2.wav"};

struct MusicTheme {
  int32_t tracks[3];
  uint8_t position;
  uint8_t count;
};
// The track numbers index kTrackNames. Theme 1 cycles through menu2, menu1 and menu3; theme 2 has
// a count of 2, so its third entry is filling and is not played.
const MusicTheme kThemesAtStart[4] = {{{0, 0, 0}, 0, 0}, {{1, 0, 2}, 0, 3}, {{3, 4, 0}, 0, 2}, {{5, 3, 0}, 0, 2}};

// The theme of each room index.
int32_t ThemeOf(int32_t room) {
  // Indexed by room number, so a new room needs an entry here and a higher bound below. Room 12
  // gives theme 2, room 14 theme 3 and room 5 silence.
  static const int8_t kThemes[59] = {
      1, 0, 1, 0, 1, 0, 1, 1, 1, 1, 1, 0, 2, 0, 3, 2, 1, 1, 1, 1,  // 0-19
      1, 0, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 20-39
      0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1,     // 40-58
  };
  return room >= 0 && room < 59 ? kThemes[room] : 0;
}

struct Shell {
  ShellSoundState s;
  MusicTheme themes[4] = {kThemesAtStart[0], kThemesAtStart[1], kThemesAtStart[2], kThemesAtStart[3]};
  int32_t trackIndex = -1;
};
Shell& S() {
  static Shell shell;
  return shell;
}

int32_t EffectsInUse() { return GetProgramVariant().IsMultiplayer() ? 1 : kShellEffectCount; }

}  // namespace

// The signed difference survives the wrap: for now = 5 and then = 0xFFFFFFF0 it is 21, so now is
// later. It holds while the two are less than 2^31 ms apart; equal ticks give false.
bool MusicTickIsAfter(uint32_t now, uint32_t then) { return static_cast<int32_t>(now - then) > 0; }

const ShellSoundState& GetShellSoundState() { return S().s; }
const char* MusicTrackName(int32_t index) { return index >= 0 && index < 6 ? kTrackNames[index] : ""; }
int32_t MusicThemeOfRoom(int32_t room) { return ThemeOf(room); }
const char* CurrentMusicTrackName() { return S().s.track != kNoSound ? MusicTrackName(S().trackIndex) : ""; }

void InitShellSound() {
  ShellSoundState& s = S().s;
  // Set before the effects are loaded, because CreateShellSound returns kNoSound while up is
  // false.
  s.up = true;
  s.musicOff = false;
  LoadShellEffects();
  s.musicVolume = std::clamp(GetPrefScaled(pref::kShellMusicVolume), 0.0f, 1.0f);
  s.effectVolume = std::clamp(GetPrefScaled(pref::kShellEffectVolume), 0.0f, 1.0f);
  s.musicOff = GetPref(pref::kShellMusicOff) != 0;
  s.effectsOff = GetPref(pref::kShellEffectsOff) != 0;
}

void ShutdownShellSound() {
  ShellSoundState& s = S().s;
  if (!s.up) return;
  ReleaseShellEffects();
  StopSound(s.track);
  s.up = false;
  s.musicOff = true;
}

void LoadShellEffects() {
  ShellSoundState& s = S().s;
  for (SoundHandle& e : s.effects) ReleaseSound(&e);
  // In multiplayer only slot 0 is filled. PlayShellEffect still accepts indices 1 to 4 then and
  // leaves it to PlayShellSound to look the handle up.
  for (int32_t i = 0; i < EffectsInUse(); ++i) s.effects[i] = CreateShellSound(kEffectNames[i]);
}

void ReleaseShellEffects() {
  for (SoundHandle& e : S().s.effects) ReleaseSound(&e);
  UpdateSounds();
}

SoundHandle CreateShellSound(const char* name) { return S().s.up ? CreateSoundInstance(name, 0x21) : kNoSound; }

void PlayShellSound(SoundHandle h, int32_t loopCount, float volume) {
  const ShellSoundState& s = S().s;
  if (!s.up || s.effectsOff || !FindSoundInstance(h)) return;
  // A volume of 0 stands for the effect volume setting, not for silence.
  SetSoundVolume(h, volume == 0.0f ? s.effectVolume : volume);
  SetSoundLoopCount(h, loopCount);
  StartSound(h);
}

void PlayShellEffect(int32_t index, float volume) {
  const ShellSoundState& s = S().s;
  if (!s.up || s.effectsOff || index < 0 || index >= kShellEffectCount) return;
  PlayShellSound(s.effects[index], 1, volume);
}

void ReleaseShellSound(SoundHandle* h) {
  ReleaseSound(h);
  if (h) *h = kNoSound;
}

void StopShellSound(SoundHandle h) {
  if (FindSoundInstance(h)) StopSound(h);
}

void StopShellEffect(SoundHandle h) {
  const ShellSoundState& s = S().s;
  if (s.up && !s.effectsOff && FindSoundInstance(h)) StopSound(h);
}

void PauseShellSound(SoundHandle h) {
  if (FindSoundInstance(h)) PauseSound(h);
}
void ResumeShellSound(SoundHandle h) {
  if (FindSoundInstance(h)) ResumeSound(h);
}

void SetShellEffectsOff(int32_t flag) { S().s.effectsOff = flag != 0; }
void SetShellEffectVolume(float volume) { S().s.effectVolume = std::clamp(volume, 0.0f, 1.0f); }

void SetShellMusicOff(int32_t flag) {
  ShellSoundState& s = S().s;
  if ((flag != 0) == s.musicOff) return;
  s.musicOff = flag != 0;
  // StartShellMusic returns at once in state 1, so the state goes back to idle first.
  s.musicState = 0;
  if (!s.up) return;
  if (s.musicOff) StopShellMusic();
  else StartShellMusic();
}

void SetShellMusicVolume(float volume) {
  ShellSoundState& s = S().s;
  s.musicVolume = std::clamp(volume, 0.0f, 1.0f);
  // In a fade the volume belongs to the fade, and in a pause the new setting is applied when the
  // track starts, so only state 1 sets it here.
  if (s.up && !s.musicOff && s.track != kNoSound && s.musicState == 1) SetSoundVolume(s.track, s.musicVolume);
}

void StartShellMusic() {
  ShellSoundState& s = S().s;
  if (!s.up || s.musicOff || s.theme == 0 || s.musicState == 1) return;
  NextMusicTrack();
  PlayMusicTrack(s.track, 1, s.musicVolume);
  s.musicState = 1;
}

void StopShellMusic() {
  ShellSoundState& s = S().s;
  if (!s.up) return;
  StopSound(s.track);
  s.musicState = 0;
  ReleaseSound(&s.track);
  UpdateSounds();
  s.track = kNoSound;
  S().trackIndex = -1;
}

void SetMusicThemeForRoom(int32_t room) {
  ShellSoundState& s = S().s;
  const int32_t previous = s.theme;
  s.theme = ThemeOf(room);
  // Rooms that share a theme, such as 4 and 10, keep the track playing without a break.
  if (s.theme == previous) return;
  if (previous != 0) {
    // The old track is not cut off: the tick fades it to silence and only then picks a track by
    // the new theme.
    FadeShellMusic(1, 4, 0.0f);
  } else {
    NextMusicTrack();
    StartShellMusic();
  }
}

void FadeShellMusic(int32_t thenNext, int32_t steps, float target) {
  ShellSoundState& s = S().s;
  if (!s.up || s.musicOff || s.track == kNoSound) return;
  const float v = GetSoundVolume(s.track);
  const float n = static_cast<float>(std::max(steps, 1));
  s.fadeThenNext = thenNext != 0;
  // A target the volume cannot reach would keep the fade going for ever.
  s.fadeTarget = std::clamp(target, 0.0f, 1.0f);
  s.fadingDown = v > s.fadeTarget;
  // From silence a step of v / n would be 0: such a fade up covers the distance in n steps instead.
  s.fadeStep = v > 0.0f ? v / n : (s.fadeTarget - v) / n;
  s.musicState = 3;
}

void NextMusicTrack() {
  ShellSoundState& s = S().s;
  ReleaseSound(&s.track);
  S().trackIndex = -1;
  UpdateSounds();
  if (s.theme == 0) return;
  MusicTheme& t = S().themes[s.theme];
  if (t.count == 0) return;
  const int32_t index = t.tracks[t.position % t.count];
  s.track = CreateMusicTrack(kTrackNames[index]);
  S().trackIndex = index;
  // The position is kept per theme, so a theme that comes back goes on with its next track. In
  // theme 1 position 2 is followed by (2 + 1) % 3 = 0.
  t.position = static_cast<uint8_t>((t.position + 1) % t.count);
}

SoundHandle CreateMusicTrack(const char* trackName) {
  std::string path = std::string("shellsnd\\") + (trackName ? trackName : "");
  SoundHandle h = CreateSoundInstance(path.c_str(), 0x11);
  SetSoundVolume(h, S().s.musicVolume);
  return h;
}

void PlayMusicTrack(SoundHandle h, int32_t loopCount, float volume) {
  if (!FindSoundInstance(h)) return;
  // A volume of 0 is applied too: music turned all the way down stays silent.
  SetSoundVolume(h, volume);
  SetSoundLoopCount(h, loopCount);
  StartSound(h);
}

void ShellMusicTick() {
  ShellSoundState& s = S().s;
  // With theme 0 but a track still held the tick must go on, or the fade into a silent room would
  // never finish.
  if (!s.up || (s.theme == 0 && s.track == kNoSound)) return;
  const uint32_t now = platform::TickCount();
  const bool playing = IsSoundPlaying(s.track);
  auto nextAfterPause = [&] {
    // The next track is created before the pause but started after it, so state 2 holds a track
    // that is ready and not playing.
    NextMusicTrack();
    s.pauseEnd = now + kMusicPauseMs;
    s.musicState = 2;
  };
  switch (s.musicState) {
    case 1:
      if (!playing) nextAfterPause();
      break;
    case 2:
      if (MusicTickIsAfter(now, s.pauseEnd)) {
        if (s.track != kNoSound) {
          PlayMusicTrack(s.track, 1, s.musicVolume);
          s.musicState = 1;
        } else {
          // Theme 0 supplies no track, so there is nothing to start after the pause.
          s.musicState = 0;
        }
      }
      break;
    case 3:
      if (s.track != kNoSound && playing) {
        const float v = GetSoundVolume(s.track);
        if (s.fadingDown) {
          if (v > s.fadeTarget) SetSoundVolume(s.track, std::max(v - s.fadeStep, 0.0f));
          else if (s.fadeThenNext) nextAfterPause();
        } else {
          if (v < s.fadeTarget) SetSoundVolume(s.track, std::min(v + s.fadeStep, 1.0f));
          else s.musicState = 1;
        }
      } else if (s.fadeThenNext) {
        // The track ended during the fade, or the fade was asked for in a pause before the track
        // had started. There is nothing left to lower, so the next track is lined up at once.
        nextAfterPause();
      } else {
        s.musicState = 0;
      }
      break;
    default: break;
  }
  UpdateSounds();
}

void ResetShellSoundForTest() {
  Shell& sh = S();
  sh.s = ShellSoundState{};
  for (int i = 0; i < 4; ++i) sh.themes[i] = kThemesAtStart[i];
  sh.trackIndex = -1;
}

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&ResetShellSoundForTest);
}  // namespace
