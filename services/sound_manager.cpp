/*
 * Keeps the program's sounds in a fixed table and hands out handles that stop resolving once their
 * entry is freed. An instance is idle (0), playing (1) or waiting for a voice (2), and sounds with
 * a group compete for its few voices by effective volume. UpdateSounds drives this: it refreshes
 * the active entries, frees those given up by their owners, then lets waiting sounds try again.
 * InitSound has to come first, since it opens the driver that samples need and builds the groups.
 */
#include "services/sound_manager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>

#include "services/state_reset.h"

namespace {

// The least effective volume worth a voice. A full-volume attenuated sound falls to it at nine
// tenths of its range, where v is 0.1 and its square 0.01.
constexpr float kAudible = 0.01f;
constexpr uint32_t kIndexBits = 10;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;

// The table size has to be a multiple of 64, or the last entries would have no bit.
constexpr int32_t kActiveWords = kSoundTableSize / 64;

struct Manager {
  SoundInstance* table[kSoundTableSize] = {};
  // Part of the handle. 0 marks an entry that was never used; it becomes 1 on first use, so a
  // handle's upper bits are not zero.
  uint32_t generation[kSoundTableSize] = {};
  // Entries the update has work for (playing, waiting for a voice or to be freed); an idle
  // sound kept by its owner is left out, so a flight step's update walks only the live ones.
  uint64_t active[kActiveWords] = {};
  // A bit here may stay set for an empty word until UpdateSounds has passed over it; the reverse,
  // a marked entry under a clear bit, would be skipped.
  uint32_t activeWords = 0;  // bit w: active[w] may be non-zero
  std::unique_ptr<VoiceGroup> groups[kVoiceGroupCount];
  float masterVolume = 1.0f;
  bool mute = false;
};
Manager& M() {
  static Manager m;
  return m;
}

// Both ends of the id span are included. The group counts from 1, and 0 means that the sound plays
// without one.
struct IdRow {
  int32_t first, last;
  float range;
  int32_t group;
};
const IdRow kIds[] = {
    {0, 0, 1.0f, 0},       {1, 5, 10560, 1},     {6, 9, 5280, 2},      {10, 12, 5280, 5},   {13, 13, 5280, 4},
    {14, 16, 5280, 5},     {17, 17, 5280, 4},    {18, 20, 5280, 5},    {21, 21, 5280, 4},   {22, 24, 5280, 5},
    {25, 25, 5280, 4},     {26, 26, 1742.4f, 5}, {27, 32, 1742.4f, 4}, {33, 33, 1742.4f, 5}, {34, 35, 1584, 4},
    {36, 36, 1742.4f, 3},  {37, 37, 1742.4f, 4}, {38, 38, 100, 4},     {39, 44, 6600, 3},   {45, 45, 13200, 3},
    {46, 46, 6600, 5},     {47, 47, 100, 3},     {48, 48, 2640, 4},    {49, 49, 1500, 4},   {50, 50, 2640, 4},
    {51, 51, 500, 4},      {52, 52, 7920, 4},    {53, 53, 100, 4},     {54, 54, 3000, 4},   {55, 56, 15840, 4},
    {57, 57, 2640, 4},     {58, 61, 1500, 3},    {62, 62, 5280, 4},    {63, 63, 13200, 3},  {64, 68, 1500, 4},
    {69, 71, 1742.4f, 4},  {72, 74, 1584, 4},
};
const IdRow* IdRowOf(int32_t id) {
  for (const IdRow& r : kIds)
    if (id >= r.first && id <= r.last) return &r;
  return nullptr;
}

SoundHandle HandleOf(int32_t index) {
  // The index sits in the low 10 bits and the generation above it: generation 3 at index 5 gives 3
  // * 1024 + 5 = 3077.
  return (M().generation[index] << kIndexBits) | static_cast<uint32_t>(index);
}

// activeWords is 32 bits wide and needs one bit for each word.
static_assert(kActiveWords <= 32);
void MarkActive(const SoundInstance* inst) {
  const int32_t i = inst->tableIndex;
  if (i < 0 || i >= kSoundTableSize) return;
  // Index 70 is bit 6 of word 1.
  M().active[i >> 6] |= uint64_t{1} << (i & 63);
  M().activeWords |= 1u << (i >> 6);
}
void ClearActive(int32_t i) { M().active[i >> 6] &= ~(uint64_t{1} << (i & 63)); }

// Frees the instance of a table entry; its handles go stale.
void DestroyEntry(int32_t index) {
  Manager& m = M();
  SoundInstance* inst = m.table[index];
  // The entry is emptied before the delete, so a lookup made while the destructor runs finds
  // nothing.
  m.table[index] = nullptr;
  ClearActive(index);
  delete inst;
  // Kept to the 22 bits that a handle has room for. After 0x3fffff it would wrap to 0, which is
  // skipped.
  m.generation[index] = (m.generation[index] + 1) & 0x3fffffu;
  if (m.generation[index] == 0) m.generation[index] = 1;
}

bool Reclaimable(const SoundInstance* inst) {
  // A finished one-shot goes in two passes: its Update sets the state back to 0, and the next
  // pass, or a new sound needing the entry, frees it.
  return inst->autoRelease && (!inst->sample || !inst->sample->IsPlaying()) && inst->state != 1 && inst->state != 2;
}

void CopyEntity(SoundInstance* inst) {
  if (inst->entity && inst->sample) inst->sample->SetPositionVelocity(inst->entity->SoundPosition(), inst->entity->SoundVelocity());
}

}  // namespace

