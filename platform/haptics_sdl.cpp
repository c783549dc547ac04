// Force feedback through SDL's haptic API on the first device that plays a constant force, a
// sine or a spring. Without one every call does nothing; one line says so on stderr.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/haptics.h"
#include "platform/trace.h"

namespace platform {
namespace {

// Clamped before the multiplication, which keeps the product inside 32 bits (10000 * 32767 =
// 327670000). The division drops the fraction: 5000 gives 16383 and -10000 gives -32767.
Sint16 Level(int32_t v) {
  v = std::clamp(v, -kHapticMax, kHapticMax);
  return static_cast<Sint16>(v * 32767 / kHapticMax);
}
// For values without a sign: negatives become 0 and 10000 becomes 65535.
Uint16 Unsigned(int32_t v) {
  v = std::clamp(v, 0, kHapticMax);
  return static_cast<Uint16>(v * 65535 / kHapticMax);
}
// Rounds to the nearest: 1499 gives 1, 1500 gives 2. The infinite marker is translated first, as
// it would otherwise become an ordinary length.
Uint32 Milliseconds(uint32_t us) {
  return us == kHapticInfinite ? SDL_HAPTIC_INFINITY : static_cast<Uint32>((us + 500) / 1000);
}
// SDL holds these times in 16 bits; 70 seconds is held to 65535 instead of wrapping to 4464.
Uint16 ShortMilliseconds(uint32_t us) {
  return static_cast<Uint16>(std::min<Uint32>(Milliseconds(us), 65535));
}

SDL_HapticEffect ToSdl(const HapticEffect& e) {
  SDL_HapticEffect s;
  // Fields not set below must read as zero: a spring axis left out then has no stiffness and no
  // saturation.
  SDL_memset(&s, 0, sizeof s);
  // Trigger buttons are not passed on: nothing the game plays uses one.
  switch (e.kind) {
    case HapticKind::Constant: {
      SDL_HapticConstant& c = s.constant;
      c.type = SDL_HAPTIC_CONSTANT;
      c.direction.type = SDL_HAPTIC_POLAR;
      c.direction.dir[0] = e.direction;
      c.length = Milliseconds(e.duration);
      // The effect's own gain is folded into the level: magnitude 8000 at gain 5000 is 4000, sent
      // as 13106. The product is 64-bit because the magnitude is not clamped until Level.
      c.level = Level(static_cast<int32_t>(int64_t{e.magnitude} * e.gain / kHapticMax));
      c.attack_length = ShortMilliseconds(e.attackTime);
      c.attack_level = Unsigned(e.attackLevel);
      c.fade_length = ShortMilliseconds(e.fadeTime);
      c.fade_level = Unsigned(e.fadeLevel);
      break;
    }
    case HapticKind::Sine: {
      SDL_HapticPeriodic& p = s.periodic;
      p.type = SDL_HAPTIC_SINE;
      p.direction.type = SDL_HAPTIC_POLAR;
      p.direction.dir[0] = e.direction;
      p.length = Milliseconds(e.duration);
      // A period under half a millisecond rounds to 0, which is no wave; 1 is the shortest sent.
      p.period = std::max<Uint16>(1, ShortMilliseconds(e.period));
      p.magnitude = Level(e.magnitude);
      p.offset = Level(e.offset);
      p.attack_length = ShortMilliseconds(e.attackTime);
      p.attack_level = Unsigned(e.attackLevel);
      p.fade_length = ShortMilliseconds(e.fadeTime);
      p.fade_level = Unsigned(e.fadeLevel);
      break;
    }
    case HapticKind::Spring: {
      SDL_HapticCondition& c = s.condition;
      c.type = SDL_HAPTIC_SPRING;
      c.direction.type = SDL_HAPTIC_CARTESIAN;
      c.length = Milliseconds(e.duration);
      for (int a = 0; a < 2; ++a) {
        if (!e.useAxis[a]) continue;
        const HapticCondition& k = e.condition[a];
        c.right_sat[a] = Unsigned(k.positiveSaturation);
        c.left_sat[a] = Unsigned(k.negativeSaturation);
        c.right_coeff[a] = Level(k.positiveCoefficient);
        c.left_coeff[a] = Level(k.negativeCoefficient);
        c.deadband[a] = Unsigned(k.deadBand);
        c.center[a] = Level(k.offset);
      }
      break;
    }
  }
  return s;
}

// Effects live on the device under SDL's ids; kinds_ notes which ids were created here and of what
// kind. Calls that use the open device check Ready or SDL_WasInit first, because SDL's haptics may
// have been shut down elsewhere.
class SdlHapticsDriver : public HapticsDriver {
 public:
  ~SdlHapticsDriver() override {
    // SDL_Quit of the window driver may have closed everything already.
    if (started_ && SDL_WasInit(SDL_INIT_HAPTIC)) {
      Close();
      // Balances the one successful SDL_InitSubSystem in Open, and follows Close, which still
      // needs the haptic subsystem.
      SDL_QuitSubSystem(SDL_INIT_HAPTIC | SDL_INIT_JOYSTICK);
    }
  }

