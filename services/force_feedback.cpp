/*
 * Plays forces on a joystick in three layers. Effect objects keep their device parameters and
 * resend the whole set after a change; the stick owns the centring spring, the button reflexes and
 * a vector force; the free functions work on one shared state. InitForceFeedback comes first and
 * creates the stick with six standing effects. The play functions turn fractions into percent,
 * which the effects store in hundredths of a percent. They need forces switched on, while stopping
 * and resetting need just the stick.
 */
#include "services/force_feedback.h"

#include <algorithm>
#include <cmath>

#include "services/state_reset.h"

using platform::HapticEffect;
using platform::HapticKind;
using platform::Haptics;
using platform::kHapticInfinite;
using platform::kHapticMax;

namespace {

// Percent to hundredths of a percent, held to -10000 to 10000: 50 gives 5000 and 150 gives 10000.
int32_t Units(int32_t percent) { return std::clamp(percent, -100, 100) * 100; }

// A negative duration means endless. The value is in microseconds here, while
// FFEffect::SetDuration takes tenths of a millisecond.
uint32_t Duration(int32_t microseconds) {
  return microseconds < 0 ? kHapticInfinite : static_cast<uint32_t>(microseconds);
}

HapticEffect Envelope(HapticEffect e, int32_t attackTime, int32_t attackLevel, int32_t fadeTime,
                      int32_t fadeLevel, int32_t button) {
  // Negative times count as 0, since the fields are unsigned and would otherwise turn them into
  // very long ones.
  e.attackTime = static_cast<uint32_t>(std::max(0, attackTime)) * 100;
  e.attackLevel = attackLevel * 100;
  e.fadeTime = static_cast<uint32_t>(std::max(0, fadeTime)) * 100;
  e.fadeLevel = fadeLevel * 100;
  e.triggerButton = button;
  return e;
}

// 1 000 000 / hertz microseconds, rounded to nearest; 0 hertz has none.
uint32_t Period(int32_t hertz) {
  if (hertz <= 0) return 0;
  // Adding half the divisor does the rounding: 6 hertz gives 1000003 / 6 = 166667, where a plain
  // division would give 166666.
  return static_cast<uint32_t>((1000000 + hertz / 2) / hertz);
}

}  // namespace

// ---- effects ----

FFEffect::FFEffect(FFSidewinder* stick, const HapticEffect& params, bool make) : params_(params), stick_(stick) {
  // With make false the object holds its parameters but nothing is created on the device.
  if (make) id_ = Haptics().Create(params_);
}

FFEffect::~FFEffect() {
  if (id_ >= 0) Haptics().Destroy(id_);
  // Gives back the slot that the stick's Create functions counted. This writes to the stick, so a
  // counted effect has to be deleted before its stick.
  if (counted_ && stick_) --stick_->live_;
}

void FFEffect::Send() {
  if (id_ >= 0) Haptics().Update(id_, params_);
}

void FFEffect::SetGain(int32_t percent) {
  if (!Valid()) return;
  // The lower bound is 1, so a gain of 0 percent is sent as the smallest nonzero value.
  params_.gain = std::clamp(percent * 100, 1, kHapticMax);
  Send();
}

// Answers in the stored unit, not in percent: after SetGain(50) it is 5000.
int32_t FFEffect::GetGain() { return Valid() ? params_.gain : 0; }

void FFEffect::SetDirection(uint32_t degrees) {
  if (!Valid()) return;
  // The product is formed in 64 bits so that a huge angle cannot wrap round; it ends at 36000, and
  // 270 degrees give 27000.
  params_.direction = static_cast<int32_t>(std::min<uint64_t>(uint64_t{degrees} * 100, 36000));
  Send();
}

int32_t FFEffect::GetDirection() { return Valid() ? params_.direction : 0; }

void FFEffect::SetDuration(uint32_t tenthsOfMs) {
  if (!Valid()) return;
  // Stops one short of kHapticInfinite, so a long finite duration never turns into an endless one.
  params_.duration = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{tenthsOfMs} * 100, kHapticInfinite - 1));
  Send();
}

uint32_t FFEffect::GetDuration() { return Valid() ? params_.duration : 0; }

bool FFEffect::Start() { return Valid() && Haptics().Start(id_); }

void FFEffect::Stop() {
  if (Valid()) Haptics().Stop(id_);
}