// SoundInstance.

SoundInstance::~SoundInstance() {
  // Stops first, while the sample still exists, and takes the instance out of its group's slot or
  // queue, so the group keeps no pointer to it.
  Stop();
  SetEntity(nullptr);
  delete sample;
}

void SoundInstance::MarkAutoRelease() {
  autoRelease = 1;
  // An idle sound is not walked by UpdateSounds; without this mark it would not be freed there.
  MarkActive(this);
}

float SoundInstance::GetEffectiveVolume() const { return sample ? sample->EffectiveVolume() : 0.0f; }

void SoundInstance::SetEntity(SoundEntity* e) {
  if (e == entity) return;
  // The counts stop at their ends and do not wrap. The early return above keeps a repeated call
  // with the same entity from counting it twice.
  if (e && e->ReferenceCount() != UINT32_MAX) ++e->ReferenceCount();
  if (entity && entity->ReferenceCount() != 0) --entity->ReferenceCount();
  entity = e;
}

int32_t SoundInstance::Start() {
  if (!sample) return 0;
  // The volume is brought up to date first, because Acquire ranks sounds by it. The result is 1
  // even when no voice was won; 0 means there is no sample.
  if (entity) {
    CopyEntity(this);
    sample->ComputeDistance();
    sample->ComputeEffectiveVolume();
  }
  if (!group) {
    sample->Play();
    state = 1;
    MarkActive(this);
    return 1;
  }
  if (state == 0) {
    if (group->Acquire(this)) {
      sample->Play();
      state = 1;
    } else {
      LoseVoice();
    }
  } else if (state == 2) {
    if (group->Acquire(this)) {
      // It leaves the waiting queue once it holds a voice, or the group would go on trying to
      // start it.
      group->Unlink(this);
      sample->Play();
      state = 1;
    }
  }
  MarkActive(this);
  return 1;
}

void SoundInstance::Stop() {
  if (!group) {
    if (sample) sample->Stop();
  } else if (state == 1) {
    if (sample) sample->Stop();
    group->ReleaseVoice(this);
  } else if (state == 2) {
    group->Unlink(this);
  }
  state = 0;
}

void SoundInstance::LoseVoice() {
  // A sound without a group holds no voice, so it plays on however quiet it gets.
  if (!sample || !group) return;
  if (state == 1) {
    sample->Stop();
    group->ReleaseVoice(this);
  }
  if (state == 0 || state == 1) {
    // Only a sound with loop count 0 that still has an owner waits for another voice; others go
    // idle, so a one-shot that finds no voice is dropped.
    if (sample->GetLoopCount() == 0 && !autoRelease) {
      group->Enqueue(this);
      state = 2;
      MarkActive(this);
    } else {
      state = 0;
    }
  }
}

