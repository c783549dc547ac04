// The headless force-feedback stick: keeps every effect, records each call with the effect's
// parameters at that moment, and traces them. A started effect with a finite duration counts as
// playing until stopped (headless time does not run it out).
#include <cstdio>
#include <map>
#include <string>

#include "platform/haptics.h"
#include "platform/trace.h"

namespace platform {
namespace {

// Needs no device: calls change the effect map and go through Note, which appends to log_ and
// traces. Apart from Open, calls made while closed change nothing and leave no record.
class HeadlessHapticsDriver : public HapticsDriver {
 public:
  bool Open() override {
    // Tests can take the stick away by clearing present through Log() before opening.
    if (!log_.present) return false;
    // Opening again succeeds but adds no second record.
    if (!open_) Note("open", -1, nullptr);
    open_ = true;
    return true;
  }
  void Close() override {
    if (!open_) return;
    Note("close", -1, nullptr);
    // Effects do not outlive the open stick. log_ does, and next_ keeps counting, so ids in the
    // record stay distinct across a reopen.
    effects_.clear();
    open_ = false;
    actuators_ = true;
  }
  bool IsOpen() const override { return open_; }
  void SetActuators(bool on) override {
    if (!open_) return;
    actuators_ = on;
    Note(on ? "actuators on" : "actuators off", -1, nullptr);
  }
  bool ActuatorsOn() const override { return open_ && actuators_; }
  void StopAll() override {
    if (!open_) return;
    for (auto& [id, e] : effects_) e.playing = false;
    Note("stop all", -1, nullptr);
  }
  void SetGain(int percent) override {
    if (!open_) return;
    gain_ = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    // The gain travels in an otherwise default effect, on the 0..10000 scale: 150 percent is held
    // to 100 and recorded as 10000, which Note divides back to 100 for the trace.
    HapticEffect g;
    g.gain = gain_ * 100;
    Note("gain", -1, &g);
  }
  HapticEffectId Create(const HapticEffect& effect) override {
    if (!open_) return -1;
    const HapticEffectId id = next_++;
    effects_[id] = Slot{effect, false};
    Note("create", id, &effect);
    return id;
  }
  bool Update(HapticEffectId id, const HapticEffect& effect) override {
    auto it = effects_.find(id);
    // An effect keeps the kind it was created with; its other parameters may change, also while it
    // plays.
    if (!open_ || it == effects_.end() || it->second.effect.kind != effect.kind) return false;
    it->second.effect = effect;
    Note("update", id, &effect);
    return true;
  }
  bool Start(HapticEffectId id) override {
    auto it = effects_.find(id);
    if (!open_ || it == effects_.end()) return false;
    it->second.playing = true;
    Note("start", id, &it->second.effect);
    return true;
  }
  void Stop(HapticEffectId id) override {
    auto it = effects_.find(id);
    if (!open_ || it == effects_.end()) return;
    it->second.playing = false;
    Note("stop", id, &it->second.effect);
  }
  bool IsPlaying(HapticEffectId id) override {
    auto it = effects_.find(id);
    return open_ && it != effects_.end() && it->second.playing;
  }
  void Destroy(HapticEffectId id) override {
    auto it = effects_.find(id);
    if (!open_ || it == effects_.end()) return;
    // Noted before the erase, which ends the life of the effect the pointer refers to.
    Note("destroy", id, &it->second.effect);
    effects_.erase(it);
  }
  // The record is handed out for writing as well: ResetHapticsForTest replaces it whole, which
  // also makes the stick present again.
  HapticsLog* Log() override { return &log_; }

 private:
  struct Slot {
    HapticEffect effect;
    bool playing = false;
  };

  void Note(const char* op, HapticEffectId id, const HapticEffect* effect) {
    HapticRecord r;
    r.op = op;
    r.id = id;
    // A copy, so later updates do not alter what was recorded. Calls without an effect record the
    // defaults.
    if (effect) r.effect = *effect;
    log_.records.push_back(r);
    if (!TraceEnabled("haptics")) return;
    // Calls about the whole stick come with id -1 and have no kind to print; gain is the one among
    // them with a value.
    if (!effect || id < 0) {
      if (std::string(op) == "gain")
        Trace("haptics gain %d", effect ? effect->gain / 100 : 0);
      else
        Trace("haptics %s", op);
      return;
    }
    const HapticEffect& e = *effect;
    // Room for any 32-bit count: ten digits and the terminator.
    char duration[16];
    if (e.duration == kHapticInfinite)
      snprintf(duration, sizeof duration, "infinite");
    else
      snprintf(duration, sizeof duration, "%u", e.duration);
    switch (e.kind) {
      case HapticKind::Constant:
        Trace("haptics %s constant %d direction %d magnitude %d duration %s", op, id, e.direction,
              e.magnitude, duration);
        break;
      case HapticKind::Sine:
        Trace("haptics %s sine %d direction %d magnitude %d offset %d period %u duration %s", op,
              id, e.direction, e.magnitude, e.offset, e.period, duration);
        break;
      case HapticKind::Spring:
        // An axis that is not driven prints zero stiffness, whatever its coefficients hold.
        Trace("haptics %s spring %d x %d/%d centre %d y %d/%d centre %d duration %s", op, id,
              e.useAxis[0] ? e.condition[0].positiveCoefficient : 0,
              e.useAxis[0] ? e.condition[0].negativeCoefficient : 0, e.condition[0].offset,
              e.useAxis[1] ? e.condition[1].positiveCoefficient : 0,
              e.useAxis[1] ? e.condition[1].negativeCoefficient : 0, e.condition[1].offset,
              duration);
        break;
    }
  }

  HapticsLog log_;
  std::map<HapticEffectId, Slot> effects_;
  HapticEffectId next_ = 1;
  bool open_ = false;
  bool actuators_ = true;
  int gain_ = 100;
};

}  // namespace

std::unique_ptr<HapticsDriver> MakeHeadlessHapticsDriver() {
  return std::make_unique<HeadlessHapticsDriver>();
}

}  // namespace platform