bool FFEffect::IsPlaying() { return Valid() && Haptics().IsPlaying(id_); }

FFConstantForceEffect::FFConstantForceEffect(FFSidewinder* stick, int32_t duration, uint32_t direction,
                                             int32_t magnitude, int32_t attackTime, int32_t attackLevel,
                                             int32_t fadeTime, int32_t fadeLevel, int32_t button)
    : FFEffect(stick, [&] {
        // The parameters are filled inside a lambda because the base constructor needs them
        // complete when it creates the device effect.
        HapticEffect e;
        e.kind = HapticKind::Constant;
        e.duration = Duration(duration);
        // Limited before the multiplication, so the product is at most 36000 and cannot wrap.
        e.direction = static_cast<int32_t>(std::min<uint32_t>(direction, 360) * 100);
        e.magnitude = Units(magnitude);
        return Envelope(e, attackTime, attackLevel, fadeTime, fadeLevel, button);
      }()) {}

void FFConstantForceEffect::SetMagnitude(int32_t percent) {
  if (!Valid()) return;
  // Keeps the sign, unlike the periodic effect, so a negative percentage is stored as a negative
  // force.
  params_.magnitude = std::clamp(percent * 100, -kHapticMax, kHapticMax);
  Send();
}

namespace {
HapticEffect PeriodicParams(int32_t duration, int32_t frequency, int32_t magnitude,
                            uint32_t direction, int32_t offset, int32_t attackTime, int32_t attackLevel,
                            int32_t fadeTime, int32_t fadeLevel, int32_t button) {
  HapticEffect e;
  // The kind is a sine for every waveform; the constructor below creates the device effect only
  // when a sine was asked for.
  e.kind = HapticKind::Sine;
  e.duration = Duration(duration);
  e.period = Period(frequency);
  e.magnitude = Units(magnitude);
  e.direction = static_cast<int32_t>(std::min<uint32_t>(direction, 360) * 100);
  e.offset = Units(offset);
  return Envelope(e, attackTime, attackLevel, fadeTime, fadeLevel, button);
}
}  // namespace

FFPeriodicEffect::FFPeriodicEffect(FFSidewinder* stick, int32_t waveform, int32_t duration,
                                   int32_t frequency, int32_t magnitude, uint32_t direction,
                                   int32_t offset, int32_t attackTime, int32_t attackLevel,
                                   int32_t fadeTime, int32_t fadeLevel, int32_t button)
    // The other waveforms have no device effect here: such an effect stays empty.
    : FFEffect(stick,
               PeriodicParams(duration, frequency, magnitude, direction, offset, attackTime, attackLevel,
                              fadeTime, fadeLevel, button),
               waveform == kSine) {}

void FFPeriodicEffect::SetMagnitude(int32_t percent) {
  if (!Valid()) return;
  // Sets the gain along with the magnitude, so a value given earlier to SetGain is lost. 50
  // percent stores 5000 in both, and 0 percent stores 1.
  params_.magnitude = params_.gain = std::clamp(percent * 100, 1, kHapticMax);
  Send();
}

void FFPeriodicEffect::SetOffset(int32_t percent) {
  if (!Valid()) return;
  params_.offset = Units(percent);
  Send();
}

bool FFPeriodicEffect::SetFrequency(int32_t hertz) {
  // Refuses 0 and below, for which Period would answer 0; the old frequency then stays.
  if (!Valid() || hertz <= 0) return false;
  params_.period = Period(hertz);
  Send();
  return true;
}

FFSpringEffect::FFSpringEffect(FFSidewinder* stick, int32_t duration, int32_t xCoefficient,
                               int32_t xOffset, int32_t yCoefficient, int32_t yOffset, int32_t button)
    : FFEffect(stick, [&] {
        HapticEffect e;
        e.kind = HapticKind::Spring;
        e.duration = Duration(duration);
        e.triggerButton = button;
        const int32_t coefficient[2] = {xCoefficient, yCoefficient}, offset[2] = {xOffset, yOffset};
        // An axis with a zero coefficient is left out, unless both are zero, when both are used.
        // Coefficients 50 and 0 use only axis 0; 0 and 0 use both.
        const bool both0 = xCoefficient == 0 && yCoefficient == 0;
        for (int a = 0; a < 2; ++a) {
          e.useAxis[a] = both0 || coefficient[a] != 0;
          e.condition[a].positiveCoefficient = e.condition[a].negativeCoefficient = coefficient[a] * 100;
          e.condition[a].offset = offset[a] * 100;
        }
        e.axes = 2;
        return e;
      }()) {}