void SoundInstance::Update() {
  if ((state != 1 && state != 2) || !sample) return;
  // One hold of the sample's lock for the whole update; the calls inside take it again cheaply.
  std::lock_guard<std::recursive_mutex> hold(sample->Lock());
  if (state == 1) {
    CopyEntity(this);
    // The sample ran out by itself: Stop returns the group's voice and sets the state to idle.
    if (!sample->IsPlaying()) {
      Stop();
      return;
    }
    sample->Update3D();
    if (sample->EffectiveVolumeHeld() < kAudible) LoseVoice();
  } else if (state == 2) {
    CopyEntity(this);
    // A waiting sound needs just its volume, which its group reads to decide whether to try again;
    // pan and rate wait until it plays.
    sample->ComputeDistance();
    sample->ComputeEffectiveVolume();
  }
}

// VoiceGroup.

VoiceGroup::VoiceGroup(int32_t voices) : voiceCount(std::clamp(voices, 0, 5)) {}

bool VoiceGroup::Acquire(SoundInstance* instance) {
  const float v = instance->GetEffectiveVolume();
  // Written as a negated test, so a NaN volume is refused too.
  if (!(v > kAudible)) return false;
  float best = v;
  int32_t found = -1;
  // Takes the first free slot, else the quietest holder below the newcomer. With 0.4 against 0.5,
  // 0.2 and 0.3, slot 1 is chosen; a holder of equal volume keeps its voice.
  for (int32_t i = 0; i < voiceCount; ++i) {
    if (!slots[i]) {
      found = i;
      break;
    }
    const float held = slots[i]->GetEffectiveVolume();
    if (held < best) {
      found = i;
      best = held;
      if (held == 0.0f) break;
    }
  }
  if (found < 0) return false;
  if (SoundInstance* holder = slots[found]) {
    // Stops the holder and may put it in the queue, so it can come back once a voice is free.
    holder->LoseVoice();
    slots[found] = nullptr;
  }
  slots[found] = instance;
  instance->voiceSlot = found;
  return true;
}

void VoiceGroup::ReleaseVoice(SoundInstance* instance) {
  // The slot is cleared only if it still belongs to this instance, so a late release cannot take
  // the voice from its successor.
  if (instance->voiceSlot >= 0 && instance->voiceSlot < voiceCount && slots[instance->voiceSlot] == instance)
    slots[instance->voiceSlot] = nullptr;
  instance->voiceSlot = -1;
}

void VoiceGroup::Enqueue(SoundInstance* instance) {
  // An instance that is alone in the queue has no links, so the head is compared as well. Queueing
  // it twice would make it point to itself.
  if (instance->next || instance->previous || head == instance) return;
  instance->next = head;
  if (head) head->previous = instance;
  head = instance;
}

void VoiceGroup::Unlink(SoundInstance* instance) {
  if (instance->previous) instance->previous->next = instance->next;
  else if (head == instance) head = instance->next;
  if (instance->next) instance->next->previous = instance->previous;
  instance->next = instance->previous = nullptr;
}

void VoiceGroup::Update() {
  for (SoundInstance* inst = head; inst;) {
    // Read before Start, which on success unlinks the instance and clears its links. A displaced
    // holder is queued at the head, behind this walk, and waits for the next one.
    SoundInstance* next = inst->next;
    if (inst->GetEffectiveVolume() > kAudible) inst->Start();
    inst = next;
  }
}

void VoiceGroup::UpdateVoices() {
  for (int32_t i = 0; i < voiceCount; ++i)
    if (slots[i]) slots[i]->Update();
}

// The module.

SoundInstance* FindSoundInstance(SoundHandle h) {
  if (h == kNoSound) return nullptr;
  const uint32_t index = h & kIndexMask;
  SoundInstance* inst = M().table[index];
  return inst && (h >> kIndexBits) == M().generation[index] ? inst : nullptr;
}

void InitSound(uint32_t formatWord) {
  // If this fails, CreateSample returns null, and sounds still get handles but have no sample to
  // play.
  SoundDriver().Open(formatWord);
  SetSoundListener({}, {}, {});
  static const int32_t kVoices[kVoiceGroupCount] = {3, 5, 3, 3, 5};
  for (int32_t i = 0; i < kVoiceGroupCount; ++i) M().groups[i] = std::make_unique<VoiceGroup>(kVoices[i]);
  M().masterVolume = 1.0f;
}

