// The device-independent half of the audio drivers: voices through the mixer, the queue of end
// notifications, the sinks and the VOREL_AUDIO file.
#include "platform/audio.h"

#include "platform/drivers.h"
#include "platform/file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xffff);
  Put16(p + 2, v >> 16);
}

// The VOREL_AUDIO file: a 16-bit stereo WAV at the rate of the first output that was opened. It is
// written as a new file of its own beside the target, every write checked, and renamed over the
// target (a regular file only) when the run ends; its header always matches what it holds, so
// even a killed run's new file is a whole wave.
class WavFileSink : public AudioSink {
 public:
  bool Open(const std::string& path, std::string* error) {
    path_ = path;
    RemoveStaleNewFiles(path);  // what a killed run left
    fd_ = CreateNewFile(path, &temp_);
    if (fd_ == kNoFile || !WriteHeader()) {
      *error = Problem(LastFileError());
      if (fd_ != kNoFile) Discard();
      return false;
    }
    return true;
  }
  void Frames(const int16_t* stereo, int32_t frames, int32_t rate) override {
    if (fd_ == kNoFile || failure_ != 0 || frames <= 0) return;
    if (rate_ == 0) rate_ = rate;
    if (rate != rate_) return;  // the file keeps one rate
    uint8_t buf[4096];
    int32_t done = 0;
    while (done < frames) {
      const int32_t n = std::min<int32_t>(frames - done, sizeof buf / 4);
      for (int32_t i = 0; i < 2 * n; ++i) Put16(buf + 2 * i, static_cast<uint16_t>(stereo[2 * done + i]));
      if (bytes_ > 0x7FFFFFFFu - 4u * static_cast<uint32_t>(n)) {
        failure_ = EFBIG;  // past what a wave's sizes can say
        return;
      }
      if (WriteFile(fd_, buf, 4 * static_cast<size_t>(n)) != 4 * n) {
        failure_ = LastFileError();
        return;
      }
      bytes_ += 4 * static_cast<uint32_t>(n);
      done += n;
    }
    if (!WriteHeader()) failure_ = LastFileError();
  }
  // Finishes the file; false with the reason when any write failed (the target is then kept).
  bool Finish(std::string* error) {
    if (fd_ == kNoFile) return true;
    if (failure_ == 0 && !(WriteHeader() && FlushFile(fd_))) failure_ = LastFileError();
    const bool closed = CloseFile(fd_);
    fd_ = kNoFile;
    if (failure_ == 0 && !closed) failure_ = LastFileError();
    if (failure_ != 0) {
      DiscardNewFile(temp_);
      if (error) *error = Problem(failure_);
      return false;
    }
    if (!CommitNewFile(temp_, path_)) {
      if (error) *error = Problem(LastFileError());
      return false;
    }
    return true;
  }
  ~WavFileSink() override { Finish(nullptr); }

 private:
  std::string Problem(int err) const {
    return "VOREL_AUDIO: cannot write \"" + path_ + "\": " +
           (err == EEXIST ? std::string("it is not a regular file; it is left as it is") : std::strerror(err));
  }
  void Discard() {
    CloseFile(fd_);
    fd_ = kNoFile;
    DiscardNewFile(temp_);
  }
  // The header for what is in the file now, written at its start; the offset stays at the end.
  bool WriteHeader() {
    const uint32_t rate = rate_ ? static_cast<uint32_t>(rate_) : 22050;
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    Put32(h + 4, 36 + bytes_);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, 2);
    Put32(h + 24, rate);
    Put32(h + 28, rate * 4);
    Put16(h + 32, 4);
    Put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, bytes_);
    return SeekFile(fd_, 0) == 0 && WriteFile(fd_, h, sizeof h) == static_cast<int64_t>(sizeof h) &&
           SeekFile(fd_, 44 + static_cast<int64_t>(bytes_)) >= 0;
  }

  std::string path_, temp_;
  FileHandle fd_ = kNoFile;
  int32_t rate_ = 0;
  uint32_t bytes_ = 0;
  int failure_ = 0;  // the errno of the first failed write
};

// The VOREL_AUDIO file of the run.
std::unique_ptr<WavFileSink>& CaptureFile() {
  static auto* file = new std::unique_ptr<WavFileSink>;  // never destroyed: drivers outlive exit
  return *file;
}

}  // namespace