  bool Open() override {
    if (device_) return true;
    // Initialised once and kept across Close; a failed attempt is tried again on the next Open.
    if (!started_) started_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC) == 0;
    const unsigned wanted = SDL_HAPTIC_CONSTANT | SDL_HAPTIC_SINE | SDL_HAPTIC_SPRING;
    if (started_ && SDL_WasInit(SDL_INIT_HAPTIC)) {
      for (int i = 0, n = SDL_NumHaptics(); i < n && !device_; ++i) {
        SDL_Haptic* h = SDL_HapticOpen(i);
        if (!h) continue;
        if (SDL_HapticQuery(h) & wanted)
          device_ = h;
        else
          SDL_HapticClose(h);
      }
    }
    if (!device_) {
      if (!reported_) fprintf(stderr, "haptics: no force-feedback stick; forces are not played\n");
      reported_ = true;
      return false;
    }
    supported_ = SDL_HapticQuery(device_);
    // The game's own spring centres the stick; the device's must not add to it.
    if (supported_ & SDL_HAPTIC_AUTOCENTER) SDL_HapticSetAutocenter(device_, 0);
    actuators_ = true;
    if (TraceEnabled("haptics")) Trace("haptics open %s", SDL_HapticName(SDL_HapticIndex(device_)));
    return true;
  }

  void Close() override {
    if (!device_) return;
    // After SDL's haptics have shut down the handle is dead, so it is only forgotten.
    if (SDL_WasInit(SDL_INIT_HAPTIC)) {
      for (auto& [id, kind] : kinds_) SDL_HapticDestroyEffect(device_, id);
      SDL_HapticClose(device_);
    }
    kinds_.clear();
    device_ = nullptr;
  }

  bool IsOpen() const override { return device_ != nullptr; }

  void SetActuators(bool on) override {
    if (!Ready()) return;
    actuators_ = on;
    // Motors off: no output at all, the effects stay.
    if (supported_ & SDL_HAPTIC_GAIN) SDL_HapticSetGain(device_, on ? gain_ : 0);
    // Without gain control the effects can only be stopped; they stay loaded but have to be
    // started again.
    if (!on && !(supported_ & SDL_HAPTIC_GAIN)) SDL_HapticStopAll(device_);
  }
  bool ActuatorsOn() const override { return device_ && actuators_; }

  void StopAll() override {
    if (Ready()) SDL_HapticStopAll(device_);
  }

  void SetGain(int percent) override {
    // Kept even when it cannot be sent now: with the motors off, 60 is stored and
    // SetActuators(true) sends it.
    gain_ = std::clamp(percent, 0, 100);
    if (Ready() && actuators_ && (supported_ & SDL_HAPTIC_GAIN)) SDL_HapticSetGain(device_, gain_);
  }

  HapticEffectId Create(const HapticEffect& effect) override {
    if (!Ready()) return -1;
    SDL_HapticEffect s = ToSdl(effect);
    const int id = SDL_HapticNewEffect(device_, &s);
    if (id < 0) return -1;
    kinds_[id] = effect.kind;
    return id;
  }

  bool Update(HapticEffectId id, const HapticEffect& effect) override {
    auto it = kinds_.find(id);
    // SDL cannot change an effect's type in place, so another kind is refused before the call.
    if (!Ready() || it == kinds_.end() || it->second != effect.kind) return false;
    SDL_HapticEffect s = ToSdl(effect);
    return SDL_HapticUpdateEffect(device_, id, &s) == 0;
  }

  bool Start(HapticEffectId id) override {
    if (!Ready() || !kinds_.count(id) || !actuators_) return false;
    return SDL_HapticRunEffect(device_, id, 1) == 0;
  }

  void Stop(HapticEffectId id) override {
    if (Ready() && kinds_.count(id)) SDL_HapticStopEffect(device_, id);
  }

  bool IsPlaying(HapticEffectId id) override {
    // A device that cannot report status counts as not playing.
    if (!Ready() || !kinds_.count(id) || !(supported_ & SDL_HAPTIC_STATUS)) return false;
    return SDL_HapticGetEffectStatus(device_, id) == 1;
  }

  void Destroy(HapticEffectId id) override {
    auto it = kinds_.find(id);
    if (!Ready() || it == kinds_.end()) return;
    SDL_HapticDestroyEffect(device_, id);
    kinds_.erase(it);
  }

 private:
  bool Ready() const { return device_ && SDL_WasInit(SDL_INIT_HAPTIC); }

  SDL_Haptic* device_ = nullptr;
  unsigned supported_ = 0;
  std::map<int, HapticKind> kinds_;
  int gain_ = 100;
  bool actuators_ = true;
  bool started_ = false;
  bool reported_ = false;
};

}  // namespace

std::unique_ptr<HapticsDriver> MakeSdlHapticsDriver() { return std::make_unique<SdlHapticsDriver>(); }

}  // namespace platform