void ShutdownSound() {
  // 15 covers the four class bits. The instances go before the driver closes and the groups are
  // freed, since their destructors use both voices and groups.
  ReleaseSoundClass(15);
  UpdateSounds();
  // Sounds without a sample match no class; they go too, so no instance outlives its group.
  for (int32_t i = 0; i < kSoundTableSize; ++i)
    if (M().table[i]) DestroyEntry(i);
  SoundDriver().Close();
  for (auto& g : M().groups) g.reset();
}

void UpdateSounds() {
  Manager& m = M();
  // In table order, as a walk over every entry would go; an entry marked while another is
  // updated is still met at its place.
  for (uint32_t words = m.activeWords; words != 0;) {
    const int32_t w = std::countr_zero(words);
    for (uint64_t bits = m.active[w]; bits != 0;) {
      const int32_t b = std::countr_zero(bits);
      const int32_t i = w * 64 + b;
      if (SoundInstance* inst = m.table[i]) {
        // An auto-release sound still waiting has no owner left to want it, so it is freed at
        // once.
        if (Reclaimable(inst) || (inst->autoRelease && inst->state == 2)) {
          DestroyEntry(i);
        } else {
          inst->Update();
          // An idle sound that still has an owner drops out of the walk until it is marked again.
          // An auto-release one keeps its bit, so the next pass frees it.
          if (inst->state == 0 && !inst->autoRelease) ClearActive(i);
        }
      } else {
        ClearActive(i);
      }
      // Reads the word again, keeping just the bits above b, to pick up entries marked meanwhile.
      // Bit 63 is handled apart because a shift by 64 is undefined; word 31 below has the same
      // exception.
      bits = b == 63 ? 0 : m.active[w] & (~uint64_t{0} << (b + 1));
    }
    if (m.active[w] == 0) m.activeWords &= ~(1u << w);
    words = w == 31 ? 0 : m.activeWords & (~0u << (w + 1));
  }
  // The groups come after the instances, so waiting sounds compete with fresh volumes and find the
  // voices just given up.
  for (auto& g : m.groups)
    if (g && g->head) g->Update();
}

SoundHandle CreateSoundInstance(const char* name, uint32_t flags) {
  auto inst = std::make_unique<SoundInstance>();
  inst->sample = SoundDriver().CreateSample(name, flags);
  Manager& m = M();
  for (int32_t i = 0; i < kSoundTableSize; ++i) {
    SoundInstance* old = m.table[i];
    // Finished auto-release sounds make room here without waiting for an update. When the whole
    // table is in use, the new instance is freed and kNoSound returned.
    if (old && !Reclaimable(old)) continue;
    if (old) DestroyEntry(i);
    if (m.generation[i] == 0) m.generation[i] = 1;
    inst->tableIndex = i;
    m.table[i] = inst.release();
    return HandleOf(i);
  }
  return kNoSound;
}

std::string SoundIdFileName(int32_t id) {
  if (id < 0 || id >= kSoundIdCount) return std::string();
  char name[16];
  // Id 10 gives 800a0000.wav.
  std::snprintf(name, sizeof name, "%02x%02x%02x%02x.wav", 0x80, id, 0, 0);
  return name;
}
float SoundIdRange(int32_t id) {
  const IdRow* r = IdRowOf(id);
  return r ? r->range : 0.0f;
}
int32_t SoundIdGroup(int32_t id) {
  const IdRow* r = IdRowOf(id);
  return r ? r->group : 0;
}

SoundHandle CreateSoundById(int32_t id) {
  const IdRow* row = IdRowOf(id);
  if (!row) return kNoSound;
  // 0x21 asks for the resource stream and puts the sound in class bit 1, by which the class
  // functions select it.
  SoundHandle h = CreateSoundInstance(SoundIdFileName(id).c_str(), 0x21);
  SoundInstance* inst = FindSoundInstance(h);
  if (!inst) return kNoSound;
  inst->group = row->group ? M().groups[row->group - 1].get() : nullptr;
  if (inst->sample) inst->sample->SetRange(row->range);
  return h;
}