int32_t DeviceBufferFrames(int32_t rate) {
  const int64_t least = (static_cast<int64_t>(rate > 0 ? rate : 0) + 49) / 50;
  int32_t frames = 64;
  while (frames < least && frames < 32768) frames *= 2;
  return frames;
}

AudioDriver::~AudioDriver() = default;

bool AudioDriver::Open(const AudioFormat& format, std::string* error) {
  Close();
  AudioFormat f = format;
  f.bits = f.bits == 8 ? 8 : 16;
  f.channels = f.channels == 1 ? 1 : 2;
  if (f.rate < 1000 || f.rate > 192000) f.rate = 22050;
  std::string why;
  if (!OpenDevice(f, &why)) {
    // A machine without sound runs the game silent; it is told once.
    if (!failureReported_) {
      failureReported_ = true;
      std::fprintf(stderr, "sound: %s; the game runs without sound\n", why.c_str());
    }
    if (error) *error = why;
    return false;
  }
  format_ = f;
  Lock();
  mixer_.SetOutput(f.rate, f.channels);
  Unlock();
  open_ = true;
  released_ = false;
  PauseDevice(false);
  return true;
}

void AudioDriver::Close() {
  if (!open_) return;
  CloseDevice();
  open_ = false;
  released_ = false;
}

void AudioDriver::Release() {
  if (!open_ || released_) return;
  released_ = true;
  PauseDevice(true);
}
void AudioDriver::Reacquire() {
  if (!open_ || !released_) return;
  released_ = false;
  PauseDevice(false);
}

AudioDriver::Extra* AudioDriver::FindExtra(VoiceHandle v) {
  const uint32_t index = (v & 0xffffu) - 1;
  if (v == 0 || index >= extra_.size()) return nullptr;
  return &extra_[index];
}

VoiceHandle AudioDriver::AllocateVoice() {
  if (!open_) return 0;
  Lock();
  VoiceHandle v = mixer_.Allocate();
  Unlock();
  if (v) {
    if (extra_.size() < static_cast<size_t>(Mixer::kVoiceCount)) extra_.resize(Mixer::kVoiceCount);
    *FindExtra(v) = Extra{};
  }
  return v;
}

void AudioDriver::FreeVoice(VoiceHandle v) {
  Lock();  // the device's thread reads the voices while it mixes
  const bool valid = mixer_.Valid(v);
  mixer_.Free(v);
  Unlock();
  if (valid) *FindExtra(v) = Extra{};
  ended_.erase(std::remove(ended_.begin(), ended_.end(), v), ended_.end());
}

#define VOREL_LOCKED(expr) \
  do {                     \
    Lock();                \
    expr;                  \
    Unlock();              \
  } while (0)

void AudioDriver::SetVoiceData(VoiceHandle v, const void* data, uint32_t bytes, SampleFormat format) {
  VOREL_LOCKED(mixer_.SetData(v, data, bytes, format));
}
void AudioDriver::SetVoiceVolume(VoiceHandle v, int32_t level) { VOREL_LOCKED(mixer_.SetVolume(v, level)); }
void AudioDriver::SetVoicePan(VoiceHandle v, int32_t pan) { VOREL_LOCKED(mixer_.SetPan(v, pan)); }
void AudioDriver::SetVoiceRate(VoiceHandle v, int32_t hz) { VOREL_LOCKED(mixer_.SetRate(v, hz)); }
void AudioDriver::SetVoiceLoopCount(VoiceHandle v, int32_t count) { VOREL_LOCKED(mixer_.SetLoopCount(v, count)); }
void AudioDriver::SetVoiceLoopBlock(VoiceHandle v, int32_t startByte, int32_t endByte) {
  VOREL_LOCKED(mixer_.SetLoopBlock(v, startByte, endByte));
}
void AudioDriver::StartVoice(VoiceHandle v) { VOREL_LOCKED(mixer_.Start(v)); }
void AudioDriver::StopVoice(VoiceHandle v) { VOREL_LOCKED(mixer_.Stop(v)); }
void AudioDriver::ResumeVoice(VoiceHandle v) { VOREL_LOCKED(mixer_.Resume(v)); }
void AudioDriver::EndVoice(VoiceHandle v) { VOREL_LOCKED(mixer_.End(v)); }
VoiceStatus AudioDriver::Status(VoiceHandle v) {
  VoiceStatus s;
  VOREL_LOCKED(s = mixer_.Status(v));
  return s;
}
int32_t AudioDriver::Position(VoiceHandle v) {
  int32_t p;
  VOREL_LOCKED(p = mixer_.Position(v));
  return p;
}
int32_t AudioDriver::VoiceRate(VoiceHandle v) {
  int32_t r;
  VOREL_LOCKED(r = mixer_.Rate(v));
  return r;
}
int32_t AudioDriver::VoiceVolume(VoiceHandle v) {
  int32_t r;
  VOREL_LOCKED(r = mixer_.Volume(v));
  return r;
}
int32_t AudioDriver::VoicePan(VoiceHandle v) {
  int32_t r;
  VOREL_LOCKED(r = mixer_.Pan(v));
  return r;
}
void AudioDriver::SetMasterVolume(int32_t level) { VOREL_LOCKED(mixer_.SetMasterVolume(level)); }
int32_t AudioDriver::MasterVolume() {
  int32_t r;
  VOREL_LOCKED(r = mixer_.MasterVolume());
  return r;
}
#undef VOREL_LOCKED

