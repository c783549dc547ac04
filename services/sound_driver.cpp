/*
 * Loads wave data, shares it between samples of the same name through the resource cache, and
 * plays it on voices of the platform's audio driver. The setters store parameters under the
 * sample's lock and raise dirty bits; Update3D combines them with the listener's state into
 * effective volume, pan and rate, and a commit sends the dirty values to the voice. Play, Resume,
 * Pause and Stop change the state bits and keep one shared count of playing samples in step. The
 * driver has to be open before a sample can load.
 */
#include "services/sound_driver.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "services/resource_cache.h"
#include "services/resource_stream.h"
#include "services/wave_file.h"
#include "platform/audio.h"
#include "platform/file.h"
#include "platform/trace.h"
#include "services/state_reset.h"

// The wave data of one file, shared by every sample of that name.
struct WaveData {
  WaveInfo info;
  // Points into bytes or into the mapped view, so it is valid no longer than this record.
  const uint8_t* data = nullptr;
  std::vector<uint8_t> bytes;  // read through a resource stream
  platform::FileHandle file = platform::kNoFile;  // or mapped from a plain file
  void* view = nullptr;
  size_t viewSize = 0;
  // The view goes before the file it maps. A record read through a stream has neither, and a
  // half-built one from LoadMapped is cleaned up here as well.
  ~WaveData() {
    if (view) platform::UnmapFile(view, viewSize);
    if (file != platform::kNoFile) platform::CloseFile(file);
  }
};