namespace {
void StartAndHandOver(SoundHandle h) {
  if (SoundInstance* inst = FindSoundInstance(h)) {
    inst->Start();
    // Nobody keeps the handle, so UpdateSounds has to free the instance when it is done.
    inst->MarkAutoRelease();
  }
}
void Set3D(SoundInstance* inst) {
  if (inst && inst->sample) inst->sample->SetFlagBits(kSample3DMask, true);
}
}  // namespace

void PlaySoundByName(const char* name, uint32_t flags) { StartAndHandOver(CreateSoundInstance(name, flags)); }

void PlaySoundAt(int32_t id, const SoundVec3& position) {
  SoundHandle h = CreateSoundById(id);
  SetSoundPosition(h, position);
  Set3D(FindSoundInstance(h));
  StartAndHandOver(h);
}

void PlaySoundOnEntity(int32_t id, SoundEntity* entity) {
  SoundHandle h = CreateSoundById(id);
  SetSoundEntity(h, entity);
  Set3D(FindSoundInstance(h));
  StartAndHandOver(h);
}

void PlaySoundById(int32_t id) { StartAndHandOver(CreateSoundById(id)); }

void StartSound(SoundHandle h) {
  if (SoundInstance* inst = FindSoundInstance(h)) inst->Start();
}
void StopSound(SoundHandle h) {
  if (SoundInstance* inst = FindSoundInstance(h)) inst->Stop();
}

void ReleaseSound(SoundHandle* h) {
  if (!h) return;
  if (SoundInstance* inst = FindSoundInstance(*h)) {
    if (inst->state == 1 || inst->state == 2 || (inst->sample && inst->sample->IsPlaying())) inst->Stop();
    // The entity's reference is dropped now, although the instance itself lives until an update or
    // a new sound frees its entry.
    inst->SetEntity(nullptr);
    inst->MarkAutoRelease();
  }
  *h = kNoSound;
}

bool IsSoundPlaying(SoundHandle h) {
  SoundInstance* inst = FindSoundInstance(h);
  if (!inst) return false;
  return (inst->sample && inst->sample->IsPlaying()) || inst->state == 1 || inst->state == 2;
}

void SetSoundLoopCount(SoundHandle h, int32_t count) {
  SoundInstance* inst = FindSoundInstance(h);
  if (!inst || !inst->sample) return;
  inst->sample->SetLoopCount(count);
  inst->Update();
}

void SetSoundVolume(SoundHandle h, float volume) {
  SoundInstance* inst = FindSoundInstance(h);
  if (!inst || !inst->sample) return;
  // The comparison turns NaN into 0, which clamp alone would let through. The Update that follows
  // sends the new level at once if the sound is playing.
  inst->sample->SetVolume(std::clamp(volume > 0.0f ? volume : 0.0f, 0.0f, 1.0f));
  inst->Update();
}

void SetSoundRate(SoundHandle h, float factor) {
  SoundInstance* inst = FindSoundInstance(h);
  if (!inst || !inst->sample) return;
  // A factor outside what a 32-bit integer holds is kept at its end.
  const double f = std::isfinite(factor) ? std::clamp(static_cast<double>(factor), -2147483648.0, 2147483647.0) : 0.0;
  const int32_t n = static_cast<int32_t>(f);
  // The factor is 16.16 fixed point relative to 11025 Hz: 65536 gives 11025 and 32768 gives
  // 5512.5.
  inst->sample->SetRate(static_cast<float>(n / 65536.0 * 11025.0));
  inst->Update();
}

float GetSoundVolume(SoundHandle h) {
  SoundInstance* inst = FindSoundInstance(h);
  return inst ? inst->GetEffectiveVolume() : 0.0f;
}

float GetSoundRate(SoundHandle h) {
  SoundInstance* inst = FindSoundInstance(h);
  return inst && inst->sample ? inst->sample->EffectiveRate() : 0.0f;
}

void SetSoundEntity(SoundHandle h, SoundEntity* entity) {
  SoundInstance* inst = FindSoundInstance(h);
  if (!inst) return;
  inst->SetEntity(entity);
  if (entity) Set3D(inst);
}

void SetSoundPosition(SoundHandle h, const SoundVec3& position) {
  SoundInstance* inst = FindSoundInstance(h);
  if (!inst || !inst->sample) return;
  // With an entity set, the next update overwrites this position with the entity's.
  inst->sample->SetPosition(position);
  Set3D(inst);
}

