#include "services/shell_music.h"

#include <gtest/gtest.h>

#include "services/tests/sound_test_folder.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "services/pref_table.h"
#include "services/resource_locator.h"
#include "services/state_reset.h"
#include "services/tests/test_variant.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "platform/path_resolver.h"
#include "platform/platform.h"
#include "platform/tests/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Tone(int frames) {
  std::vector<float> s(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) s[i] = 0.4f * std::sin(i * 0.1f);
  return MakeWave({11025, 8, 1}, s);
}

class ShellMusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnterSoundFolder(root, &old);
    if (HasFatalFailure()) return;
    PrefTable::ResetForTest();
    ResetSoundForTest();
    ResetShellSoundForTest();
    fs::create_directories(root / "shellsnd");
    // Tracks of two seconds; brief2 is missing.
    for (const char* t : {"menu1.wav", "menu2.wav", "menu3.wav", "brief1.wav", "debrief.wav"})
      ASSERT_TRUE(WriteWave(root / "shellsnd" / t, Tone(22050)));
    for (const char* e : {"click.wav", "pgturn1.wav", "pgturn2.wav", "bookcls1.wav", "bookcls2.wav"})
      ASSERT_TRUE(WriteWave(root / e, Tone(500)));
    InitSound(kGameOutputFormat);
    InitShellSound();
  }
  void TearDown() override {
    ShutdownSound();
    ShutdownShellSound();
    ResetShellSoundForTest();
    ResetSoundForTest();
    PrefTable::ResetForTest();
    LeaveSoundFolder(old);
  }
  // One pass of the frame loop: the clock moves on 20 ms, the mixer with it, then the music.
  static void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      platform::Message m;
      while (platform::PollMessage(&m)) {
      }
      ShellMusicTick();
    }
  }
  // The start room: the music starts without a theme, then the room switch sets theme 1.
  static void StartUp() {
    StartShellMusic();
    SetMusicThemeForRoom(0);
  }
  static const ShellSoundState& State() { return GetShellSoundState(); }

  TempFolder temp{"vorel_music"};
  fs::path root = temp.path(), old;
};

TEST_F(ShellMusicTest, TheFirstMenuTrackAfterStartUpIsMenu1) {
  EXPECT_EQ(State().track, kNoSound);  // no theme yet at the start room's own start
  StartUp();
  EXPECT_STREQ(CurrentMusicTrackName(), "menu1.wav");
  EXPECT_TRUE(IsSoundPlaying(State().track));
  EXPECT_EQ(State().musicState, 1);
  // Another room of the same theme leaves the music alone.
  const SoundHandle track = State().track;
  SetMusicThemeForRoom(4);
  EXPECT_EQ(State().track, track);
  EXPECT_EQ(State().musicState, 1);
}

TEST_F(ShellMusicTest, AMenuToBriefingSwitchFadesOverFourTicksPausesThreeSecondsThenPlays) {
  StartUp();
  Frame();
  SetMusicThemeForRoom(12);
  EXPECT_EQ(State().musicState, 3);
  const SoundHandle old = State().track;
  for (float expected : {0.75f, 0.5f, 0.25f, 0.0f}) {
    Frame();
    EXPECT_NEAR(GetSoundVolume(old), expected, 1e-6);
  }
  Frame();
  EXPECT_EQ(State().musicState, 2);
  EXPECT_STREQ(CurrentMusicTrackName(), "brief1.wav");
  EXPECT_FALSE(IsSoundPlaying(State().track));
  const uint32_t pauseEnd = State().pauseEnd;
  EXPECT_EQ(pauseEnd, platform::TickCount() + kMusicPauseMs);
  Frame(150);  // exactly at the end of the pause: still waiting
  EXPECT_EQ(platform::TickCount(), pauseEnd);
  EXPECT_EQ(State().musicState, 2);
  Frame();
  EXPECT_EQ(State().musicState, 1);
  EXPECT_TRUE(IsSoundPlaying(State().track));
  EXPECT_NEAR(GetSoundVolume(State().track), 1.0f, 1e-6);
}

TEST_F(ShellMusicTest, AnEndedTrackGivesWayToTheNextAfterThePauseAndAMissingOneIsSkipped) {
  SetMusicThemeForRoom(12);  // from silence: brief2 (missing) would be second, so brief1 is skipped
  EXPECT_STREQ(CurrentMusicTrackName(), "brief2.wav");
  EXPECT_FALSE(IsSoundPlaying(State().track));
  Frame();
  EXPECT_EQ(State().musicState, 2);
  EXPECT_STREQ(CurrentMusicTrackName(), "brief1.wav");
  Frame(151);
  EXPECT_TRUE(IsSoundPlaying(State().track));
  Frame(102);  // two seconds of track, the end notice, the update that frees the voice
  EXPECT_EQ(State().musicState, 2);
  EXPECT_STREQ(CurrentMusicTrackName(), "brief2.wav");
}