namespace {

std::atomic<int32_t> g_liveSamples{0};
// Raised in Play and Resume, lowered in Stop and Pause. It is atomic because each sample holds
// just its own lock while changing this shared count.
std::atomic<int32_t> g_playingSamples{0};
SoundListener g_listener;
// Rises whenever the listener moves or turns, so a sample can tell its 3D values still hold.
uint64_t g_listenerGeneration = 1;
SoundVec3 g_listenerAngles;
// Lets the first SetSoundListener call through even when its values are all zero; otherwise it
// would match the defaults and leave the left axis a zero vector.
bool g_listenerSet = false;
int32_t g_liveDrivers = 0;

bool Same(const SoundVec3& a, const SoundVec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Wave data is shared through the named resource cache, which keys it by the name without its
// folder part and frees it (when a flush or purge finds it unheld) through these operations.
void DestroyWave(void* object) { delete static_cast<WaveData*>(object); }
WaveData* FindSharedWave(const std::string& name) {
  return static_cast<WaveData*>(FindCachedResource(name.c_str(), 1));
}
// The destroy operation is registered before the record goes in, so the cache knows how to free
// it. On false the record still belongs to the caller, which deletes it.
bool InsertSharedWave(const std::string& name, WaveData* wave) {
  ResourceTypeOps ops;
  ops.destroy = &DestroyWave;
  SetResourceTypeOps(ResourceType::kWave, ops);
  return InsertCachedResource(ResourceType::kWave, name.c_str(), wave);
}
// The record when this was its last user (the caller frees it), else null.
WaveData* RemoveSharedWave(const std::string& name) {
  return static_cast<WaveData*>(RemoveCachedResource(name.c_str()));
}

WaveData* LoadThroughStream(const std::string& name) {
  ResourceStream s;
  if (!s.Open(name.c_str())) return nullptr;
  uint8_t header[kWaveHeaderSize];
  auto wave = std::make_unique<WaveData>();
  const int32_t size = s.GetSize();
  // The size is tested before the read, so a file shorter than the header is turned away without
  // reading it. The early returns free the record through the unique_ptr.
  if (size < static_cast<int32_t>(kWaveHeaderSize) || !s.Read(sizeof header, header) ||
      !ParseWaveHeader(header, static_cast<uint64_t>(size), &wave->info))
    return nullptr;
  if (!ReadClaimedBytes(s, static_cast<int32_t>(wave->info.dataSize), &wave->bytes)) return nullptr;
  // Taken after the read, since filling the vector can move its storage.
  wave->data = wave->bytes.data();
  return wave.release();
}

WaveData* LoadMapped(const std::string& name) {
  auto wave = std::make_unique<WaveData>();
  wave->file = platform::OpenFile(name, platform::FileOpen::ReadExisting);
  if (wave->file == platform::kNoFile) return nullptr;
  const int64_t size = platform::FileSize(wave->file);
  // The file must hold at least a header and its size must fit in 31 bits. The file is already
  // open here, and the record's destructor closes it on return.
  if (size < static_cast<int64_t>(kWaveHeaderSize) || size > 0x7fffffff) return nullptr;
  wave->viewSize = static_cast<size_t>(size);
  wave->view = platform::MapFile(wave->file, wave->viewSize, false);
  if (!wave->view) return nullptr;
  const uint8_t* bytes = static_cast<const uint8_t*>(wave->view);
  if (!ParseWaveHeader(bytes, static_cast<uint64_t>(size), &wave->info)) return nullptr;
  // The sound is played straight from the mapping, so the view stays in place until the record is
  // deleted.
  wave->data = bytes + kWaveHeaderSize;
  return wave.release();
}

float Dot(const SoundVec3& a, const SoundVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const SoundVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// A float rate or level as the integer the library takes, kept inside what an int holds.
int32_t Truncate(float v, float hi) {
  // Written as a negated test so that NaN also gives 0. The fraction is dropped: 0.5 * 127 = 63.5
  // becomes 63.
  if (!(v > 0.0f)) return 0;
  return static_cast<int32_t>(std::min(v, hi));
}

}  // namespace

const SoundListener& GetSoundListener() { return g_listener; }

void SetSoundListener(const SoundVec3& position, const SoundVec3& angles, const SoundVec3& velocity) {
  // An unchanged listener keeps its generation, which lets Update3D skip samples whose own inputs
  // did not change either.
  if (g_listenerSet && Same(position, g_listener.position) && Same(velocity, g_listener.velocity) &&
      Same(angles, g_listenerAngles))
    return;
  g_listenerSet = true;
  ++g_listenerGeneration;
  g_listenerAngles = angles;
  g_listener.position = position;
  g_listener.velocity = velocity;
  // The first column of the rotation about z, x and y (R = Rz Rx Ry), negated: (-1, 0, 0) turned.
  const float ax = angles.x, ay = angles.y, az = angles.z;
  SoundVec3 c0;
  // The shorter branches are this formula with the zero angles put in, and save the trigonometry.
  // A quarter turn about z gives c0 = (0, 1, 0) and so a left axis of (0, -1, 0).
  if (ax != 0.0f || ay != 0.0f) {
    c0 = {std::cos(az) * std::cos(ay) - std::sin(ax) * std::sin(az) * std::sin(ay),
          std::sin(az) * std::cos(ay) + std::sin(ax) * std::cos(az) * std::sin(ay), -std::sin(ay) * std::cos(ax)};
  } else if (az != 0.0f) {
    c0 = {std::cos(az), std::sin(az), 0.0f};
  } else {
    c0 = {1.0f, 0.0f, 0.0f};
  }
  g_listener.leftAxis = {-c0.x, -c0.y, -c0.z};
}

int32_t LiveSampleCount() { return g_liveSamples.load(); }
int32_t PlayingSampleCount() { return g_playingSamples.load(); }

// SfxSample.

SfxSample::SfxSample(const char* name, uint32_t flags)
    : name_(name ? std::string(name).substr(0, 255) : std::string()),
      flags_((flags & ~kSampleStateMask) | kSampleStopped) {}

SfxSample::~SfxSample() = default;

void SfxSample::SetVolume(float volume) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  volume_ = volume;
  inputsChanged_ = true;
  dirty_ |= kDirtyVolume;
}
void SfxSample::SetRate(float hz) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  baseRate_ = hz;
  inputsChanged_ = true;
  dirty_ |= kDirtyRate;
}
void SfxSample::SetPan(float pan) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  pan_ = pan;
  inputsChanged_ = true;
  dirty_ |= kDirtyPan;
}
// Loop settings play no part in the 3D values, so inputsChanged_ stays as it is; the dirty bit
// alone gets them past the early return of Update3D.
void SfxSample::SetLoopCount(int32_t count) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  loopCount_ = count;
  dirty_ |= kDirtyLoops;
}
void SfxSample::SetLoopBlock(int32_t start, int32_t end) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  loopStart_ = start;
  loopEnd_ = end;
  dirty_ |= kDirtyLoops;
}
void SfxSample::SetPositionVelocity(const SoundVec3& position, const SoundVec3& velocity) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // The manager copies an entity's position on every update, so the comparison spares a sound that
  // stands still the whole recomputation.
  if (!Same(position, position_) || !Same(velocity, velocity_)) inputsChanged_ = true;
  position_ = position;
  velocity_ = velocity;
}
void SfxSample::SetPosition(const SoundVec3& position) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!Same(position, position_)) inputsChanged_ = true;
  position_ = position;
}
void SfxSample::SetRange(float range) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  range_ = range;
  inputsChanged_ = true;
}
// The flags are atomic so that they can be read without the lock, but this load and store are two
// steps: two changes at once could lose one, hence the lock here.
void SfxSample::SetFlagBits(uint32_t bits, bool on) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  inputsChanged_ = true;
  flags_ = on ? (flags_.load() | bits) : (flags_.load() & ~bits);
}