void FFSpringEffect::SetCoefficients(int axis, int32_t percent) {
  if (!Valid() || axis < 0 || axis > 1) return;
  params_.condition[axis].positiveCoefficient = params_.condition[axis].negativeCoefficient = Units(percent);
  // Switches the axis on even for 0 percent, so an axis left out at construction joins in with its
  // first new coefficient.
  params_.useAxis[axis] = true;
  Send();
}

void FFSpringEffect::SetOffset(int axis, int32_t percent) {
  if (!Valid() || axis < 0 || axis > 1) return;
  params_.condition[axis].offset = Units(percent);
  Send();
}

// ---- the stick ----

FFSidewinder* FFSidewinder::Create() {
  if (!Haptics().Open()) return nullptr;
  auto* stick = new FFSidewinder;
  // An endless spring of 50 percent on both axes. It is made directly and not through a Create
  // function, so it takes none of the kMaxEffects slots.
  stick->spring_ = new FFSpringEffect(stick, -1, 50, 0, 50, 0);
  stick->spring_->Start();
  stick->DisableForces();  // the facade switches them on
  return stick;
}

// The effects go before Haptics().Close(), because their destructors still call the device.
// Effects handed out to callers have to be gone by then too.
FFSidewinder::~FFSidewinder() {
  for (FFEffect*& e : buttons_) {
    delete e;
    e = nullptr;
  }
  delete vectorForce_;
  delete spring_;
  Haptics().Close();
}

// The caller owns the result and frees its slot by deleting it. At kMaxEffects live effects the
// answer is null, so callers have to check.
FFPeriodicEffect* FFSidewinder::CreatePeriodicEffect(int32_t waveform, int32_t duration, int32_t frequency,
                                                     int32_t magnitude, uint32_t direction, int32_t offset,
                                                     int32_t button) {
  if (live_ >= kMaxEffects) return nullptr;
  auto* e = new FFPeriodicEffect(this, waveform, duration, frequency, magnitude, direction, offset, 0, 0,
                                 0, 0, button);
  e->counted_ = true;
  ++live_;
  return e;
}

FFConstantForceEffect* FFSidewinder::CreateConstantForceEffect(int32_t duration, uint32_t direction,
                                                               int32_t magnitude, int32_t button) {
  if (live_ >= kMaxEffects) return nullptr;
  auto* e = new FFConstantForceEffect(this, duration, direction, magnitude, 0, 0, 0, 0, button);
  e->counted_ = true;
  ++live_;
  return e;
}

void FFSidewinder::SetButtonReflex(int32_t button, int32_t magnitude, uint32_t direction, int32_t rate) {
  if (button < 0 || button >= kButtons) return;
  // Deleting the old reflex first frees its slot, so a button can be given a new one even when all
  // slots are taken.
  ClearButtonReflex(button);
  // A rate of 0 has no period, so the reflex becomes a steady push instead of a vibration.
  if (rate != 0)
    buttons_[button] = CreatePeriodicEffect(FFPeriodicEffect::kSine, -1, rate, magnitude, direction, 0, button);
  else
    buttons_[button] = CreateConstantForceEffect(-1, direction, magnitude, button);
}

void FFSidewinder::ClearButtonReflex(int32_t button) {
  if (button < 0 || button >= kButtons) return;
  delete buttons_[button];
  // Cleared so that neither a later call nor the destructor deletes the effect twice.
  buttons_[button] = nullptr;
}

void FFSidewinder::SetVectorForce(int32_t magnitude, uint32_t direction) {
  if (live_ >= kMaxEffects) return;
  // The effect is created and started on the first use; later calls change it in place.
  if (vectorForce_) {
    vectorForce_->SetMagnitude(magnitude);
    vectorForce_->SetDirection(direction);
    return;
  }
  vectorForce_ = CreateConstantForceEffect(-1, direction, magnitude);
  if (vectorForce_) vectorForce_->Start();
}

void FFSidewinder::EnableForces() { Haptics().SetActuators(true); }
void FFSidewinder::DisableForces() { Haptics().SetActuators(false); }