TEST_F(ShellMusicTest, MusicVolumesIncludingZeroReachTheNextTrack) {
  StartUp();
  SetShellMusicVolume(0.5f);  // playing: applied at once
  EXPECT_NEAR(GetSoundVolume(State().track), 0.5f, 1e-6);
  FadeShellMusic(1, 4, 0.0f);
  SetShellMusicVolume(0.0f);  // during a fade: stored only
  Frame(5);
  ASSERT_EQ(State().musicState, 2);
  Frame(151);
  ASSERT_EQ(State().musicState, 1);
  EXPECT_EQ(GetSoundVolume(State().track), 0.0f);  // 0 is a volume like any other
  SetShellMusicVolume(1.5f);
  EXPECT_EQ(State().musicVolume, 1.0f);
}

TEST_F(ShellMusicTest, AFadeUpFromSilenceEnds) {
  StartUp();
  SetSoundVolume(State().track, 0.0f);
  FadeShellMusic(0, 4, 1.0f);
  EXPECT_FALSE(State().fadingDown);
  Frame(4);
  EXPECT_NEAR(GetSoundVolume(State().track), 1.0f, 1e-6);
  Frame();
  EXPECT_EQ(State().musicState, 1);
  // A fade down without then-next stays at its volume and plays on.
  FadeShellMusic(0, 2, 0.5f);
  Frame(3);
  EXPECT_EQ(State().musicState, 3);
  EXPECT_TRUE(IsSoundPlaying(State().track));
  EXPECT_NEAR(GetSoundVolume(State().track), 0.5f, 1e-6);
}

TEST_F(ShellMusicTest, AFadeStepsByTheVolumeItStartsFromOverTheSteps) {
  // Each step is the starting volume over the step count, whatever the target (from silence,
  // where that would be 0, the distance to the target over the steps). Down, a step may pass the
  // target; the fade then ends at the next tick.
  struct Case {
    const char* name;
    float from;
    int32_t steps;
    float target;
    int32_t thenNext;
    std::vector<float> volumes;  // after each tick of the fade
    int32_t stateAfter;          // at the tick after those
  } cases[] = {
      {"full to silence, then the next track", 1.0f, 4, 0.0f, 1, {0.75f, 0.5f, 0.25f, 0.0f}, 2},
      {"full to half, then plays on", 1.0f, 4, 0.5f, 0, {0.75f, 0.5f}, 3},
      {"half to silence", 0.5f, 4, 0.0f, 1, {0.375f, 0.25f, 0.125f, 0.0f}, 2},
      {"0.6 to half passes it", 0.6f, 2, 0.5f, 0, {0.3f}, 3},
      {"half up to full", 0.5f, 4, 1.0f, 0, {0.625f, 0.75f, 0.875f, 1.0f}, 1},
      {"a quarter up to full in eighths", 0.25f, 2, 1.0f, 0, {0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f}, 1},
      {"silence up to full", 0.0f, 4, 1.0f, 0, {0.25f, 0.5f, 0.75f, 1.0f}, 1},
      {"silence up to half", 0.0f, 2, 0.5f, 0, {0.25f, 0.5f}, 1},
      {"full to full ends at once", 1.0f, 4, 1.0f, 0, {}, 1},
  };
  StartUp();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(State().musicState, 1);
    const SoundHandle track = State().track;
    ASSERT_TRUE(IsSoundPlaying(track));
    SetSoundVolume(track, c.from);
    FadeShellMusic(c.thenNext, c.steps, c.target);
    ASSERT_EQ(State().musicState, 3);
    for (size_t i = 0; i < c.volumes.size(); ++i) {
      Frame();
      EXPECT_NEAR(GetSoundVolume(track), c.volumes[i], 1e-6) << "tick " << i + 1;
      EXPECT_EQ(State().musicState, 3) << "tick " << i + 1;
    }
    Frame();
    EXPECT_EQ(State().musicState, c.stateAfter);
    if (c.stateAfter == 2) {
      EXPECT_NE(State().track, track);  // the next one waits out the pause
      Frame(151);
    } else {
      EXPECT_NEAR(GetSoundVolume(track), c.volumes.empty() ? c.from : c.volumes.back(), 1e-6);
    }
    // Each case starts from a track at full volume that plays.
    SetShellMusicVolume(1.0f);
    StopShellMusic();
    StartShellMusic();
  }
}

