/*
 * Drives the sound manager on the headless platform and checks the state it leaves behind. The
 * fixture fills a temporary folder with one short wave per sound id and opens the sound output.
 * Tests then create sounds by id or name, start them, and read the instance, its sample and its
 * voice group through the returned handle. Much of the work happens in UpdateSounds: ended,
 * released and waiting sounds change state there, so the number of updates between two checks
 * matters. Instance state reads 0 for idle, 1 for holding a voice and 2 for waiting for one.
 */
#include "services/sound_manager.h"

#include <gtest/gtest.h>

#include "services/tests/sound_test_folder.h"

#include <cmath>
#include <filesystem>
#include <vector>

#include "services/resource_locator.h"
#include "services/state_reset.h"
#include "platform/audio.h"
#include "platform/path_resolver.h"
#include "platform/platform.h"
#include "platform/tests/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class Plane : public SoundEntity {
 public:
  SoundVec3 SoundPosition() const override { return position; }
  SoundVec3 SoundVelocity() const override { return velocity; }
  // Returned by reference, so the manager counts in the plane itself and a test can preset the
  // count to 255 or UINT32_MAX.
  uint32_t& ReferenceCount() override { return refs; }
  SoundVec3 position, velocity;
  uint32_t refs = 0;
};

class SoundManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnterSoundFolder(root, &old);
    // A failed ASSERT in the helper returns only from the helper; without this check the set-up
    // would carry on with the platform possibly not initialised.
    if (HasFatalFailure()) return;
    ResetSoundForTest();
    // Every id's file: a quarter second of tone.
    std::vector<float> tone(2756);
    // Steps of 0.2 radians at 11025 samples a second give a tone of about 351 Hz, at half
    // amplitude.
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(i * 0.2f);
    for (int id = 0; id < kSoundIdCount; ++id)
      ASSERT_TRUE(WriteWave(root / SoundIdFileName(id), MakeWave({11025, 8, 1}, tone)));
    InitSound(kGameOutputFormat);
  }
  // Sounds are reset while the platform is still up, because LeaveSoundFolder shuts it down. It
  // also restores the old working directory before the fixture's destructor reaches temp.
  void TearDown() override {
    ResetSoundForTest();
    LeaveSoundFolder(old);
  }
  // Counts the occupied slots of a group. The group pointer is not checked, so call this only
  // while the manager is initialised: after ShutdownSound the lookup gives null.
  static int Voices(int group) {
    int n = 0;
    VoiceGroup* g = GetVoiceGroup(group);
    for (int i = 0; i < g->voiceCount; ++i) n += g->slots[i] != nullptr;
    return n;
  }

  // Must stay declared before root, which is initialised from its path; members are built in
  // declaration order.
  TempFolder temp{"vorel_sounds"};
  fs::path root = temp.path(), old;
};

// Needs no fixture, since these lookups use neither files nor the driver. The id appears as two
// hex digits after the 80: 74 is 0x4a, hence 804a0000.wav. Ids outside the table give an empty
// name.
TEST(SoundIds, NameRangeAndGroupComeFromTheIdTable) {
  EXPECT_EQ(SoundIdFileName(5), "80050000.wav");
  EXPECT_EQ(SoundIdFileName(74), "804a0000.wav");
  EXPECT_EQ(SoundIdFileName(75), "");
  EXPECT_EQ(SoundIdFileName(-1), "");
  struct Row {
    int id;
    float range;
    int group;
  };
  for (const Row& r : {Row{0, 1.0f, 0}, Row{1, 10560, 1}, Row{9, 5280, 2}, Row{13, 5280, 4}, Row{26, 1742.4f, 5},
                       Row{36, 1742.4f, 3}, Row{45, 13200, 3}, Row{51, 500, 4}, Row{56, 15840, 4}, Row{63, 13200, 3},
                       Row{74, 1584, 4}}) {
    EXPECT_FLOAT_EQ(SoundIdRange(r.id), r.range) << r.id;
    EXPECT_EQ(SoundIdGroup(r.id), r.group) << r.id;
  }
}