bool AudioDriver::ValidVoice(VoiceHandle v) {
  Lock();
  const bool valid = mixer_.Valid(v);
  Unlock();
  return valid;
}
void AudioDriver::SetVoiceUser(VoiceHandle v, void* user) {
  if (Extra* e = FindExtra(v); e && ValidVoice(v)) e->user = user;
}
void* AudioDriver::VoiceUser(VoiceHandle v) {
  Extra* e = FindExtra(v);
  return e && ValidVoice(v) ? e->user : nullptr;
}
void AudioDriver::SetVoiceEndCallback(VoiceHandle v, VoiceEndCallback callback) {
  if (Extra* e = FindExtra(v); e && ValidVoice(v)) e->callback = callback;
}

void AudioDriver::DeliverEnded() {
  Lock();
  mixer_.TakeEnded(&ended_);
  Unlock();
  // A callback may free voices (and so drop later entries of the queue): take one at a time.
  while (!ended_.empty()) {
    const VoiceHandle v = ended_.front();
    ended_.erase(ended_.begin());
    Extra* e = FindExtra(v);
    if (e && e->callback && ValidVoice(v)) e->callback(v);
  }
}

void AudioDriver::SetSink(AudioSink* sink) {
  Lock();
  sink_ = sink;
  Unlock();
}

void AudioDriver::MixLocked(uint8_t* out, int32_t frames) {
  const int32_t ch = format_.channels;
  mixBuffer_.resize(static_cast<size_t>(frames) * static_cast<size_t>(ch));
  mixer_.Mix(mixBuffer_.data(), frames);
  if (sink_) {
    if (ch == 2) {
      sink_->Frames(mixBuffer_.data(), frames, format_.rate);
    } else {
      stereoBuffer_.resize(static_cast<size_t>(frames) * 2);
      for (int32_t i = 0; i < frames; ++i) stereoBuffer_[2 * i] = stereoBuffer_[2 * i + 1] = mixBuffer_[i];
      sink_->Frames(stereoBuffer_.data(), frames, format_.rate);
    }
  }
  if (!out) return;
  const size_t n = mixBuffer_.size();
  if (format_.bits == 8) {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((mixBuffer_[i] >> 8) + 128);
  } else {
    std::memcpy(out, mixBuffer_.data(), n * 2);
  }
}

void AudioDriver::MixForSinkLocked(int32_t frames) { MixLocked(nullptr, frames); }

void MemoryAudioSink::Frames(const int16_t* stereo, int32_t frames, int32_t r) {
  rate = r;
  samples.insert(samples.end(), stereo, stereo + 2 * static_cast<size_t>(frames));
}

AudioDriver& Audio() { return *ActiveDrivers().audio; }

bool InitAudio(const std::string& path, std::string* error) {
  ShutdownAudio();
  if (path.empty()) return true;
  auto file = std::make_unique<WavFileSink>();
  std::string why;
  if (!file->Open(path, &why)) {
    if (error) *error = why;
    return false;
  }
  CaptureFile() = std::move(file);
  Audio().SetSink(CaptureFile().get());
  return true;
}

bool ShutdownAudio(std::string* error) {
  Audio().Close();
  Audio().SetSink(nullptr);
  const bool ok = !CaptureFile() || CaptureFile()->Finish(error);
  CaptureFile().reset();
  return ok;
}

}  // namespace platform