TEST_F(ShellMusicTest, EachThemePlaysItsTracksInTheirOrderRoundAndRound) {
  // Menu: menu2, menu1, menu3; briefing: brief1, brief2; debriefing: debrief, brief1. Entered from
  // silence a theme moves on twice before it plays, so it starts with its second track.
  struct Case {
    int32_t room;
    std::vector<std::string> names;  // the track played, then each next one
  } cases[] = {
      {4, {"menu1.wav", "menu3.wav", "menu2.wav", "menu1.wav", "menu3.wav"}},
      {22, {"brief2.wav", "brief1.wav", "brief2.wav", "brief1.wav", "brief2.wav"}},
      {14, {"brief1.wav", "debrief.wav", "brief1.wav", "debrief.wav", "brief1.wav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    ShutdownShellSound();
    ResetShellSoundForTest();
    InitShellSound();
    SetMusicThemeForRoom(c.room);
    std::vector<std::string> names{CurrentMusicTrackName()};
    while (names.size() < c.names.size()) {
      NextMusicTrack();
      names.push_back(CurrentMusicTrackName());
    }
    EXPECT_EQ(names, c.names);
  }
}

TEST(ShellMusicThemes, EachRoomHasTheThemeOfItsRangeInTheRoomTable) {
  // The room ranges of each theme; every other index of the 59 has none.
  const std::vector<std::pair<int32_t, int32_t>> menu = {{0, 0},   {2, 2},   {4, 4},   {6, 10}, {16, 20},
                                                         {27, 39}, {45, 49}, {52, 58}},
                                                 briefing = {{12, 12}, {15, 15}, {22, 26}}, debriefing = {{14, 14}};
  auto in = [](const std::vector<std::pair<int32_t, int32_t>>& ranges, int32_t room) {
    for (auto [first, last] : ranges)
      if (room >= first && room <= last) return true;
    return false;
  };
  int32_t none = 0;
  for (int32_t room = 0; room < 59; ++room) {
    const int32_t want = in(menu, room) ? 1 : in(briefing, room) ? 2 : in(debriefing, room) ? 3 : 0;
    EXPECT_EQ(MusicThemeOfRoom(room), want) << "room " << room;
    none += want == 0;
  }
  EXPECT_EQ(none, 13);  // 1, 3, 5, 11, 13, 21, 40-44, 50 and 51
  for (int32_t room : {-1, 59, 1000}) EXPECT_EQ(MusicThemeOfRoom(room), 0) << room;
}

TEST_F(ShellMusicTest, ThePauseEndIsComparedAcrossTheWrapOfTheTick) {
  EXPECT_TRUE(MusicTickIsAfter(5, 0xfffffff0u));   // the end fell just before the wrap
  EXPECT_FALSE(MusicTickIsAfter(0xfffffff0u, 5));  // ... and was set just after it
  EXPECT_FALSE(MusicTickIsAfter(100, 100));
  EXPECT_TRUE(MusicTickIsAfter(101, 100));
}

TEST_F(ShellMusicTest, SwitchesAndEffects) {
  StartUp();
  const SoundHandle track = State().track;
  SetShellMusicOff(0);  // the flag it has: nothing happens
  EXPECT_EQ(State().track, track);
  SetShellMusicOff(1);
  EXPECT_EQ(State().track, kNoSound);
  EXPECT_EQ(State().musicState, 0);
  SetShellMusicOff(0);
  EXPECT_STREQ(CurrentMusicTrackName(), "menu3.wav");
  EXPECT_TRUE(IsSoundPlaying(State().track));

  PlayShellEffect(0, 0.0f);
  EXPECT_TRUE(IsSoundPlaying(State().effects[0]));
  EXPECT_NEAR(FindSoundInstance(State().effects[0])->sample->Volume(), 1.0f, 1e-6);  // the effect volume
  SetShellEffectVolume(0.3f);
  PlayShellEffect(2, 0.0f);
  EXPECT_NEAR(FindSoundInstance(State().effects[2])->sample->Volume(), 0.3f, 1e-6);
  SetShellEffectsOff(1);
  PlayShellEffect(4, 0.5f);
  EXPECT_FALSE(IsSoundPlaying(State().effects[4]));
  EXPECT_TRUE(IsSoundPlaying(State().track));  // music goes on
}

TEST_F(ShellMusicTest, PreferencesSetVolumesAndSwitchesAtStart) {
  ShutdownShellSound();
  SetPref(24, 40);
  SetPref(22, 70);
  SetPref(27, 1);
  SetPref(25, 1);
  InitShellSound();
  EXPECT_NEAR(State().musicVolume, 0.4f, 1e-6);
  EXPECT_NEAR(State().effectVolume, 0.7f, 1e-6);
  EXPECT_TRUE(State().musicOff);
  EXPECT_TRUE(State().effectsOff);
  StartUp();
  EXPECT_EQ(State().musicState, 0);  // music off: nothing plays
  EXPECT_FALSE(IsSoundPlaying(State().track));
  ShutdownShellSound();
  EXPECT_FALSE(State().up);
  for (SoundHandle e : State().effects) EXPECT_EQ(e, kNoSound);
}

TEST_F(ShellMusicTest, TheMultiplayerProgramLoadsOnlyTheClick) {
  ShutdownShellSound();
  SetProgramVariant(&TestMultiplayerProgram());
  InitShellSound();
  SetProgramVariant(nullptr);
  EXPECT_NE(FindSoundInstance(State().effects[0]), nullptr);
  for (int i = 1; i < kShellEffectCount; ++i) EXPECT_EQ(State().effects[i], kNoSound) << i;
  PlayShellEffect(2, 0.0f);  // no handle: nothing
  PlayShellEffect(0, 0.0f);
  EXPECT_TRUE(IsSoundPlaying(State().effects[0]));
}

}  // namespace