// At equal volume a newcomer does not evict a holder, so the fourth sound stays at state 0 and,
// being a one-shot, does not wait.
TEST_F(SoundManagerTest, FourEqualOneShotsInAThreeVoiceGroupDropTheFourth) {
  SoundHandle h[4];
  for (SoundHandle& s : h) {
    s = CreateSoundById(1);
    StartSound(s);
  }
  EXPECT_EQ(Voices(1), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(FindSoundInstance(h[i])->state, 1) << i;
  EXPECT_EQ(FindSoundInstance(h[3])->state, 0);
  EXPECT_FALSE(IsSoundPlaying(h[3]));
  EXPECT_EQ(PlayingSampleCount(), 3);
  // Id 0 has no group and no limit.
  for (int i = 0; i < 6; ++i) PlaySoundById(0);
  // The three voices of group 1 still sound, and the six ungrouped ones add to them: 3 + 6 = 9.
  EXPECT_EQ(PlayingSampleCount(), 9);
}

TEST_F(SoundManagerTest, ALouderSoundEvictsTheQuietestOfTheLowestSlot) {
  SoundHandle h[3];
  const float volumes[3] = {0.5f, 0.3f, 0.3f};
  for (int i = 0; i < 3; ++i) {
    h[i] = CreateSoundById(36);  // group 3: three voices
    SetSoundVolume(h[i], volumes[i]);
    FindSoundInstance(h[i])->sample->Update3D();  // the effective volume follows
    StartSound(h[i]);
  }
  // A new sound has volume 1.0. The holders in slots 0, 1 and 2 are at 0.5, 0.3 and 0.3, so the
  // tie for quietest goes to the lower slot, 1.
  SoundHandle loud = CreateSoundById(36);
  StartSound(loud);
  EXPECT_EQ(FindSoundInstance(loud)->voiceSlot, 1);
  EXPECT_EQ(FindSoundInstance(h[1])->state, 0);  // a one-shot is dropped
  EXPECT_EQ(FindSoundInstance(h[2])->state, 1);
  // A quieter one than every holder gets nothing.
  SoundHandle quiet = CreateSoundById(36);
  SetSoundVolume(quiet, 0.1f);
  FindSoundInstance(quiet)->sample->Update3D();
  StartSound(quiet);
  EXPECT_EQ(FindSoundInstance(quiet)->state, 0);
}

// The loop at 0.5 takes one of three voices and the first two others take the rest. The third
// other, at full volume, evicts the loop, which becomes the head of the group's waiting list
// because its handle is still owned.
TEST_F(SoundManagerTest, AnOwnedLoopWaitsForAVoiceAndRestartsFromItsBeginning) {
  SoundHandle loop = CreateSoundById(58);  // group 3
  SetSoundLoopCount(loop, 0);
  SetSoundVolume(loop, 0.5f);
  FindSoundInstance(loop)->sample->Update3D();
  StartSound(loop);
  SoundHandle others[3];
  for (SoundHandle& o : others) {
    o = CreateSoundById(58);
    StartSound(o);
  }
  SoundInstance* inst = FindSoundInstance(loop);
  EXPECT_EQ(inst->state, 2);
  EXPECT_EQ(GetVoiceGroup(3)->head, inst);
  EXPECT_TRUE(IsSoundPlaying(loop));  // waiting counts as playing
  StopSound(others[0]);
  UpdateSounds();
  EXPECT_EQ(inst->state, 1);
  EXPECT_EQ(GetVoiceGroup(3)->head, nullptr);
  EXPECT_EQ(inst->sample->GetPosition(), 0);
  // An auto-release loop that is evicted is destroyed instead of waiting.
  SoundHandle fire = CreateSoundById(58);
  SetSoundLoopCount(fire, 0);
  SetSoundVolume(fire, 0.2f);
  FindSoundInstance(fire)->sample->Update3D();
  // With loop back, the group is full and fire at 0.2 is quieter than each holder. Starting and
  // stopping others[0] pushes loop out first, so that fire can get in.
  StartSound(others[0]);
  StopSound(others[0]);
  StartSound(fire);
  // Marked only after it has started, so the eviction below meets a playing loop that has no
  // owner. It drops to state 0 rather than 2, and the next update frees it.
  FindSoundInstance(fire)->MarkAutoRelease();
  StartSound(others[0]);
  EXPECT_EQ(FindSoundInstance(fire)->state, 0);
  UpdateSounds();
  EXPECT_EQ(FindSoundInstance(fire), nullptr);
}

// 65536 stands for a factor of 1.0, so 98304 is 1.5 and gives 1.5 * 11025 = 16537.5. Volumes are
// clamped to the range 0 to 1.
TEST_F(SoundManagerTest, SoundRateIsAFixedPointFactorOf11025) {
  SoundHandle h = CreateSoundById(3);
  SetSoundRate(h, 65536.0f);
  EXPECT_FLOAT_EQ(FindSoundInstance(h)->sample->BaseRate(), 11025.0f);
  SetSoundRate(h, 98304.0f);
  EXPECT_FLOAT_EQ(FindSoundInstance(h)->sample->BaseRate(), 16537.5f);
  SetSoundRate(h, 1e30f);  // no undefined conversion
  EXPECT_GT(FindSoundInstance(h)->sample->BaseRate(), 0.0f);
  SetSoundVolume(h, -3.0f);
  EXPECT_EQ(FindSoundInstance(h)->sample->Volume(), 0.0f);
  SetSoundVolume(h, 7.0f);
  EXPECT_EQ(FindSoundInstance(h)->sample->Volume(), 1.0f);
}

TEST_F(SoundManagerTest, FireAndForgetSoundsAreFreedAndTheirHandlesGoStale) {
  PlaySoundByName("80000000.wav", 0x21);
  EXPECT_EQ(LiveSoundCount(), 1);
  SoundHandle kept = CreateSoundById(2);
  // ReleaseSound clears the handle it is given, so a copy is needed to ask about the old value
  // afterwards.
  SoundHandle copy = kept;
  StartSound(kept);
  ReleaseSound(&kept);
  EXPECT_EQ(kept, kNoSound);
  UpdateSounds();
  EXPECT_EQ(FindSoundInstance(copy), nullptr);  // released and freed
  // Moves the headless output past the end of the quarter-second tone.
  platform::Audio().Advance(300);
  UpdateSounds();  // the ended sound gives up its voice
  EXPECT_EQ(LiveSoundCount(), 1);
  UpdateSounds();  // and is freed
  EXPECT_EQ(LiveSoundCount(), 0);
  // A stale handle does nothing, even once its table entry holds a new sound.
  SoundHandle fresh = CreateSoundById(2);
  // The low bits of a handle are its table index, so a reused entry has to differ in the bits
  // above them for old handles to be recognised as stale.
  EXPECT_NE(fresh, copy);
  StartSound(copy);
  SetSoundVolume(copy, 0.1f);
  EXPECT_FALSE(IsSoundPlaying(fresh));
  EXPECT_EQ(FindSoundInstance(fresh)->sample->Volume(), 1.0f);
  // A missing file gives a sound without a sample that does nothing.
  SoundHandle none = CreateSoundInstance("nothing.wav", 0x21);
  ASSERT_NE(FindSoundInstance(none), nullptr);
  StartSound(none);
  EXPECT_FALSE(IsSoundPlaying(none));
}

TEST_F(SoundManagerTest, AFullTableRefusesNewSounds) {
  std::vector<SoundHandle> all;
  for (int i = 0; i < kSoundTableSize; ++i) all.push_back(CreateSoundInstance("nothing.wav", 0x21));
  EXPECT_EQ(CreateSoundInstance("nothing.wav", 0x21), kNoSound);
  // No UpdateSounds runs before the next creation, so creating a sound must itself be able to
  // reclaim a released entry.
  ReleaseSound(&all[7]);
  EXPECT_NE(CreateSoundInstance("nothing.wav", 0x21), kNoSound);  // the released entry is reclaimed
}

TEST_F(SoundManagerTest, SoundsFollowTheirEntityAndHoldOneReference) {
  // The plane is destroyed before TearDown resets the sounds, so each sound attached to it has to
  // let go within the test body.
  Plane plane;
  plane.position = {-800, 0, 0};
  SoundHandle h = CreateSoundById(62);
  SetSoundEntity(h, &plane);
  EXPECT_EQ(plane.refs, 1);
  EXPECT_EQ(FindSoundInstance(h)->sample->Flags() & kSample3DMask, kSample3DMask);
  StartSound(h);
  UpdateSounds();
  // Pan runs from 0 to 1: x = -800 gives 0 and x = 800 gives 1, once an update has read the new
  // position.
  EXPECT_NEAR(FindSoundInstance(h)->sample->EffectivePan(), 0.0f, 1e-6);
  plane.position = {800, 0, 0};
  UpdateSounds();
  EXPECT_NEAR(FindSoundInstance(h)->sample->EffectivePan(), 1.0f, 1e-6);
  ReleaseSound(&h);
  EXPECT_EQ(plane.refs, 0);
  // At 255 the count still rises (8 bits would have stopped there); at its maximum it stays.
  plane.refs = 255;
  PlaySoundOnEntity(62, &plane);
  EXPECT_EQ(plane.refs, 256u);
  ReleaseSoundClass(15);  // lets go of the entity before it goes
  EXPECT_EQ(plane.refs, 255u);
  plane.refs = UINT32_MAX;
  PlaySoundOnEntity(62, &plane);
  EXPECT_EQ(plane.refs, UINT32_MAX);
  ReleaseSoundClass(15);
  // The attach left the full count unchanged, but the release still takes one off, so it ends one
  // below the maximum.
  EXPECT_EQ(plane.refs, UINT32_MAX - 1);
}

TEST_F(SoundManagerTest, AnIdleKeptSoundIsMetAgainOnceStartedAndFreedOnceReleased) {
  Plane plane;
  plane.position = {-800, 0, 0};
  // Kept sounds on both sides of it in the table, idle through a few updates.
  SoundHandle before = CreateSoundById(62), h = CreateSoundById(62), after = CreateSoundById(62);
  SetSoundEntity(h, &plane);
  for (int i = 0; i < 3; ++i) UpdateSounds();
  // After idling through updates the sound must be picked up again on start, or its pan would not
  // follow the plane.
  StartSound(h);
  UpdateSounds();
  EXPECT_NEAR(FindSoundInstance(h)->sample->EffectivePan(), 0.0f, 1e-6);
  plane.position = {800, 0, 0};
  UpdateSounds();
  EXPECT_NEAR(FindSoundInstance(h)->sample->EffectivePan(), 1.0f, 1e-6);
  // Stopped it falls idle again; released while idle, the next update still frees it.
  StopSound(h);
  UpdateSounds();
  UpdateSounds();
  const SoundHandle copy = h;
  ReleaseSound(&h);
  UpdateSounds();
  EXPECT_EQ(FindSoundInstance(copy), nullptr);
  EXPECT_EQ(plane.refs, 0u);
  EXPECT_NE(FindSoundInstance(before), nullptr);
  EXPECT_NE(FindSoundInstance(after), nullptr);
  // The last entry of the table is walked too.
  std::vector<SoundHandle> fill;
  while (LiveSoundCount() < kSoundTableSize) fill.push_back(CreateSoundInstance("nothing.wav", 0x21));
  SoundHandle last = fill.back();
  // Proves the filling reached the highest index, so the release below really tests the end of the
  // walk. Using size - 1 as a mask relies on the table size being a power of two.
  ASSERT_EQ(last & (kSoundTableSize - 1), static_cast<SoundHandle>(kSoundTableSize - 1));
  ReleaseSound(&last);
  UpdateSounds();
  EXPECT_EQ(LiveSoundCount(), kSoundTableSize - 1);
}

// A first argument of 1 stores the volume and 0 changes only the output, capped by the stored
// value: 0.9 comes out as 0.5. Unmuting brings back the stored volume, here 0.8, set while muted.
TEST_F(SoundManagerTest, MasterVolumeAndMute) {
  SetMasterVolume(1, 15, 0.5f);
  EXPECT_EQ(SoundDriver().MasterVolume(), 0.5f);
  SetMasterVolume(0, 15, 0.9f);  // never above the stored one
  EXPECT_EQ(SoundDriver().MasterVolume(), 0.5f);
  SetMasterVolume(0, 15, 0.2f);
  EXPECT_EQ(SoundDriver().MasterVolume(), 0.2f);
  EXPECT_EQ(StoredMasterVolume(), 0.5f);
  SetSoundMute(1);
  EXPECT_EQ(SoundDriver().MasterVolume(), 0.0f);
  SetMasterVolume(1, 15, 0.8f);  // muted: only 0 reaches the output
  EXPECT_EQ(SoundDriver().MasterVolume(), 0.0f);
  SetSoundMute(0);
  EXPECT_EQ(SoundDriver().MasterVolume(), 0.8f);
  SetMasterVolume(1, 0, 0.3f);  // mask bit 0 clear: stored only
  EXPECT_EQ(SoundDriver().MasterVolume(), 0.8f);
}

// Classes are chosen by bit mask: 1 reaches id 4, and so does 15. A sound without a sample matches
// no class, so only the shutdown removes it. TearDown then resets a manager that is already shut
// down.
TEST_F(SoundManagerTest, ReleasingAClassAndShutdownFreeEverything) {
  SoundHandle a = CreateSoundById(4), b = CreateSoundInstance("nothing.wav", 0x21);
  StartSound(a);
  StopSoundClass(1);
  EXPECT_FALSE(IsSoundPlaying(a));
  ReleaseSoundClass(15);
  UpdateSounds();
  EXPECT_EQ(FindSoundInstance(a), nullptr);
  EXPECT_NE(FindSoundInstance(b), nullptr);  // no sample, no class
  ShutdownSound();
  EXPECT_EQ(LiveSoundCount(), 0);
  EXPECT_EQ(LiveSampleCount(), 0);
  EXPECT_EQ(GetVoiceGroup(1), nullptr);
  EXPECT_FALSE(SoundDriver().IsOpen());
}

}  // namespace