// The guard lives until the return expression has been evaluated, so the value is copied out while
// the lock is still held.
#define VOREL_READ(field)                             \
  std::lock_guard<std::recursive_mutex> g(lock_);     \
  return field
float SfxSample::EffectiveVolume() { VOREL_READ(effectiveVolume_); }
float SfxSample::EffectiveRate() { VOREL_READ(static_cast<float>(effectiveRate_)); }
float SfxSample::EffectivePan() { VOREL_READ(effectivePan_); }
float SfxSample::Volume() { VOREL_READ(volume_); }
float SfxSample::BaseRate() { VOREL_READ(baseRate_); }
float SfxSample::Range() { VOREL_READ(range_); }
float SfxSample::Distance() { VOREL_READ(distance_); }
#undef VOREL_READ

void SfxSample::ComputeDistance() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  ComputeDistanceHeld();
}

// Has to run before the pan, volume and rate computations, which read distance_ and relative_ as
// left here.
void SfxSample::ComputeDistanceHeld() {
  const SoundListener& l = g_listener;
  relative_ = {position_.x - l.position.x, position_.y - l.position.y, position_.z - l.position.z};
  distance_ = Length(relative_);
}

void SfxSample::ComputeEffectivePan() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  ComputeEffectivePanHeld();
}

void SfxSample::ComputeEffectivePanHeld() {
  if (!(flags_.load() & kSample3DPan)) {
    effectivePan_ = pan_;
    return;
  }
  // A source at the listener's own place has no direction, so it is put in the middle instead of
  // dividing by 0.
  if (distance_ == 0.0f) {
    effectivePan_ = 0.5f;
  } else {
    // Maps the angle from the left axis to 0 (left) through 0.5 to 1 (right). The factor 1.2
    // reaches the ends before the source is fully sideways, and the clamp keeps acos inside its
    // domain. With a cosine of 0.5: 1.2 * 0.5 = 0.6, acos gives 0.927, and the pan is about 0.295.
    const float x = std::clamp(1.2f * Dot(relative_, g_listener.leftAxis) / distance_, -1.0f, 1.0f);
    effectivePan_ = std::acos(x) / 3.14159265358979f;
  }
  dirty_ |= kDirtyPan;
}

void SfxSample::ComputeEffectiveVolume() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  ComputeEffectiveVolumeHeld();
}

void SfxSample::ComputeEffectiveVolumeHeld() {
  // A range of 0, the default, means no attenuation and also keeps the division below from
  // dividing by 0.
  if (!(flags_.load() & kSampleAttenuation) || !(range_ > 0.0f)) {
    effectiveVolume_ = volume_;
    return;
  }
  // The range is compared with an eighth of the distance. With volume 1, range 5280 and distance
  // 21120, d is 2640, v is 1 - 0.5 = 0.5 and the effective volume is 0.25.
  const float d = distance_ * 0.125f;
  if (d > range_) {
    effectiveVolume_ = 0.0f;
  } else {
    // Past the point where it reaches 0 a quiet sound stays silent (the square would rise again).
    const float v = std::max(volume_ - d / range_, 0.0f);
    effectiveVolume_ = v * v;
  }
  dirty_ |= kDirtyVolume;
}

void SfxSample::ComputeEffectiveRate() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  ComputeEffectiveRateHeld();
}