// The button reflexes are deleted and not just stopped, so they have to be set again afterwards.
void FFSidewinder::ClearForces() {
  Haptics().StopAll();
  for (int b = 0; b < kButtons; ++b) ClearButtonReflex(b);
  ResetSpring(2);
}

bool FFSidewinder::AreForcesOn() { return Haptics().ActuatorsOn(); }

void FFSidewinder::SetSpringCentre(int axis, int32_t centre) {
  if (axis == 0 || axis == 1) spring_->SetOffset(axis, centre);
}

void FFSidewinder::SetSpringStrength(int axis, int32_t strength) {
  // Axis 2 stands for both axes, here and in ResetSpring; other values outside 0 and 1 are
  // ignored.
  if (axis == 2) {
    SetSpringStrength(0, strength);
    SetSpringStrength(1, strength);
    return;
  }
  if (axis != 0 && axis != 1) return;
  // The strength is relative: 0 gives the default and negative values weaken it. For a default of
  // 50, a strength of 80 would make 130, held to 100. The sum is taken in 64 bits so that extreme
  // values cannot overflow.
  const int64_t total = int64_t{strength} + defaultStrength_;
  spring_->SetCoefficients(axis, static_cast<int32_t>(std::clamp<int64_t>(total, -100, 100)));
}

void FFSidewinder::ResetSpring(int axis) {
  if (axis == 2) {
    ResetSpring(0);
    ResetSpring(1);
    return;
  }
  if (axis != 0 && axis != 1) return;
  spring_->SetCoefficients(axis, defaultStrength_);
  spring_->SetOffset(axis, 0);
}

// Answers in hundredths of a percent: a centre set to 50 reads 5000.
int32_t FFSidewinder::GetSpringCentre(int axis) {
  return axis == 0 || axis == 1 ? spring_->Params().condition[axis].offset : 0;
}

int32_t FFSidewinder::GetSpringStrength(int axis) {
  return axis == 0 || axis == 1 ? spring_->Params().condition[axis].positiveCoefficient : 0;
}

// ---- the facade ----

namespace {

struct FacadeState {
  FFSidewinder* stick = nullptr;
  int32_t kind = 0;  // 0 none, 1 the stick
  bool forcesOn = false;
  // Indexed by StandingEffect and owned here. A slot is null when the stick had no room for the
  // effect, so users test it first.
  FFEffect* standing[6] = {};
  // Turns the fraction given to ForceSpringStrength into percent.
  float springScale = 100.0f;
};

FacadeState& State() {
  // Created on first use, so it is ready even for a call made while other globals are still being
  // set up.
  static FacadeState state;
  return state;
}

FFEffect* Standing(StandingEffect which) { return State().standing[static_cast<int>(which)]; }
// The cast holds only for slots 4 and 5, which InitForceFeedback fills with periodic effects.
FFPeriodicEffect* Vibration(StandingEffect which) { return static_cast<FFPeriodicEffect*>(Standing(which)); }

bool Playable() { return State().stick && State().forcesOn; }

// NaN has to be caught first: clamp would pass it on, and converting it to an integer is
// undefined.
float Unit(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
float Signed(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f); }
// Cuts off the fraction, so 12.9 gives 12 and anything below 1 gives 0, which the callers treat as
// no vibration.
int32_t Hertz(float f) { return std::isnan(f) ? 0 : static_cast<int32_t>(std::clamp(f, 0.0f, 50.0f)); }
// Whole turns drop out: 450 becomes 90 and 360 becomes 0.
uint32_t Degrees(uint32_t d) { return d % 360; }

void ResetFacadeForTest() { ShutdownForceFeedback(true); }
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&ResetFacadeForTest);

}  // namespace

bool InitForceFeedback() {
  FacadeState& s = State();
  // A second call keeps the existing stick and its effects.
  if (s.stick) return true;
  // Only the standard path: a stick the system offers for force feedback.
  s.stick = FFSidewinder::Create();
  if (!s.stick) return false;
  s.kind = 1;
  auto* stick = s.stick;
  // The standing effects are made once, endless and at full strength, but not started; the play
  // functions adjust and start them. They hold their slots until shutdown, which leaves fewer for
  // button reflexes.
  s.standing[0] = stick->CreateConstantForceEffect(-1, 0, 100);
  s.standing[1] = stick->CreateConstantForceEffect(-1, 0, 100);
  s.standing[2] = stick->CreateConstantForceEffect(-1, 270, 100);
  s.standing[3] = stick->CreateConstantForceEffect(-1, 180, 100);
  s.standing[4] = stick->CreatePeriodicEffect(FFPeriodicEffect::kSine, -1, 10, 100, 270, 0);
  s.standing[5] = stick->CreatePeriodicEffect(FFPeriodicEffect::kSine, -1, 10, 100, 180, 0);
  // Needed because Create leaves the actuators switched off.
  EnableForceFeedback();
  return true;
}

