/*
 * Runs the force feedback service on the headless haptics device, which logs what it is asked to
 * do. The tests call the service's free functions, then read either that log or the parameters
 * held by the standing effects. The fixture shuts the service down and resets the device around
 * each test, so effects and records do not carry over. Each test calls InitForceFeedback itself,
 * after changing anything about the device that the set-up must see.
 */
#include "services/force_feedback.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/haptics.h"

namespace {

using platform::HapticKind;
using platform::HapticRecord;

class ForceFeedback : public ::testing::Test {
 protected:
  void SetUp() override {
    ShutdownForceFeedback(true);
    platform::ResetHapticsForTest();
    log_ = platform::HeadlessHapticsLog();
    ASSERT_NE(log_, nullptr);
  }
  void TearDown() override {
    ShutdownForceFeedback(true);
    platform::ResetHapticsForTest();
  }
  // The parameters of the last effect of this kind started.
  const HapticRecord* LastStart(HapticKind kind) const {
    // Walks back from the newest record, so the first match is the latest start. The result points
    // into log_->records: read it before clearing the log or making another call that may add to
    // it.
    for (auto it = log_->records.rbegin(); it != log_->records.rend(); ++it)
      if (it->op == "start" && it->effect.kind == kind) return &*it;
    return nullptr;
  }
  // Counts over the whole log, so a test interested in later calls alone clears the records or
  // notes an earlier count first.
  size_t Count(const std::string& op) const {
    size_t n = 0;
    for (const HapticRecord& r : log_->records) n += r.op == op;
    return n;
  }
  platform::HapticsLog* log_ = nullptr;
};

TEST_F(ForceFeedback, JoltLimitsDurationDirectionAndMagnitude) {
  ASSERT_TRUE(InitForceFeedback());
  // The wanted values are in the device's units: hundredths of a degree, microseconds and parts of
  // 10000. So 25 ms becomes 25000, and 450 degrees less one full turn is 90, which becomes 9000.
  struct Case {
    uint32_t direction, durationMs;
    float magnitude;
    int32_t wantDirection;
    uint32_t wantDuration;
    int32_t wantMagnitude;
  };
  const Case cases[] = {
      {90, 0, 0.75f, 9000, 2500000, 7500},     // 0 ms plays 2.5 s
      {90, 3000, 1.0f, 9000, 2500000, 10000},  // so does anything above 2500
      {90, 25, 0.5f, 9000, 25000, 5000},
      {360, 100, 1.0f, 0, 100000, 10000},      // directions turn round
      {450, 100, 1.0f, 9000, 100000, 10000},
      {10, 100, 1.7f, 1000, 100000, 10000},    // full strength at most
      {10, 100, -0.3f, 1000, 100000, 0},       // nothing below zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction << " " << c.durationMs << " " << c.magnitude);
    // Without this, a jolt that started nothing would be judged by the start left from the case
    // before.
    log_->records.clear();
    ForceJolt(c.direction, c.durationMs, c.magnitude);
    const HapticRecord* start = LastStart(HapticKind::Constant);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->effect.direction, c.wantDirection);
    EXPECT_EQ(start->effect.duration, c.wantDuration);
    EXPECT_EQ(start->effect.magnitude, c.wantMagnitude);
  }
}