void SfxSample::ComputeEffectiveRateHeld() {
  // Without a direction there is no closing speed, so a source at distance 0 keeps its base rate.
  if (!(flags_.load() & kSampleDoppler) || distance_ == 0.0f) {
    effectiveRate_ = Truncate(baseRate_, 1.0e6f);
    return;
  }
  const float len = Length(relative_);
  const SoundVec3 u{relative_.x / len, relative_.y / len, relative_.z / len};
  // The native rate takes the place the speed of sound has in the usual Doppler formula. The unit
  // vector points from listener to source, so an approaching source makes den smaller and the
  // pitch higher: native and base rate 11025 and a closing speed of 1000 give 11025 / 10525 *
  // 11025, truncated to 11548.
  const float n = static_cast<float>(nativeRate_);
  const float num = n + 0.5f * Dot(u, g_listener.velocity);
  const float den = n + 0.5f * Dot(u, velocity_);
  // A source closing at twice the native rate would divide by 0: it keeps its own rate.
  const float shift = den != 0.0f && std::isfinite(num / den) ? std::fabs(num / den) : 1.0f;
  effectiveRate_ = Truncate(shift * baseRate_, 1.0e6f);
  dirty_ |= kDirtyRate;
}

// AilDigitalSample.

AilDigitalSample::AilDigitalSample(AilDigiDriver* driver, const char* name, uint32_t flags)
    : SfxSample(name, flags), driver_(driver) {
  ++g_liveSamples;
}

int32_t AilDigitalSample::FrameBytes() const { return platform::SampleFrameBytes(static_cast<platform::SampleFormat>(sampleType_)); }

bool AilDigitalSample::Load() {
  if (!driver_ || !driver_->IsOpen()) return false;
  wave_ = FindSharedWave(name_);
  if (!wave_) {
    const uint32_t flags = flags_.load();
    // The stream flag wins when both are set. With neither, the sample loads only if its wave is
    // already in the cache.
    WaveData* loaded = (flags & kSampleResourceStream) ? LoadThroughStream(name_)
                       : (flags & kSampleMapFile)      ? LoadMapped(name_)
                                                       : nullptr;
    if (!loaded) return false;
    if (!InsertSharedWave(name_, loaded)) {
      delete loaded;
      return false;
    }
    wave_ = loaded;
  }
  const WaveInfo& w = wave_->info;
  data_ = wave_->data;
  dataSize_ = w.dataSize;
  sampleType_ = w.sampleType;
  sampleTypeFlags_ = w.sampleTypeFlags;
  nativeRate_ = w.rate;
  // The file's rate replaces the default base rate, so a SetRate made before loading would be
  // lost.
  baseRate_ = static_cast<float>(w.rate);
  effectiveRate_ = w.rate;
  inputsChanged_ = true;

  platform::AudioDriver& audio = platform::Audio();
  voice_ = audio.AllocateVoice();
  // The wave stays held on this failure; CreateSample deletes the sample, and the destructor gives
  // the wave up.
  if (!voice_) return false;
  audio.SetVoiceData(voice_, data_, dataSize_, static_cast<platform::SampleFormat>(sampleType_));
  // Set before the callback, which finds its sample through this pointer.
  audio.SetVoiceUser(voice_, this);
  audio.SetVoiceEndCallback(voice_, &AilDigitalSample::OnSampleEnd);
  return true;
}

AilDigitalSample::~AilDigitalSample() {
  {
    // The order matters: stop, detach the callback, free the voice, and last give up the wave
    // data, since the voice was handed a pointer into it. Stop has to run here because it is pure
    // virtual in the base class.
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (IsPlaying()) Stop();
    if (voice_) {
      platform::AudioDriver& audio = platform::Audio();
      audio.SetVoiceEndCallback(voice_, nullptr);
      audio.FreeVoice(voice_);
      voice_ = 0;
    }
    if (wave_) delete RemoveSharedWave(name_);
    wave_ = nullptr;
  }
  --g_liveSamples;
}

void AilDigitalSample::Commit() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  CommitHeld();
}

void AilDigitalSample::CommitHeld() {
  // Without a voice the dirty bits are kept, as nothing has been sent.
  if (!voice_ || !dirty_) return;
  platform::AudioDriver& audio = platform::Audio();
  if (dirty_ & kDirtyVolume) audio.SetVoiceVolume(voice_, Truncate(effectiveVolume_ * 127.0f, 127.0f));
  if (dirty_ & kDirtyPan) audio.SetVoicePan(voice_, Truncate(effectivePan_ * 127.0f, 127.0f));
  if (dirty_ & kDirtyRate) audio.SetVoiceRate(voice_, effectiveRate_);
  if (dirty_ & kDirtyLoops) {
    // These setters raise kDirtyLoops again, so dirty_ is cleared after them. They reach the voice
    // only while the sample is playing.
    SetLoopCount(loopCount_);
    SetLoopBlock(loopStart_, loopEnd_);
  }
  dirty_ = 0;
}