void SetMasterVolume(int32_t store, uint32_t applyMask, float volume) {
  Manager& m = M();
  float v = std::clamp(volume > 0.0f ? volume : 0.0f, 0.0f, 1.0f);
  // A stored volume becomes the ceiling for calls that do not store. With 0.5 stored, a passing
  // 0.8 is applied as 0.5 and 0.3 as 0.3.
  if (store) m.masterVolume = v;
  else v = std::min(v, m.masterVolume);
  // While muted, just a volume of 0 goes through, so a change of volume does not end the mute.
  if ((applyMask & 1) && (!m.mute || v == 0.0f)) SoundDriver().SetOutputVolume(v);
}

void SetSoundMute(int32_t flag) {
  // The stored master volume is untouched, so unmuting can bring it back.
  M().mute = flag != 0;
  SoundDriver().SetOutputVolume(flag ? 0.0f : M().masterVolume);
}

void ReleaseSoundClass(uint32_t mask) {
  for (int32_t i = 0; i < kSoundTableSize; ++i) {
    SoundInstance* inst = M().table[i];
    if (!inst || !inst->sample || !(inst->sample->Flags() & mask & kSoundClassMask)) continue;
    inst->MarkAutoRelease();
    SoundHandle h = HandleOf(i);
    // Clears just this local copy; the owners' handles still resolve until the entry is destroyed.
    ReleaseSound(&h);
  }
}

void StopSoundClass(uint32_t mask) {
  for (SoundInstance* inst : M().table)
    if (inst && inst->sample && (inst->sample->Flags() & mask & kSoundClassMask)) inst->Stop();
  // Drops the stopped sounds from the active walk and frees those without an owner.
  UpdateSounds();
}

void UpdateSound(SoundHandle h) {
  if (SoundInstance* inst = FindSoundInstance(h); inst && inst->sample) inst->Update();
}

void SetSoundPan(SoundHandle h, float pan) {
  SoundInstance* inst = FindSoundInstance(h);
  if (!inst || !inst->sample) return;
  inst->sample->SetPan(std::clamp(pan > 0.0f ? pan : 0.0f, 0.0f, 1.0f));
  inst->Update();
}

void PauseSound(SoundHandle h) {
  if (SoundInstance* inst = FindSoundInstance(h); inst && inst->sample) inst->sample->Pause();
}
void ResumeSound(SoundHandle h) {
  if (SoundInstance* inst = FindSoundInstance(h); inst && inst->sample) inst->sample->Resume();
}
bool IsSoundPaused(SoundHandle h) {
  SoundInstance* inst = FindSoundInstance(h);
  return inst && inst->sample && inst->sample->IsPaused();
}

namespace {
void Set3DBit(SoundHandle h, uint32_t bit, int32_t flag) {
  if (SoundInstance* inst = FindSoundInstance(h); inst && inst->sample) inst->sample->SetFlagBits(bit, flag != 0);
}
}  // namespace
void SetSound3DPan(SoundHandle h, int32_t flag) { Set3DBit(h, kSample3DPan, flag); }
void SetSoundAttenuation(SoundHandle h, int32_t flag) { Set3DBit(h, kSampleAttenuation, flag); }
void SetSoundDoppler(SoundHandle h, int32_t flag) { Set3DBit(h, kSampleDoppler, flag); }

VoiceGroup* GetVoiceGroup(int32_t number) {
  return number >= 1 && number <= kVoiceGroupCount ? M().groups[number - 1].get() : nullptr;
}
int32_t LiveSoundCount() {
  int32_t n = 0;
  for (SoundInstance* inst : M().table) n += inst != nullptr;
  return n;
}
float StoredMasterVolume() { return M().masterVolume; }
bool IsSoundMuted() { return M().mute; }

void ResetSoundForTest() {
  // Instances go before the groups and the driver, as their destructors still reach into both.
  for (int32_t i = 0; i < kSoundTableSize; ++i)
    if (M().table[i]) DestroyEntry(i);
  for (auto& g : M().groups) g.reset();
  M().masterVolume = 1.0f;
  M().mute = false;
  SoundDriver().ResetForTest();
}

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&ResetSoundForTest);
}  // namespace