TEST_F(ForceFeedback, VibrationsSwingBetweenTheirExtents) {
  ASSERT_TRUE(InitForceFeedback());
  // Magnitude is half the sum of the two extents and offset half their difference: 0.2 and 0.2
  // give 2000 and 0. The period is 1000000 / 12 microseconds, truncated to 83333.
  ForceXVibration(0.2f, 0.2f, 12.0f);
  const HapticRecord* x = LastStart(HapticKind::Sine);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->effect.magnitude, 2000);
  EXPECT_EQ(x->effect.offset, 0);
  EXPECT_EQ(x->effect.period, 83333u);
  EXPECT_EQ(x->effect.direction, 27000);
  EXPECT_EQ(x->effect.duration, platform::kHapticInfinite);

  // Extents 0 and 1 swing about a shifted middle: half of 10000 as magnitude and the same again as
  // offset.
  ForceXVibration(0.0f, 1.0f, 12.0f);
  EXPECT_EQ(LastStart(HapticKind::Sine)->effect.magnitude, 5000);
  EXPECT_EQ(LastStart(HapticKind::Sine)->effect.offset, 5000);

  // The same extents as for x give an offset of the opposite sign on this axis.
  ForceYVibration(0.0f, 1.0f, 80.0f);  // above 50 Hz plays at 50
  const HapticRecord* y = LastStart(HapticKind::Sine);
  EXPECT_EQ(y->effect.direction, 18000);
  EXPECT_EQ(y->effect.offset, -5000);
  EXPECT_EQ(y->effect.period, 20000u);
  EXPECT_TRUE(ForceFeedbackEffect(StandingEffect::XVibration)->IsPlaying());
  StopXVibration();
  EXPECT_FALSE(ForceFeedbackEffect(StandingEffect::XVibration)->IsPlaying());
  EXPECT_TRUE(ForceFeedbackEffect(StandingEffect::YVibration)->IsPlaying());
}

TEST_F(ForceFeedback, AFrequencyOfZeroStopsTheVibrationAndDividesByNothing) {
  ASSERT_TRUE(InitForceFeedback());
  ForceXVibration(0.5f, 0.5f, 12.0f);
  FFEffect* x = ForceFeedbackEffect(StandingEffect::XVibration);
  ASSERT_TRUE(x->IsPlaying());
  // Noted so that the refused call can be shown to start nothing new.
  const size_t starts = Count("start");
  ForceXVibration(0.5f, 0.5f, 0.4f);  // truncated to 0 Hz
  EXPECT_EQ(Count("start"), starts);
  EXPECT_FALSE(x->IsPlaying());
  // The period of the earlier 12 Hz call is kept, since the zero is turned down before it reaches
  // the parameters.
  EXPECT_EQ(x->Params().period, 83333u);
  EXPECT_FALSE(static_cast<FFPeriodicEffect*>(x)->SetFrequency(0));
}

TEST_F(ForceFeedback, SpringStrengthAddsTheDefaultAndStaysInRange) {
  ASSERT_TRUE(InitForceFeedback());
  FFSidewinder* stick = ForceFeedbackStick();
  ASSERT_NE(stick, nullptr);
  // A reference to the spring's live parameters, so each check below sees the latest change
  // without fetching them again.
  const auto& spring = stick->Spring()->Params();
  EXPECT_EQ(spring.condition[0].positiveCoefficient, 5000);
  // The argument is added to the default of 50 percent: 50 + 25 gives 7500. Axis 0 alone changes,
  // and the new strength reaches the device at once as an update.
  ForceSpringStrength(0, 0.25f);
  EXPECT_EQ(spring.condition[0].positiveCoefficient, 7500);
  EXPECT_EQ(spring.condition[0].negativeCoefficient, 7500);
  EXPECT_EQ(spring.condition[1].positiveCoefficient, 5000);
  EXPECT_EQ(log_->records.back().op, "update");
  EXPECT_EQ(log_->records.back().effect.condition[0].positiveCoefficient, 7500);
  ForceSpringStrength(2, 1.7f);  // capped at 1: 100 + 50, then at 100 percent
  EXPECT_EQ(spring.condition[0].positiveCoefficient, 10000);
  EXPECT_EQ(spring.condition[1].positiveCoefficient, 10000);
  // The sum may go below zero: 50 - 100 is -50 percent, hence -5000.
  ForceSpringStrength(1, -1.0f);
  EXPECT_EQ(spring.condition[1].positiveCoefficient, -5000);
  // Axis 2 stands for both axes, as in the strength call above.
  ResetForceSpring(2);
  EXPECT_EQ(GetForceSpringStrength(0), 5000.0f);
  EXPECT_EQ(GetForceSpringStrength(1), 5000.0f);
  // Centres read back in percent, whereas strengths read back as coefficients out of 10000.
  ForceSpringCentre(0, 0.3f);
  EXPECT_FLOAT_EQ(GetForceSpringCentre(0), 30.0f);
}