void AilDigitalSample::Play() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // A sample that is already playing gives its slot back first and then starts again from the
  // beginning.
  Stop();
  if (IsPlaying()) return;
  // Claim a playing slot first; the 129th is refused and the sample stays as it was.
  int32_t playing = g_playingSamples.load();
  // When another thread changes the count in between, the exchange fails and reloads it, so the
  // limit is tested again on the current number.
  do {
    if (playing >= kMaxPlayingSamples) return;
  } while (!g_playingSamples.compare_exchange_weak(playing, playing + 1));
  // The state changes before the commit because the loop setters pass their values to the voice
  // only in the playing state.
  SetState(kSamplePlaying);
  Update3D();
  // Everything is sent again: a commit made while the sample was stopped cleared the loop bit
  // without reaching the voice.
  dirty_ |= kDirtyAll;
  Commit();
  if (voice_) platform::Audio().StartVoice(voice_);
  if (platform::TraceEnabled("sound")) platform::Trace("sound start %s", name_.c_str());
}

void AilDigitalSample::Stop() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // Keeps the count right: a repeated Stop, or the end callback arriving after one, must not lower
  // it twice.
  if (!IsPlaying()) return;
  --g_playingSamples;
  // Set before the voice is ended, so that an end callback delivered from inside that call finds
  // the sample stopped and returns at once.
  SetState(kSampleStopped);
  if (voice_) platform::Audio().EndVoice(voice_);
  if (platform::TraceEnabled("sound")) platform::Trace("sound stop %s", name_.c_str());
}

void AilDigitalSample::Pause() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!IsPlaying()) return;
  // A paused sample holds no playing slot. Resume has to claim one again, and with 128 others
  // playing it leaves the sample paused.
  --g_playingSamples;
  SetState(kSamplePaused);
  if (voice_) platform::Audio().StopVoice(voice_);
}

void AilDigitalSample::Resume() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!IsPaused()) return;
  int32_t playing = g_playingSamples.load();
  do {
    if (playing >= kMaxPlayingSamples) return;
  } while (!g_playingSamples.compare_exchange_weak(playing, playing + 1));
  SetState(kSamplePlaying);
  if (voice_) platform::Audio().ResumeVoice(voice_);
}

int32_t AilDigitalSample::GetLoopCount() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return loopCount_;
}

int32_t AilDigitalSample::GetPosition() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!voice_) return 0;
  platform::AudioDriver& audio = platform::Audio();
  if (audio.Status(voice_) == platform::VoiceStatus::Free) return 0;
  // The voice counts in bytes and the result is in frames: byte 4000 with four-byte frames is
  // position 1000.
  return audio.Position(voice_) / FrameBytes();
}

void AilDigitalSample::Update3D() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // Nothing it depends on changed and everything is committed: the same values would come out.
  if (!inputsChanged_ && computedForListener_ == g_listenerGeneration && dirty_ == 0) return;
  // Distance comes first because the other three use it. Each computation may raise dirty bits,
  // which the commit at the end sends.
  ComputeDistanceHeld();
  ComputeEffectivePanHeld();
  ComputeEffectiveVolumeHeld();
  ComputeEffectiveRateHeld();
  inputsChanged_ = false;
  computedForListener_ = g_listenerGeneration;
  CommitHeld();
}

void AilDigitalSample::SetLoopCount(int32_t count) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // The base class keeps the value, so that the commit in Play can send it if the sample is not
  // playing now.
  SfxSample::SetLoopCount(count);
  if (IsPlaying() && voice_) platform::Audio().SetVoiceLoopCount(voice_, count);
}

void AilDigitalSample::SetLoopBlock(int32_t start, int32_t end) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  SfxSample::SetLoopBlock(start, end);
  if (IsPlaying() && voice_) {
    const int32_t fb = FrameBytes();
    // Frames become bytes in 64 bits, since the product may not fit in 32; the clamp then brings
    // it into range. With two-byte frames, 1000 to 5000 becomes 2000 to 10000. An end of 0 or less
    // is passed as -1.
    const int64_t s = int64_t{start} * fb, e = end <= 0 ? -1 : int64_t{end} * fb;
    platform::Audio().SetVoiceLoopBlock(voice_, static_cast<int32_t>(std::clamp<int64_t>(s, 0, INT32_MAX)),
                                        static_cast<int32_t>(std::clamp<int64_t>(e, -1, INT32_MAX)));
  }
}

