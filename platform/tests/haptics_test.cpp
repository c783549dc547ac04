/*
 * Checks force-feedback effects through two drivers: the shared one, whose headless log keeps a
 * record of the calls made on it, and an SDL one built directly. The headless tests open the
 * driver, create an effect, and pass the returned id to later calls, then compare the log or the
 * trace on stderr. The log also decides whether a stick seems to be present.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/haptics.h"
#include "platform/trace.h"

namespace {

using platform::HapticEffect;
using platform::HapticKind;

class HeadlessHaptics : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetHapticsForTest();
    platform::SetTraceTopics("");
    log_ = platform::HeadlessHapticsLog();
    ASSERT_NE(log_, nullptr);
  }
  void TearDown() override {
    // A topic left on could add lines to the stderr text that a later test compares exactly.
    platform::SetTraceTopics("");
    platform::ResetHapticsForTest();
  }
  platform::HapticsLog* log_ = nullptr;
};

TEST_F(HeadlessHaptics, RecordsEachEffectWithItsParametersAtThatMoment) {
  platform::HapticsDriver& h = platform::Haptics();
  ASSERT_TRUE(h.Open());
  HapticEffect sine;
  sine.kind = HapticKind::Sine;
  sine.magnitude = 2000;
  sine.period = 83333;
  sine.direction = 27000;
  const platform::HapticEffectId id = h.Create(sine);
  ASSERT_GE(id, 0);
  // Changes only the local copy until Update hands it over. The create record must still say 2000
  // and the start record 5000, though Start is given nothing but the id.
  sine.magnitude = 5000;
  sine.offset = 5000;
  ASSERT_TRUE(h.Update(id, sine));
  ASSERT_TRUE(h.Start(id));
  EXPECT_TRUE(h.IsPlaying(id));
  h.StopAll();
  EXPECT_FALSE(h.IsPlaying(id));

  // IsPlaying leaves no record. This is an assert because the lines below index up to 4.
  ASSERT_EQ(log_->records.size(), 5u);  // open, create, update, start, stop all
  EXPECT_EQ(log_->records[1].op, "create");
  EXPECT_EQ(log_->records[1].effect.magnitude, 2000);
  EXPECT_EQ(log_->records[3].op, "start");
  EXPECT_EQ(log_->records[3].effect.magnitude, 5000);
  EXPECT_EQ(log_->records[3].effect.offset, 5000);
  EXPECT_EQ(log_->records[4].op, "stop all");

  // An update cannot change an effect's kind, and a destroyed effect is gone.
  HapticEffect constant;
  EXPECT_FALSE(h.Update(id, constant));
  h.Destroy(id);
  EXPECT_FALSE(h.Start(id));
}

TEST_F(HeadlessHaptics, TraceNamesTheEffect) {
  platform::SetTraceTopics("haptics");
  platform::HapticsDriver& h = platform::Haptics();
  ASSERT_TRUE(h.Open());
  HapticEffect spring;
  spring.kind = HapticKind::Spring;
  // Slot 0 appears in the trace as x, with the two coefficients as 7500/7500.
  spring.condition[0].positiveCoefficient = spring.condition[0].negativeCoefficient = 7500;
  ::testing::internal::CaptureStderr();
  const platform::HapticEffectId id = h.Create(spring);
  h.Start(id);
  h.SetActuators(false);
  const std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("haptics create spring " + std::to_string(id) + " x 7500/7500"), std::string::npos) << out;
  EXPECT_NE(out.find("haptics start spring"), std::string::npos) << out;
  EXPECT_NE(out.find("haptics actuators off\n"), std::string::npos) << out;
  EXPECT_FALSE(h.ActuatorsOn());
}

TEST_F(HeadlessHaptics, WithoutAStickEverythingIsANoOp) {
  // Must be cleared before Open, which then fails without leaving a record.
  log_->present = false;
  platform::HapticsDriver& h = platform::Haptics();
  EXPECT_FALSE(h.Open());
  EXPECT_EQ(h.Create(HapticEffect{}), -1);
  EXPECT_FALSE(h.Start(1));
  h.SetActuators(true);
  h.StopAll();
  EXPECT_FALSE(h.ActuatorsOn());
  EXPECT_TRUE(log_->records.empty());
}

TEST(SdlHaptics, WithoutADeviceSaysSoOnceAndDoesNothing) {
  auto h = platform::MakeSdlHapticsDriver();
  ::testing::internal::CaptureStderr();
  const bool opened = h->Open();
  // The second call shows that the message is not repeated, since the text is compared whole.
  const bool again = h->Open();
  const std::string out = ::testing::internal::GetCapturedStderr();
  // Skips only after the capture has ended, so stderr is restored on this path too.
  if (opened) GTEST_SKIP() << "a force-feedback device is attached";
  EXPECT_FALSE(again);
  EXPECT_EQ(out, "haptics: no force-feedback stick; forces are not played\n");
  EXPECT_EQ(h->Create(HapticEffect{}), -1);
  EXPECT_FALSE(h->Start(0));
  h->StopAll();
  h->SetGain(50);
  EXPECT_EQ(h->Log(), nullptr);
}

}  // namespace