void ShutdownForceFeedback(bool unload) {
  (void)unload;  // no force library is loaded, so there is nothing to unload
  FacadeState& s = State();
  if (!s.stick) return;
  // Stop first, then delete the effects, then the stick: the effects' destructors still count down
  // in the stick.
  StopAllForces();
  for (FFEffect*& e : s.standing) {
    delete e;
    e = nullptr;
  }
  delete s.stick;
  s.stick = nullptr;
  s.kind = 0;
  s.forcesOn = false;
}

void EnableForceFeedback() {
  FacadeState& s = State();
  if (!s.stick) return;
  s.stick->EnableForces();
  s.forcesOn = true;
}

void DisableForceFeedback() {
  FacadeState& s = State();
  if (!s.stick) return;
  s.stick->DisableForces();
  // From here Playable refuses new forces. It reads this flag and not the actuators, which are
  // switched on again below.
  s.forcesOn = false;
  // The motors come back on for the centring spring alone.
  s.stick->EnableForces();
  s.stick->ResetSpring(2);
}

// Standing effects are only stopped and can be started again; forcesOn keeps its value, so new
// forces may follow at once.
void StopAllForces() {
  FacadeState& s = State();
  if (!s.stick) return;
  for (StandingEffect e : {StandingEffect::VectorForce, StandingEffect::XVibration, StandingEffect::YVibration})
    if (FFEffect* effect = Standing(e)) effect->Stop();
  s.stick->ClearForces();
  s.stick->ResetSpring(2);
  s.stick->ResetSpring(2);
}

bool ForceFeedbackPresent() { return State().stick != nullptr; }
bool ForceFeedbackOn() { return Playable(); }

void ForceJolt(uint32_t direction, uint32_t durationMs, float magnitude) {
  if (!Playable()) return;
  FFEffect* jolt = Standing(StandingEffect::Jolt);
  if (!jolt) return;
  // Both 0 and anything longer become 2500 ms, so a jolt always ends although its effect was
  // created endless.
  if (durationMs == 0 || durationMs > 2500) durationMs = 2500;
  jolt->SetMagnitude(static_cast<int32_t>(Unit(magnitude) * 100));
  jolt->SetDirection(Degrees(direction));
  // Milliseconds to tenths: 2500 ms pass as 25000, which SetDuration stores as 2500000
  // microseconds.
  jolt->SetDuration(durationMs * 10);
  jolt->Start();
}

namespace {
// a and b are the strengths of the two sides of the swing, from 0 to 1. The magnitude is their
// mean and the offset half their difference, so on the x axis the wave runs from -a to b and on
// the y axis from -b to a. For a = 1 and b = 0.5 the magnitude is 75, and the offset is -25 on x
// and 25 on y.
void Vibrate(StandingEffect which, float a, float b, float frequency, bool xAxis) {
  if (!Playable()) return;
  FFPeriodicEffect* v = Vibration(which);
  if (!v) return;
  a = Unit(a);
  b = Unit(b);
  const int32_t hertz = Hertz(frequency);
  // No period at 0 hertz: no vibration rather than a division by zero.
  if (hertz == 0) {
    v->Stop();
    return;
  }
  v->SetFrequency(hertz);
  v->SetMagnitude(static_cast<int32_t>((a + b) / 2 * 100));
  v->SetOffset(static_cast<int32_t>((xAxis ? b - a : a - b) / 2 * 100));
  v->Start();
}
}  // namespace

void ForceXVibration(float a, float b, float frequency) { Vibrate(StandingEffect::XVibration, a, b, frequency, true); }
void ForceYVibration(float a, float b, float frequency) { Vibrate(StandingEffect::YVibration, a, b, frequency, false); }