void AilDigitalSample::OnSampleEnd(platform::VoiceHandle voice) {
  // A sound that runs out gives its playing slot back through Stop; the manager sees it no longer
  // playing at its next update and frees the group's voice.
  if (auto* sample = static_cast<AilDigitalSample*>(platform::Audio().VoiceUser(voice))) sample->Stop();
}

// Drivers.

AilDriver::AilDriver() { ++g_liveDrivers; }
AilDriver::~AilDriver() {
  if (g_liveDrivers > 0) --g_liveDrivers;
}
int32_t AilDriver::LiveDrivers() { return g_liveDrivers; }

bool DecodeOutputFormat(uint32_t word, int32_t* rate, int32_t* bits, int32_t* channels) {
  const uint32_t code = word & 0xfff;
  for (int i = 0; i < 12; ++i) {
    // Only a code with exactly one bit set matches. 0x004 is i = 2, which gives 11025 Hz, 8 bits,
    // 2 channels; 0x006 matches nothing and leaves the outputs untouched.
    if (code != (1u << i)) continue;
    *rate = i < 4 ? 11025 : i < 8 ? 22050 : 44100;
    *bits = (i & 1) ? 16 : 8;
    *channels = (i & 2) ? 2 : 1;
    return true;
  }
  return false;
}

bool AilDigiDriver::Open(uint32_t word) {
  // An earlier output is closed first, so a failed Open leaves the driver closed.
  Close();
  platform::AudioFormat format;
  if (!DecodeOutputFormat(word, &format.rate, &format.bits, &format.channels)) return false;
  platform::AudioDriver& audio = platform::Audio();
  // The primary device first when asked for, then the plain one; both are the platform's device.
  bool ok = audio.Open(format, nullptr);
  if (!ok && (word & kOutputPrimaryDevice)) {
    // Cleared in the word itself, so that openFormat_ records what was really opened.
    word &= ~kOutputPrimaryDevice;
    ok = audio.Open(format, nullptr);
  }
  if (!ok) return false;
  open_ = true;
  openFormat_ = word;
  // A volume set while the driver was closed was merely stored; it reaches the device here.
  SetOutputVolume(masterVolume_);
  return true;
}

void AilDigiDriver::Close() {
  if (!open_) return;
  platform::Audio().Close();
  // openFormat_ is left alone, as ToggleDirectSound builds its new word from the last one opened.
  open_ = false;
}

uint32_t AilDigiDriver::QueryOutputFormats() {
  if (capabilities_) return capabilities_;
  // The platform converts whatever the device plays: every code of the table is offered.
  capabilities_ = 0xfff;
  // The first call opens and closes the device, so it leaves the driver closed even if it was open
  // before. Later calls return the kept result and do not touch it.
  if (Open(0x10001)) capabilities_ |= openFormat_;
  Close();
  return capabilities_;
}

void AilDigiDriver::ToggleDirectSound(int32_t flag) {
  if (!flag) return;
  Open(openFormat_ ^ kOutputPrimaryDevice);
}

SfxSample* AilDigiDriver::CreateSample(const char* name, uint32_t flags) {
  if (!name) return nullptr;
  auto* sample = new AilDigitalSample(this, name, flags);
  if (!sample->Load()) {
    // The destructor undoes whatever part of Load succeeded. On success the caller owns the
    // sample.
    delete sample;
    return nullptr;
  }
  return sample;
}

void AilDigiDriver::SetOutputVolume(float volume) {
  masterVolume_ = volume;
  if (open_) platform::Audio().SetMasterVolume(Truncate(volume * 127.0f, 127.0f));
}

void AilDigiDriver::Reacquire() {
  if (open_) platform::Audio().Reacquire();
}
void AilDigiDriver::Release() {
  if (open_) platform::Audio().Release();
}

void AilDigiDriver::ResetForTest() {
  Close();
  masterVolume_ = 1.0f;
  capabilities_ = 0;
  openFormat_ = 0;
  g_listener = SoundListener{};
  g_listenerAngles = SoundVec3{};
  g_listenerSet = false;
  // Raised and not set back to 1, so that a sample computed before the reset cannot match an old
  // number and keep its values.
  ++g_listenerGeneration;
}

AilDigiDriver& SoundDriver() {
  // Built on first use, so it is ready even when called during static initialization.
  static AilDigiDriver driver;
  return driver;
}

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset([] { SoundDriver().ResetForTest(); });
}  // namespace