TEST_F(ForceFeedback, NothingPlaysWhileForcesAreOffButStopsStillReachTheStick) {
  ASSERT_TRUE(InitForceFeedback());
  ForceXVibration(0.5f, 0.5f, 10.0f);
  ForceYVibration(0.5f, 0.5f, 10.0f);
  DisableForceFeedback();
  EXPECT_FALSE(ForceFeedbackOn());
  // The motors stay on for the centring spring.
  EXPECT_TRUE(ForceFeedbackStick()->AreForcesOn());
  log_->records.clear();
  ForceJolt(90, 100, 1.0f);
  ForceXVibration(0.5f, 0.5f, 10.0f);
  ForceSpringStrength(0, 0.5f);
  ForceVectorForce(0, 1.0f);
  ForceXYVectorForce(0.5f, 0.5f);
  ForceButtonReflex(0, 0, 1.0f, 5.0f);
  EXPECT_TRUE(log_->records.empty());
  StopXVibration();
  StopYVibration();
  EXPECT_EQ(Count("stop"), 2u);
  EnableForceFeedback();
  ForceJolt(90, 100, 1.0f);
  // The log was cleared while forces were off, so this one start is the new jolt. Enabling neither
  // replays the refused calls nor restarts the vibrations.
  EXPECT_EQ(Count("start"), 1u);
}

TEST_F(ForceFeedback, WithoutAStickEveryOperationIsANoOp) {
  // Must come before InitForceFeedback, which looks for the stick.
  log_->present = false;
  EXPECT_FALSE(InitForceFeedback());
  EXPECT_FALSE(ForceFeedbackPresent());
  EnableForceFeedback();
  ForceJolt(90, 100, 1.0f);
  ForceXVibration(0.5f, 0.5f, 10.0f);
  StopXVibration();
  ForceSpringStrength(0, 0.5f);
  ResetForceSpring(2);
  StopAllForces();
  DisableForceFeedback();
  EXPECT_EQ(GetForceSpringStrength(0), 0.0f);
  EXPECT_EQ(ForceFeedbackEffect(StandingEffect::Jolt), nullptr);
  EXPECT_TRUE(log_->records.empty());
}

TEST_F(ForceFeedback, TheStickKeepsItsFirstSetUpAndAtMostTenEffects) {
  ASSERT_TRUE(InitForceFeedback());
  FFSidewinder* stick = ForceFeedbackStick();
  ASSERT_TRUE(InitForceFeedback());
  EXPECT_EQ(ForceFeedbackStick(), stick);
  EXPECT_EQ(stick->LiveEffects(), 6);  // the standing effects; the spring is not counted
  std::vector<std::unique_ptr<FFEffect>> more;
  // Six standing effects and these four make ten, so the periodic effect asked for next gets null.
  for (int i = 0; i < 4; ++i) {
    more.emplace_back(stick->CreateConstantForceEffect(-1, 0, 50));
    ASSERT_NE(more.back(), nullptr);
  }
  EXPECT_EQ(stick->CreatePeriodicEffect(FFPeriodicEffect::kSine, -1, 10, 50, 0, 0), nullptr);
  // The caller owns the effects it creates. Destroying one frees its place, and the same request
  // then succeeds.
  more.pop_back();
  more.emplace_back(stick->CreatePeriodicEffect(FFPeriodicEffect::kSine, -1, 10, 50, 0, 0));
  EXPECT_NE(more.back(), nullptr);
  more.clear();
  EXPECT_EQ(stick->LiveEffects(), 6);
}

TEST_F(ForceFeedback, ShutdownStopsAndReleasesEveryEffect) {
  ASSERT_TRUE(InitForceFeedback());
  ForceButtonReflex(3, 45, 0.5f, 0.0f);
  ForceVectorForce(90, 0.5f);
  ForceXVibration(0.5f, 0.5f, 10.0f);
  ShutdownForceFeedback(false);
  EXPECT_FALSE(ForceFeedbackPresent());
  // Taken over the whole test, so the standing effects made by the set-up must be released as well
  // as those played here.
  EXPECT_EQ(Count("create"), Count("destroy"));
  EXPECT_GE(Count("stop all"), 1u);
  EXPECT_FALSE(platform::Haptics().IsOpen());
  // Each flight sets it up again.
  EXPECT_TRUE(InitForceFeedback());
}

}  // namespace