// Asks for the stick but not for forcesOn, so a vibration can be stopped after forces were
// disabled.
void StopXVibration() {
  if (State().stick && Standing(StandingEffect::XVibration)) Standing(StandingEffect::XVibration)->Stop();
}
void StopYVibration() {
  if (State().stick && Standing(StandingEffect::YVibration)) Standing(StandingEffect::YVibration)->Stop();
}

void ForceSpringStrength(int axis, float value) {
  // NaN leaves the spring as it is; taking it as 0 would set the default strength.
  if (!Playable() || std::isnan(value)) return;
  value = std::min(value, 1.0f);
  // The range -2 to 1 becomes -200 to 100 percent, to which the stick adds its default before
  // limiting the sum to 100 either way. The wider lower side lets the sum reach -100 for any
  // default up to 100.
  State().stick->SetSpringStrength(axis, static_cast<int32_t>(std::max(value, -2.0f) * State().springScale));
}

void ForceButtonReflex(int32_t button, uint32_t direction, float magnitude, float rate) {
  if (!Playable()) return;
  // A rate below 1 hertz becomes 0 and thus a constant push.
  State().stick->SetButtonReflex(button, static_cast<int32_t>(Unit(magnitude) * 100), Degrees(direction), Hertz(rate));
}

void ClearForceButtonReflex(int32_t button) {
  if (State().stick) State().stick->ClearButtonReflex(button);
}

void ForceVectorForce(uint32_t direction, float magnitude) {
  if (!Playable()) return;
  FFEffect* third = Standing(StandingEffect::ThirdForce);
  FFEffect* fourth = Standing(StandingEffect::FourthForce);
  // The single vector force and the x and y pair exclude each other, so whichever is playing is
  // stopped before the other starts.
  if ((third && third->IsPlaying()) || (fourth && fourth->IsPlaying())) {
    if (third) third->Stop();
    if (fourth) fourth->Stop();
  }
  FFEffect* vector = Standing(StandingEffect::VectorForce);
  if (!vector) return;
  vector->SetMagnitude(static_cast<int32_t>(Unit(magnitude) * 100));
  vector->SetDirection(Degrees(direction));
  vector->Start();
}

void ForceXYVectorForce(float x, float y) {
  if (!Playable()) return;
  FFEffect* third = Standing(StandingEffect::ThirdForce);
  FFEffect* fourth = Standing(StandingEffect::FourthForce);
  // Checked before the vector force is stopped, so that force goes on when the pair cannot replace
  // it.
  if (!third || !fourth) return;
  FFEffect* vector = Standing(StandingEffect::VectorForce);
  if (vector && vector->IsPlaying()) vector->Stop();
  // The sign picks the side along a fixed direction: -0.5 gives -50 percent.
  third->SetMagnitude(static_cast<int32_t>(Signed(x) * 100));
  fourth->SetMagnitude(static_cast<int32_t>(Signed(y) * 100));
  third->Start();
  fourth->Start();
}

void StopVectorForces() {
  if (!State().stick) return;
  FFEffect* vector = Standing(StandingEffect::VectorForce);
  if (!vector) return;
  for (StandingEffect e : {StandingEffect::ThirdForce, StandingEffect::FourthForce})
    if (FFEffect* effect = Standing(e)) effect->Stop();
  vector->Stop();
}

void ForceSpringCentre(int axis, float centre) {
  if (!Playable()) return;
  State().stick->SetSpringCentre(axis, static_cast<int32_t>(Signed(centre) * 100));
}

void ResetForceSpring(int axis) {
  if (State().stick) State().stick->ResetSpring(axis);
}

float GetForceSpringCentre(int axis) {
  // Gives percent and not the fraction that was set: a centre of 0.5 is stored as 5000 and comes
  // back as about 50.
  return State().stick ? static_cast<float>(State().stick->GetSpringCentre(axis)) * 0.01f : 0.0f;
}

float GetForceSpringStrength(int axis) {
  // Passes the stored hundredths of a percent on unscaled, so a spring at 50 percent reads 5000;
  // the default strength is included.
  return State().stick ? static_cast<float>(State().stick->GetSpringStrength(axis)) : 0.0f;
}

// The pointers given out here stay owned by the shared state and are dead after
// ShutdownForceFeedback.
FFSidewinder* ForceFeedbackStick() { return State().stick; }
FFEffect* ForceFeedbackEffect(StandingEffect which) { return State().stick ? Standing(which) : nullptr; }
